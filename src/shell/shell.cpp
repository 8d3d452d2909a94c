/*
 * Holds the shell's state and runs the program's life on the GTK main loop. Handlers and schemes
 * are stored first; run() then starts GTK, creates the one web context, registers the schemes,
 * opens the windows, calls the setup and enters the loop. Schemes have to be added before run(),
 * since they are handed to WebKit ahead of the setup, while the command handler and the event hook
 * are looked up at each use and may still be set there. Windows report back through one shared
 * WindowHost, and the count of open windows ends the loop.
 */
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "shell/app_scheme.h"
#include "util/gobject_ptr.h"
#include "shell/main_outbox.h"
#include "shell/page_policy.h"
#include "shell/uri_schemes.h"
#include "shell/web_view.h"

namespace sormavine {

namespace {

// Start-up stops with this; the page never sees it.
constexpr ErrorKind kShellUnavailable{"shell_unavailable", "no display available"};

}  // namespace

// web_context stands after schemes and windows so that its reference is dropped before the entries
// its callbacks point to are freed.
struct Shell::Impl {
    std::function<Result<void>(Shell&)> setup;
    std::function<void(const WindowEvent&)> hook;
    std::function<bool(CommandCall&)> command_handler;
    std::vector<std::unique_ptr<SchemeEntry>> schemes;
    std::vector<std::unique_ptr<WindowEntry>> windows;
    int open_windows = 0;
    AppContext context;
    GObjectPtr<WebKitWebContext> web_context;

    // The callbacks capture `this`, which holds because Impl stays at one heap address. With no
    // command handler set, dispatch answers false, just as for an unknown command.
    const WindowHost host{
        .is_program_page = [this](std::string_view uri) { return is_app_uri(uri, context.app_origin, context.dev_server_url); },
        .dispatch = [this](CommandCall& call) { return command_handler && command_handler(call); },
        .emit = [this](const WindowEvent& event) { if (hook) hook(event); },
        .window_gone = [this] { if (--open_windows <= 0) gtk_main_quit(); },
    };

    void open_window(const WindowSettings& settings) {
        std::string page_uri = context.dev_server_url.empty() ? context.app_origin + "/" + settings.page
                                                              : context.dev_server_url + settings.page;
        ++open_windows;
        windows.push_back(create_window(web_context.get(), settings, std::move(page_uri), host));
    }
};

Shell::Shell() : impl_(std::make_unique<Impl>()) {}
Shell::~Shell() = default;

void Shell::set_setup(std::function<Result<void>(Shell&)> setup) { impl_->setup = std::move(setup); }
void Shell::set_window_event_hook(std::function<void(const WindowEvent&)> hook) { impl_->hook = std::move(hook); }
void Shell::register_uri_scheme(std::string scheme, SchemeHandler handler) {
    impl_->schemes.push_back(std::make_unique<SchemeEntry>(SchemeEntry{std::move(scheme), std::move(handler)}));
}
void Shell::set_command_handler(std::function<bool(CommandCall&)> handler) { impl_->command_handler = std::move(handler); }

std::optional<ShellWindow> Shell::window(std::string_view label) const {
    for (const auto& w : impl_->windows) {
        // Entries of closed windows stay in the list with a null window, so a label alone does not
        // prove that the window is open.
        if (w->label == label && w->window) return ShellWindow{w->label, GTK_WINDOW(w->window), w->view};
    }
    return std::nullopt;
}

Result<void> Shell::run(const AppContext& context) {
    // The desktop ties the window to the installed desktop entry by these
    // names: the identifier is the Wayland application id and the X11
    // instance name, the product name the X11 class (the entry's
    // StartupWMClass).
    if (!context.config.identifier.empty()) g_set_prgname(context.config.identifier.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return fail(kShellUnavailable);
    if (!context.config.product_name.empty()) gdk_set_program_class(context.config.product_name.c_str());
    // Needed before the first window opens: open_window() and is_program_page read the origins
    // from this copy.
    impl_->context = context;

    // The window and the page are always light.
    force_light_theme();

    impl_->web_context = adopt(webkit_web_context_new());
    // The list is still empty here; its address is kept and the entries are read when an
    // automation session asks for a view.
    allow_automation(impl_->web_context.get(), &impl_->windows);
    // The page itself.
    register_uri_scheme(kAppScheme, [assets = context.assets, csp = context.content_security_policy](const SchemeRequest& r) {
        return serve_app_request(r.path, assets, csp);
    });
    register_uri_schemes(impl_->web_context.get(), impl_->schemes);

    for (const auto& settings : context.windows) impl_->open_window(settings);

    // The windows already exist, so the setup can find them with window(); its error is returned
    // without entering the loop.
    if (impl_->setup) {
        auto result = impl_->setup(*this);
        if (!result) return result;
    }
    // With no window open, nothing would be left to call gtk_main_quit() and the loop would not
    // end.
    if (impl_->open_windows > 0) gtk_main();
    // Workers may still answer calls: nothing reaches WebKit from now on.
    MainOutbox::close();
    return {};
}

}  // namespace sormavine
