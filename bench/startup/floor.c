/* The floor of the start-up benchmark: the least a GTK + WebKitGTK program
 * can do to show a page from a custom scheme. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

/* Registers a scheme, opens one window with one web view and loads a constant page from memory, so
   neither disk nor network delays the page. The main loop then runs until the window is destroyed. */
static const char page[] = "<!doctype html><html><body style=\"margin:0;background:#fff\">x</body></html>";

static void serve(WebKitURISchemeRequest* request, gpointer data) {
    (void)data;
    GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
    webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
    g_object_unref(stream);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    /* The view below is created without naming a context and so uses this default one; the scheme
       would be unknown to it if registered on another. */
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "floor", serve, NULL, NULL);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
