#pragma once
// A thin desktop web-view shell over GTK 3 and WebKitGTK: windows from the
// application context, the page served on the app origin, named commands from
// the page, per-call channels back to it, custom URI schemes.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command.h"
#include "error/command_error.h"
#include "shell/app_context.h"
#include "shell/scheme.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace sormavine {

struct ShellWindow {
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
};

// PageGone: the window's web process ended (it crashed or was killed); the
// page that was running there is gone, and a new one is loaded.
enum class WindowEventKind { Destroyed, CloseRequested, Focused, Resized, Moved, PageGone };

struct WindowEvent {
    std::string label;
    WindowEventKind kind;
};

class Shell {
public:
    Shell();
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Run once, after the configured windows exist; an error stops start-up.
    void set_setup(std::function<Result<void>(Shell&)> setup);
    void set_window_event_hook(std::function<void(const WindowEvent&)> hook);
    void register_uri_scheme(std::string scheme, SchemeHandler handler);
    // Returns false, leaving the call in place, when the command name is
    // unknown; the shell then refuses the call with a plain text. Otherwise
    // the handler takes the call over.
    void set_command_handler(std::function<bool(CommandCall&)> handler);

    // Builds the windows and runs the event loop until the last window closes.
    Result<void> run(const AppContext& context);

    std::optional<ShellWindow> window(std::string_view label) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sormavine
