/*
 * Builds each window with its web view and turns GTK and WebKit signals into navigation decisions,
 * window events and teardown. create_window() attaches the bridge, builds the view and the window
 * around it, fills in the pointers and only then loads the page. The window's signal handlers
 * receive the WindowEntry as a plain pointer, so it must keep its address while the widgets live.
 * When the window is destroyed, its pointers in the entry and in the handle shared with the bridge
 * become null, and users of either have to check for that.
 */
#include "shell/web_view.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "build_config.h"
#include "shell/page_policy.h"

namespace sormavine {

namespace {

constexpr const char* kLabelKey = "sormavine-window-label";

// Returning TRUE tells WebKit that the decision has been made here, FALSE leaves it to WebKit's
// default. Navigations and new-window requests are settled here; responses are not.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* entry = static_cast<WindowEntry*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A null URI becomes empty text, which is neither a program page nor an https link, and so is
    // refused.
    std::string_view target = uri ? uri : "";
    // Program pages load only in the view they were requested from: a new-window request for one
    // falls through and is ignored.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && entry->host->is_program_page(target)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Links to the outside open in the desktop browser, only when the
    // physician clicked them.
    if (target.starts_with("https://") && webkit_navigation_action_is_user_gesture(action)) {
        GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
        gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri, GDK_CURRENT_TIME,
                               nullptr);
    }
    // The view itself stays where it is, also after the link went to the browser. Other schemes,
    // and https without a click, simply end here.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// A null view refuses the request, so a page cannot open a second window through WebKit.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A crashed web process leaves a blank view: load the page again (it
// restores the session from the keyring as at start-up).
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* entry = static_cast<WindowEntry*>(data);
    // Sent before the reload, so that listeners can drop what belonged to the old page before a
    // new one starts calling.
    entry->host->emit(WindowEvent{entry->label, WindowEventKind::PageGone});
    // The program ended this process itself, so the page is not brought back.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    webkit_web_view_load_uri(view, entry->page_uri.c_str());
}

// Drops the actions the policy rejects, then the separators left without a purpose. From Back,
// separator, Copy, separator, Reload only Copy remains: the first separator has nothing kept above
// it, the second nothing below.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    // Collected first and removed after the walk, since removing an item changes the list being
    // walked.
    std::vector<WebKitContextMenuItem*> remove;
    bool last_was_separator = true;  // no separator at the top
    WebKitContextMenuItem* trailing_separator = nullptr;
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        if (webkit_context_menu_item_is_separator(entry)) {
            if (last_was_separator) {
                remove.push_back(entry);
            } else {
                // Kept provisionally: the next kept action confirms it by clearing this pointer,
                // otherwise it is removed after the loop.
                trailing_separator = entry;
                last_was_separator = true;
            }
            continue;
        }
        if (!keeps_context_menu_action(webkit_context_menu_item_get_stock_action(entry), SORMAVINE_DEV_SERVER != 0)) {
            remove.push_back(entry);
            continue;
        }
        last_was_separator = false;
        trailing_separator = nullptr;
    }
    if (trailing_separator) remove.push_back(trailing_separator);
    for (auto* entry : remove) webkit_context_menu_remove(menu, entry);
    // Nothing left to offer: no menu at all.
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

void on_view_close(WebKitWebView*, gpointer data) {
    auto* entry = static_cast<WindowEntry*>(data);
    // Destroying the window runs on_window_destroy(), which clears the pointer, so a repeated
    // close does nothing.
    if (entry->window) gtk_widget_destroy(entry->window);
}

void on_window_destroy(GtkWidget*, gpointer data) {
    auto* entry = static_cast<WindowEntry*>(data);
    // The pointers are cleared before the event goes out, so a listener that looks the window up
    // no longer finds it. window_gone comes last because it may end the main loop.
    entry->bridge.view->view = nullptr;
    entry->window = nullptr;
    entry->view = nullptr;
    entry->host->emit(WindowEvent{entry->label, WindowEventKind::Destroyed});
    entry->host->window_gone();
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* entry = static_cast<WindowEntry*>(data);
    entry->host->emit(WindowEvent{entry->label, WindowEventKind::CloseRequested});
    // FALSE lets GTK go on and destroy the window, so a listener hears of the request but cannot
    // stop it; Destroyed follows.
    return FALSE;
}

void set_icon(GtkWindow* window, const WindowSettings& settings) {
    // Four bytes per pixel in a square: a size of 32 needs 32 * 32 * 4 = 4096 bytes. An icon of
    // any other length is skipped, as GdkPixbuf would otherwise read past the buffer.
    if (settings.icon_rgba.empty() ||
        settings.icon_rgba.size() != static_cast<std::size_t>(settings.icon_size) * settings.icon_size * 4) {
        return;
    }
    // The pixels are not copied, so the settings' buffer must stay alive and unchanged as long as
    // the icon is in use.
    GBytesPtr pixels(g_bytes_new_static(settings.icon_rgba.data(), settings.icon_rgba.size()));
    auto icon = adopt(gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, settings.icon_size,
                                                settings.icon_size, settings.icon_size * 4));
    gtk_window_set_icon(window, icon.get());
}

