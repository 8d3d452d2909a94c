#include "app/main_window.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "app/placement.h"
#include "commands/dictation_commands.h"
#include "util/identity.h"

namespace sormavine {

namespace {

// Start-up stops with this; the page never sees it.
constexpr ErrorKind kWindowMissing{"window_missing", "janela principal não foi criada"};

// Shrinks the window to fit its monitor's work area and centres its outer
// frame there, with the frame the window manager has added so far.
void place(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (!display) return;
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window))) {
        monitor = gdk_display_get_monitor_at_window(display, gdk_window);
    }
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) return;  // no monitor: leave the window as configured

    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    int inner_w = 0;
    int inner_h = 0;
    gtk_window_get_size(window, &inner_w, &inner_h);
    int outer_w = inner_w;
    int outer_h = inner_h;
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window))) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk_window, &frame);
        outer_w = std::max(frame.width, inner_w);
        outer_h = std::max(frame.height, inner_h);
    }
    auto placement = place_main_window(Rect{work.x, work.y, work.width, work.height},
                                       static_cast<std::uint32_t>(inner_w), static_cast<std::uint32_t>(inner_h),
                                       static_cast<std::uint32_t>(outer_w), static_cast<std::uint32_t>(outer_h));
    gtk_window_resize(window, static_cast<int>(placement.inner_width), static_cast<int>(placement.inner_height));
    gtk_window_move(window, placement.x, placement.y);
}

// A window manager adds its frame when it maps the window: only then is the
// outer size known, so the window is placed once more at that point.
gboolean place_when_framed(GtkWidget* widget, GdkEvent*, gpointer) {
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&place_when_framed), nullptr);
    place(GTK_WINDOW(widget));
    return FALSE;
}

}  // namespace

Result<void> center_main_window(Shell& shell) {
    auto main = shell.window(kMainWindowLabel);
    if (!main || !main->window) return fail(kWindowMissing);
    place(main->window);
    // Set up before the main loop runs, so the window's map event is still to come.
    g_signal_connect(main->window, "map-event", G_CALLBACK(place_when_framed), nullptr);
    return {};
}

void handle_window_event(AppState& state, const WindowEvent& event) {
    // A session streams for the page of the main window that started it: once
    // that page is gone, nobody listens to what it records.
    if (event.kind == WindowEventKind::PageGone && event.label == kMainWindowLabel) {
        return commands::main_page_gone(state);
    }
    if (event.kind == WindowEventKind::Destroyed) signal_dictation(state.dictation, true);
}

}  // namespace sormavine
