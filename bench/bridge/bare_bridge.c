/* The floor of the bridge benchmark: a bare GTK + WebKitGTK window whose
 * script-message handler answers every message at once with a reply of the
 * client's form. Driven through WebKitWebDriver like the client's window, so
 * that both run the same measurement under the same conditions. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

/* Serves one constant page from a private URI scheme to a single web view, and hands that same
   view to the automation session when the driver asks for one. Scheme, message handler and view
   are all wired up before the page load starts. After that the GTK main loop calls the handlers,
   which share the page bytes and the view pointer. */
static const char page[] = "<!doctype html><html><body style=\"margin:0;background:#fff\">x</body></html>";
static GtkWidget* view;

static void serve(WebKitURISchemeRequest* request, gpointer data) {
    (void)data;
    /* The stream borrows the static array, so it gets no free function. The minus 1 keeps the
       terminating zero out of both body and length. */
    GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
    webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
    g_object_unref(stream);
}

static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
    (void)manager;
    (void)data;
    /* Read the message as the client does. */
    char* text = jsc_value_to_string(value);
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":true,\"value\":{}}");
    webkit_script_message_reply_return_value(reply, answer);
    /* The context above is only borrowed, but the new value is owned here and must be released. */
    g_object_unref(answer);
    g_free(text);
    /* TRUE tells WebKit that the message was handled and a reply given. */
    return TRUE;
}

static WebKitWebView* on_create_view(WebKitAutomationSession* session, gpointer data) {
    (void)session;
    (void)data;
    return WEBKIT_WEB_VIEW(view);
}

static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer data) {
    (void)context;
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_view), data);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), NULL);
    webkit_web_context_register_uri_scheme(context, "floor", serve, NULL, NULL);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    /* Connected before the name is registered, so that no message can arrive without a listener. */
    g_signal_connect(manager, "script-message-with-reply-received::sormavine", G_CALLBACK(on_message), NULL);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "sormavine", NULL);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    /* These properties can only be set at construction, hence g_object_new. Without the automation
       flag WebKit would not accept this view for the session. */
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager,
                                   "is-controlled-by-automation", TRUE, NULL));
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect(view, "close", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