WebKitWebView* new_web_view(WebKitWebContext* context, WindowEntry* entry) {
    // These three properties can be set only at construction, which is why the view is not made
    // with a plain constructor and changed later.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              entry->content_manager.get(), "is-controlled-by-automation",
                                              SORMAVINE_AUTOMATION ? TRUE : FALSE, nullptr));
    // The view owns this copy of the label and frees it with itself, so window_label_of() does not
    // depend on the entry.
    g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strdup(entry->label.c_str()), g_free);
    WebKitSettings* view_settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(view_settings, SORMAVINE_DEV_SERVER ? TRUE : FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(view_settings, FALSE);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), entry);
    g_signal_connect(view, "create", G_CALLBACK(on_create), entry);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), entry);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), entry);
    if (SORMAVINE_AUTOMATION) g_signal_connect(view, "close", G_CALLBACK(on_view_close), entry);
    return view;
}

GtkWidget* new_window(const WindowSettings& settings, WebKitWebView* view, WindowEntry* entry) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
    GdkGeometry hints{};
    hints.min_width = settings.min_width;
    hints.min_height = settings.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), settings.decorated);
    set_icon(GTK_WINDOW(window), settings);
    // The container takes over the view's floating reference: the window owns the view, and
    // destroying the window releases it. The entry therefore holds both as plain pointers.
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), entry);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), entry);
    return window;
}

#if SORMAVINE_AUTOMATION
// Closed windows have a null view and are passed over; with none open the session gets no view.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    const auto* windows = static_cast<const std::vector<std::unique_ptr<WindowEntry>>*>(data);
    for (const auto& w : *windows) {
        if (w->view) return w->view;
    }
    return nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Sormavine");
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    // The session keeps its own reference to the info, so ours is dropped.
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}
#endif

}  // namespace

std::unique_ptr<WindowEntry> create_window(WebKitWebContext* context, const WindowSettings& settings,
                                           std::string page_uri, const WindowHost& host) {
    // Allocated before anything else because the bridge and the signal handlers keep pointers into
    // it; moving the unique_ptr does not move the entry.
    auto entry = std::make_unique<WindowEntry>();
    entry->host = &host;
    entry->label = settings.label;
    entry->page_uri = std::move(page_uri);
    entry->bridge = BridgeEndpoint{settings.label, std::make_shared<ViewHandle>(), host.is_program_page, host.dispatch};
    entry->content_manager = adopt(webkit_user_content_manager_new());
    // Attached before the view exists, so the bridge is in place when the first page script runs.
    attach_bridge(entry->content_manager.get(), &entry->bridge);

    WebKitWebView* view = new_web_view(context, entry.get());
    entry->window = new_window(settings, view, entry.get());
    entry->view = view;
    // Until here the shared handle is empty. It is filled before the load starts, so that an
    // answer to the page's first call finds its view.
    entry->bridge.view->view = view;

    webkit_web_view_load_uri(view, entry->page_uri.c_str());
    // A window set as not visible still loads its page.
    if (settings.visible) gtk_widget_show_all(entry->window);
    return entry;
}

std::string window_label_of(WebKitWebView* view) {
    auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey));
    return label ? label : "";
}

void force_light_theme() {
    GtkSettings* settings = gtk_settings_get_default();
    // GTK has no settings object without a default screen.
    if (!settings) return;
    // Setting it reloads the theme even when it is unchanged: only a dark
    // preference is turned off.
    gboolean prefers_dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefers_dark, nullptr);
    if (prefers_dark) g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-theme-name", &theme, nullptr);
    // g_object_get() returned a copy of the name, which this owner frees.
    GCharPtr owned(theme);
    std::string name = theme ? theme : "";
    for (std::string_view suffix : {"-dark", "-Dark", ":dark"}) {
        // `Adwaita-dark` becomes `Adwaita`. A name made of the suffix alone is left as it is,
        // since cutting it would leave an empty theme name.
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            name.resize(name.size() - suffix.size());
            g_object_set(settings, "gtk-theme-name", name.c_str(), nullptr);
            break;
        }
    }
}

// Without SORMAVINE_AUTOMATION the body is empty and both parameters go unused.
void allow_automation([[maybe_unused]] WebKitWebContext* context,
                      [[maybe_unused]] const std::vector<std::unique_ptr<WindowEntry>>* windows) {
#if SORMAVINE_AUTOMATION
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started),
                     const_cast<std::vector<std::unique_ptr<WindowEntry>>*>(windows));
#endif
}

}  // namespace sormavine
