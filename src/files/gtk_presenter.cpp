/*
 * Shows a file dialog through GTK's native chooser without blocking: `present` sets the chooser
 * up, connects a heap-allocated call record to its "response" signal and returns. The handler
 * later turns the response into paths or a cancel, frees the record and passes the answer to the
 * callback. The record owns the chooser and so keeps it alive while the answer is pending.
 */
#include <gtk/gtk.h>

#include <utility>

#include "files/dialog_presenter.h"
#include "util/gobject_ptr.h"

namespace sormavine {

namespace {

struct GtkDialogCall {
    GObjectPtr<GtkFileChooserNative> chooser;
    DialogPresenter::Done done;
};

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
    std::vector<std::string> paths;
    // The list and its strings belong to the caller, hence the full free below; `emplace_back` has
    // copied each name by then.
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = files; item; item = item->next) {
        auto* name = static_cast<char*>(item->data);
        if (name) paths.emplace_back(name);
    }
    g_slist_free_full(files, g_free);
    return paths;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* call = static_cast<GtkDialogCall*>(data);
    DialogChoice paths;
    // Any response but an accept leaves `paths` without a value, which means a cancel.
    if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
    // The record is about to be freed, so no later signal may reach this handler with a dangling
    // pointer.
    g_signal_handlers_disconnect_by_data(dialog, data);
    // Moved out before the delete, so the callback survives the record and runs after the record
    // has let go of the chooser.
    auto done = std::move(call->done);
    delete call;  // drops the last reference to the chooser
    done(std::move(paths));
}

class GtkPresenter final : public DialogPresenter {
public:
    void present(const FileDialogRequest& request, GtkWindow* parent, Done done) override {
        bool save = request.kind == FileDialogKind::Save;
        auto* chooser = gtk_file_chooser_native_new(
            request.title.c_str(), parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
            nullptr);
        auto* as_chooser = GTK_FILE_CHOOSER(chooser);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        gtk_file_chooser_set_local_only(as_chooser, TRUE);
        gtk_file_chooser_set_select_multiple(as_chooser, request.kind == FileDialogKind::OpenMultiple);
        if (save) {
            gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
            if (!request.suggested_name.empty()) {
                gtk_file_chooser_set_current_name(as_chooser, request.suggested_name.c_str());
            }
        }
        for (const auto& filter : request.filters) {
            GtkFileFilter* gtk_filter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
            for (const auto& extension : filter.extensions) {
                gtk_file_filter_add_pattern(gtk_filter, extension_glob(extension).c_str());
            }
            gtk_file_chooser_add_filter(as_chooser, gtk_filter);  // takes the floating reference
        }
        auto* call = new GtkDialogCall{adopt(chooser), std::move(done)};
        g_signal_connect(chooser, "response", G_CALLBACK(on_response), call);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    }
};

}  // namespace

std::unique_ptr<DialogPresenter> make_gtk_presenter() { return std::make_unique<GtkPresenter>(); }

}  // namespace sormavine
