/*
 * Shows file dialogs through the desktop portal and turns to another presenter when no portal can
 * be had or it does not answer. `present` starts an asynchronous libportal call with a
 * heap-allocated record, and the completion callbacks fetch the reply and pass it to `finish`,
 * which frees the record. Each path through `finish` either calls `done` once or hands it on to
 * the fallback.
 */
#include <libportal-gtk3/portal-gtk3.h>
#include <libportal/portal.h>

#include <utility>

#include "files/dialog_presenter.h"
#include "util/gobject_ptr.h"

namespace sormavine {

namespace {

using VariantPtr = GVariantPtr;
using ParentPtr = CPtr<XdpParent, xdp_parent_free>;
using ErrorPtr = GErrorPtr;

// a(sa(us)): named filters of glob patterns (type 0).
VariantPtr filters_variant(const std::vector<FileFilter>& filters) {
    // Null stands for "no filters" in the portal calls, so no empty array is built.
    if (filters.empty()) return nullptr;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(sa(us))"));
    for (const auto& filter : filters) {
        GVariantBuilder patterns;
        g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
        for (const auto& extension : filter.extensions) {
            g_variant_builder_add(&patterns, "(us)", 0u, extension_glob(extension).c_str());
        }
        // Passing the nested builder by pointer also ends it, so `patterns` needs no end call of
        // its own.
        g_variant_builder_add(&builder, "(sa(us))", filter.name.c_str(), &patterns);
    }
    // The built variant is floating. Sinking it gives `VariantPtr` a reference of its own to
    // release, which the portal call cannot take over.
    return VariantPtr(g_variant_ref_sink(g_variant_builder_end(&builder)));
}

// The local paths of the "uris" of a portal reply; other URIs are skipped.
std::vector<std::string> reply_paths(GVariant* reply) {
    std::vector<std::string> paths;
    const char** uris = nullptr;
    // "^a&s" allocates only the array, while the strings still point into `reply`. A plain
    // `g_free` is therefore enough, and `reply` must stay alive through the loop.
    if (!reply || !g_variant_lookup(reply, "uris", "^a&s", &uris)) return paths;
    for (const char** uri = uris; *uri; ++uri) {
        auto file = adopt(g_file_new_for_uri(*uri));
        GCharPtr path(g_file_get_path(file.get()));
        if (path) paths.emplace_back(path.get());
    }
    g_free(uris);
    return paths;
}

// The portal did not answer at all, as opposed to the user cancelling or the
// dialog failing to show.
bool portal_missing(const GError* error) {
    return error->domain == G_DBUS_ERROR || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_DBUS_ERROR);
}

class PortalPresenter;

// What the callbacks need after `present` has returned and its arguments may be gone. The copied
// request and the retained parent let the fallback start over with the same input. `presenter` is
// a bare pointer, so the presenter must outlive each pending call.
struct PortalCall {
    PortalPresenter* presenter;
    FileDialogRequest request;
    GObjectPtr<GtkWindow> parent;
    DialogPresenter::Done done;
};

class PortalPresenter final : public DialogPresenter {
public:
    explicit PortalPresenter(std::unique_ptr<DialogPresenter> fallback) : fallback_(std::move(fallback)) {}

    void present(const FileDialogRequest& request, GtkWindow* parent, Done done) override {
        XdpPortal* portal = ensure_portal();
        if (!portal) {
            fallback_->present(request, parent, std::move(done));
            return;
        }
        auto* call = new PortalCall{this, request, retain(parent), std::move(done)};
        ParentPtr xdp_parent(parent ? xdp_parent_new_gtk(parent) : nullptr);
        VariantPtr filters = filters_variant(request.filters);
        if (request.kind == FileDialogKind::Save) {
            const char* name = request.suggested_name.empty() ? nullptr : request.suggested_name.c_str();
            xdp_portal_save_file(portal, xdp_parent.get(), request.title.c_str(), name, nullptr, nullptr,
                                 filters.get(), nullptr, nullptr, XDP_SAVE_FILE_FLAG_NONE, nullptr, on_saved, call);
        } else {
            auto flags = request.kind == FileDialogKind::OpenMultiple ? XDP_OPEN_FILE_FLAG_MULTIPLE
                                                                        : XDP_OPEN_FILE_FLAG_NONE;
            xdp_portal_open_file(portal, xdp_parent.get(), request.title.c_str(), filters.get(), nullptr, nullptr,
                                 flags, nullptr, on_opened, call);
        }
    }

private:
    // Creates the portal on first use and keeps it. A missing session bus is remembered too, so
    // each later dialog goes straight to the fallback without another blocking lookup.
    XdpPortal* ensure_portal() {
        if (portal_) return portal_.get();
        if (no_bus_) return nullptr;
        // Checked first: without a session bus the portal library would
        // complain on stderr.
        auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!bus) {
            no_bus_ = true;
            return nullptr;
        }
        portal_ = adopt(xdp_portal_new());
        return portal_.get();
    }

    static void on_saved(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        // The reply is owned here and only lent to `finish`, which has copied the paths out of it
        // before it is released.
        VariantPtr reply(xdp_portal_save_file_finish(XDP_PORTAL(source), result, &error));
        finish(static_cast<PortalCall*>(data), reply.get(), ErrorPtr(error));
    }

    static void on_opened(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        VariantPtr reply(xdp_portal_open_file_finish(XDP_PORTAL(source), result, &error));
        finish(static_cast<PortalCall*>(data), reply.get(), ErrorPtr(error));
    }

    static void finish(PortalCall* raw_call, GVariant* reply, ErrorPtr error) {
        // Taking ownership first means that each return below frees the record, after `done` or
        // the fallback has been called.
        std::unique_ptr<PortalCall> call(raw_call);
        if (error && portal_missing(error.get())) {
            // The user has not answered anything yet, so the same request starts again. `done`
            // moves along and gets its answer from the fallback.
            call->presenter->fallback_->present(call->request, call->parent.get(), std::move(call->done));
            return;
        }
        if (!error) {
            // An answer, even one without a local file, is no cancel.
            call->done(DialogChoice(reply_paths(reply)));
        } else if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            // A successful result that holds no choice: a cancel is an answer, not an error.
            call->done(DialogChoice());
        } else {
            // The portal answered but could not show its dialog.
            call->done(std::unexpected(DialogUnavailable{}));
        }
    }

    // Needed for the whole life of the presenter, since even a portal that was created can turn
    // out not to answer.
    std::unique_ptr<DialogPresenter> fallback_;
    GObjectPtr<XdpPortal> portal_;
    bool no_bus_ = false;
};

}  // namespace

std::unique_ptr<DialogPresenter> make_portal_presenter(std::unique_ptr<DialogPresenter> fallback) {
    return std::make_unique<PortalPresenter>(std::move(fallback));
}

}  // namespace sormavine
