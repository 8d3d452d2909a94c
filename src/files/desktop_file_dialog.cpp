/*
 * Lets a worker thread ask for a file dialog and block until the user answers. The request travels
 * as a heap-allocated job through an idle source to the main thread, where the presenter shows it,
 * and the answer returns through a promise. The main loop has to run for the wait to end.
 */
#include "files/desktop_file_dialog.h"

#include <glib.h>

#include <future>
#include <mutex>

namespace sormavine {

namespace {

class DesktopFileDialog final : public FileDialog, public std::enable_shared_from_this<DesktopFileDialog> {
public:
    DesktopFileDialog(DialogParent parent, std::unique_ptr<DialogPresenter> presenter)
        : parent_(std::move(parent)), presenter_(std::move(presenter)) {}

    DialogResult<DialogChoice> choose(const FileDialogRequest& request) override {
        // The main thread would wait for itself.
        if (g_main_context_is_owner(g_main_context_default())) return std::unexpected(DialogUnavailable{});
        auto answer = std::make_shared<std::promise<DialogResult<DialogChoice>>>();
        auto chosen = answer->get_future();
        // Ownership passes to the callback, which takes it back as a unique_ptr. The job's shared
        // pointer keeps this object alive until then.
        auto* job = new Job{shared_from_this(), request, answer};
        // Always through the main loop, even when nobody runs it right now:
        // GTK and the portal's replies belong to the main thread.
        GSource* source = g_idle_source_new();
        // Idle sources start at a lower priority; this puts the dialog level with ordinary events.
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, show_on_main_thread, job, nullptr);
        g_source_attach(source, g_main_context_default());
        // The context holds its own reference after the attach.
        g_source_unref(source);
        // There is no time limit: only a call of done ends this wait.
        return chosen.get();
    }

private:
    struct Job {
        std::shared_ptr<DesktopFileDialog> self;
        FileDialogRequest request;
        std::shared_ptr<std::promise<DialogResult<DialogChoice>>> answer;
    };

    static gboolean show_on_main_thread(gpointer data) {
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        auto answer = job->answer;
        auto answered = std::make_shared<std::once_flag>();
        auto done = [answer, answered](DialogResult<DialogChoice> paths) {
            // A second set_value would throw. This matters when a presenter answers and then
            // throws, since the handler below answers again; the first answer stands.
            std::call_once(*answered, [&] { answer->set_value(std::move(paths)); });
        };
        try {
            GtkWindow* parent = job->self->parent_ ? job->self->parent_() : nullptr;
            job->self->presenter_->present(job->request, parent, done);
        } catch (...) {
            // The worker must not wait for a dialog that never came up.
            done(std::unexpected(DialogUnavailable{}));
        }
        // Runs once per request.
        return G_SOURCE_REMOVE;
    }

    DialogParent parent_;
    std::unique_ptr<DialogPresenter> presenter_;
};

}  // namespace

std::shared_ptr<FileDialog> make_desktop_file_dialog(DialogParent parent, std::unique_ptr<DialogPresenter> presenter) {
    if (!presenter) presenter = make_portal_presenter(make_gtk_presenter());
    return std::make_shared<DesktopFileDialog>(std::move(parent), std::move(presenter));
}

}  // namespace sormavine
