#pragma once
// The program's windows: a GTK window around one web view that shows only
// the program's page, opens outside links in the desktop browser, keeps
// the editing actions of the context menu and reloads after a crash.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_context.h"
#include "shell/bridge.h"
#include "shell/shell.h"
#include "util/gobject_ptr.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;

namespace sormavine {

// What a window needs of the shell that owns it.
struct WindowHost {
    std::function<bool(std::string_view uri)> is_program_page;
    std::function<bool(CommandCall&)> dispatch;
    std::function<void(const WindowEvent&)> emit;
    // After the window's Destroyed event.
    std::function<void()> window_gone;
};

struct WindowEntry {
    const WindowHost* host = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    GObjectPtr<WebKitUserContentManager> content_manager;
    BridgeEndpoint bridge;
    std::string page_uri;
};

// Builds the window and loads `page_uri` in it; `host` must outlive it.
std::unique_ptr<WindowEntry> create_window(WebKitWebContext* context, const WindowSettings& settings,
                                           std::string page_uri, const WindowHost& host);

// The label of the window that holds `view`; empty when it is none of ours.
std::string window_label_of(WebKitWebView* view);

// The window is light whatever the desktop prefers: no dark preference and
// no dark variant of the theme.
void force_light_theme();

// WebDriver sessions drive the first open view; `windows` must outlive the
// context.
void allow_automation(WebKitWebContext* context, const std::vector<std::unique_ptr<WindowEntry>>* windows);

}  // namespace sormavine
