#include "shell/shell.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "build_config.h"
#include "shell/app_scheme.h"
#include "shell/gobject_ptr.h"
#include "shell/main_outbox.h"
#include "shell/page_policy.h"
#include "commands/reply_once.h"

namespace sormavine {

namespace {

constexpr const char* kLabelKey = "sormavine-window-label";
constexpr const char* kHandlerName = "sormavine";
// Start-up stops with this; the page never sees it.
constexpr ErrorKind kShellUnavailable{"shell_unavailable", "no display available"};

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The main-thread view of a web view that may go away while workers still
// hold channels to it.
struct ViewHandle {
    WebKitWebView* view = nullptr;  // main thread only; null once destroyed
};

// Answers one script message exactly once, from any thread.
class ScriptReply {
public:
    ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

    void send(const CommandReply& reply) {
        if (done_.exchange(true)) return;
        std::string envelope = reply.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
        envelope += reply.json_text.empty() ? "null" : reply.json_text;
        envelope += "}";
        WebKitScriptMessageReply* target = reply_;
        JSCContext* context = context_;
        reply_ = nullptr;
        context_ = nullptr;
        MainOutbox::post([target, context, envelope = std::move(envelope)] {
            JSCValue* value = jsc_value_new_string(context, envelope.c_str());
            webkit_script_message_reply_return_value(target, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(target);
            g_object_unref(context);
        });
    }

private:
    std::atomic<bool> done_{false};
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

void deliver_frame(const std::shared_ptr<ViewHandle>& handle, const std::string& frame) {
    if (!handle->view) return;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "frame", g_variant_new_string(frame.c_str()));
    // The frame travels as an argument; service text never becomes script source.
    webkit_web_view_call_async_javascript_function(
        handle->view, "if (typeof window.__sormavineChannel === 'function') window.__sormavineChannel(frame);", -1,
        g_variant_builder_end(&builder), nullptr, nullptr, nullptr, nullptr, nullptr);
}

class ShellChannel final : public EventChannel {
public:
    ShellChannel(std::shared_ptr<ViewHandle> view, std::uint64_t id) : view_(std::move(view)), id_(id) {}
    ~ShellChannel() override { end(); }

    bool send(const Json& message) override {
        std::lock_guard lock(mutex_);
        if (ended_) return false;
        nlohmann::ordered_json frame;
        frame["id"] = id_;
        frame["index"] = next_index_++;
        frame["message"] = nlohmann::ordered_json::parse(dump_json(message));
        post(frame);
        return true;
    }

    void end() override {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = true;
        nlohmann::ordered_json frame;
        frame["id"] = id_;
        frame["index"] = next_index_++;
        frame["end"] = true;
        post(frame);
    }

private:
    void post(const nlohmann::ordered_json& frame) {
        auto text = frame.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        MainOutbox::post([view = view_, text = std::move(text)] { deliver_frame(view, text); });
    }

    std::shared_ptr<ViewHandle> view_;
    std::uint64_t id_;
    std::mutex mutex_;
    std::uint64_t next_index_ = 0;
    bool ended_ = false;
};

// The body as GBytes without copying it: the bytes stay owned by the
// response's buffer, which the GBytes keeps alive.
template <typename Buffer>
GBytes* bytes_sharing(std::shared_ptr<Buffer> buffer) {
    auto* owner = new std::shared_ptr<Buffer>(std::move(buffer));
    return g_bytes_new_with_free_func((*owner)->data(), (*owner)->size(),
                                      [](gpointer data) { delete static_cast<std::shared_ptr<Buffer>*>(data); }, owner);
}

GBytes* body_bytes(SchemeResponse&& response) {
    if (response.shared_body) return bytes_sharing(std::move(response.shared_body));
    return bytes_sharing(std::make_shared<const std::string>(std::move(response.body)));
}

// The window is light whatever the desktop prefers: no dark preference and no
// dark variant of the theme.
void force_light_theme() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-theme-name", &theme, nullptr);
    GCharPtr owned(theme);
    std::string name = theme ? theme : "";
    for (const char* suffix : {"-dark", "-Dark", ":dark"}) {
        std::string_view s(suffix);
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
            name.resize(name.size() - s.size());
            g_object_set(settings, "gtk-theme-name", name.c_str(), nullptr);
            break;
        }
    }
}

}  // namespace

struct Shell::Impl {
    Shell* owner = nullptr;
    std::function<Result<void>(Shell&)> setup;
    std::function<void(const WindowEvent&)> hook;
    std::function<bool(CommandCall&)> command_handler;

    struct SchemeEntry {
        Impl* impl;
        std::string scheme;
        SchemeHandler handler;
    };
    std::vector<std::unique_ptr<SchemeEntry>> schemes;

    struct WindowEntry {
        Impl* impl = nullptr;
        std::string label;
        GtkWidget* window = nullptr;
        WebKitWebView* view = nullptr;
        GObjectPtr<WebKitUserContentManager> content_manager;
        std::shared_ptr<ViewHandle> handle;
        std::string page_uri;
    };
    std::vector<std::unique_ptr<WindowEntry>> windows;
    int open_windows = 0;

    AppContext context;
    GObjectPtr<WebKitWebContext> web_context;

    void emit(const std::string& label, WindowEventKind kind) {
        if (hook) hook(WindowEvent{label, kind});
    }

    bool is_app_uri(std::string_view uri) const {
        return sormavine::is_app_uri(uri, context.app_origin, context.dev_server_url);
    }

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
        auto* entry = static_cast<SchemeEntry*>(data);
        SchemeRequest req;
        if (const char* method = webkit_uri_scheme_request_get_http_method(request)) req.method = method;
        if (req.method.empty()) req.method = "GET";
        if (const char* uri = webkit_uri_scheme_request_get_uri(request)) req.uri = uri;
        if (const char* path = webkit_uri_scheme_request_get_path(request)) req.path = path;
        if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
            if (auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey))) req.window_label = label;
        }
        if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
            if (const char* origin = soup_message_headers_get_one(headers, "Origin")) req.origin = origin;
        }
        SchemeResponse response;
        try {
            response = entry->handler(req);
        } catch (...) {
            response = SchemeResponse{500, "text/plain; charset=utf-8", {{"Content-Type", "text/plain; charset=utf-8"}}, "error"};
        }
        GBytes* bytes = body_bytes(std::move(response));
        const gsize size = g_bytes_get_size(bytes);
        auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
        g_bytes_unref(bytes);
        auto reply = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
        webkit_uri_scheme_response_set_status(reply.get(), response.status, nullptr);
        if (!response.content_type.empty()) webkit_uri_scheme_response_set_content_type(reply.get(), response.content_type.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
        webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
        webkit_uri_scheme_request_finish_with_response(request, reply.get());
    }

    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer data) {
        auto* entry = static_cast<WindowEntry*>(data);
        auto responder = std::make_shared<ScriptReply>(reply, jsc_value_get_context(value));
        auto refuse = [&](const std::string& text) { responder->send(CommandReply{false, dump_json(Json(text))}); };
        // Only the program's own page may call its commands, whatever else
        // the view might come to show.
        const char* sender = entry->view ? webkit_web_view_get_uri(entry->view) : nullptr;
        if (!sender || !entry->impl->is_app_uri(sender)) {
            refuse("invalid bridge message: not sent by the program's page");
            return TRUE;
        }
        if (!jsc_value_is_string(value)) {
            refuse("invalid bridge message: expected JSON text");
            return TRUE;
        }
        GCharPtr text(jsc_value_to_string(value));
        std::string_view message_text = text ? std::string_view(text.get()) : std::string_view();
        if (message_text.size() > kMaxBridgeMessageBytes) {
            refuse("invalid bridge message: too large");
            return TRUE;
        }
        auto parsed = parse_json(message_text);
        if (!parsed || !parsed.value->is_object()) {
            refuse("invalid bridge message: " + (parsed ? std::string("expected an object") : parsed.error));
            return TRUE;
        }
        const Json& message = *parsed.value;
        auto cmd = message.find("cmd");
        if (cmd == message.end() || !cmd->is_string()) {
            refuse("invalid bridge message: missing command name");
            return TRUE;
        }
        CommandCall call;
        call.name = cmd->get<std::string>();
        auto args = message.find("args");
        call.args = args == message.end() ? Json::object() : *args;
        call.window_label = entry->label;
        call.reply = reply_exactly_once([responder](CommandReply r) { responder->send(r); });
        call.open_channel = [handle = entry->handle](std::uint64_t id) -> std::shared_ptr<EventChannel> {
            return std::make_shared<ShellChannel>(handle, id);
        };
        std::string name = call.name;
        Impl* impl = entry->impl;
        bool known = impl->command_handler && impl->command_handler(call);
        if (!known) refuse("command " + name + " not found");
        return TRUE;
    }

    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
        auto* entry = static_cast<WindowEntry*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string_view target = uri ? uri : "";
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && entry->impl->is_app_uri(target)) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        // Links to the outside open in the desktop browser, only when the
        // physician clicked them.
        if (starts_with(target, "https://") && webkit_navigation_action_is_user_gesture(action)) {
            GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
            gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri, GDK_CURRENT_TIME, nullptr);
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    // A crashed web process leaves a blank view: load the page again (it
    // restores the session from the keyring as at start-up).
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer data) {
        auto* entry = static_cast<WindowEntry*>(data);
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
        webkit_web_view_load_uri(view, entry->page_uri.c_str());
    }

    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                    gpointer) {
        std::vector<WebKitContextMenuItem*> remove;
        bool last_was_separator = true;  // no separator at the top
        WebKitContextMenuItem* trailing_separator = nullptr;
        for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
            auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
            if (webkit_context_menu_item_is_separator(entry)) {
                if (last_was_separator) {
                    remove.push_back(entry);
                } else {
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

    static void on_view_close(WebKitWebView*, gpointer data) {
        auto* entry = static_cast<WindowEntry*>(data);
        if (entry->window) gtk_widget_destroy(entry->window);
    }

    static void on_window_destroy(GtkWidget*, gpointer data) {
        auto* entry = static_cast<WindowEntry*>(data);
        entry->handle->view = nullptr;
        entry->window = nullptr;
        entry->view = nullptr;
        Impl* impl = entry->impl;
        impl->emit(entry->label, WindowEventKind::Destroyed);
        if (--impl->open_windows <= 0) gtk_main_quit();
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* entry = static_cast<WindowEntry*>(data);
        entry->impl->emit(entry->label, WindowEventKind::CloseRequested);
        return FALSE;
    }

#if SORMAVINE_AUTOMATION
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        for (auto& w : impl->windows) {
            if (w->view) return w->view;
        }
        return nullptr;
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, "Sormavine");
        webkit_application_info_set_version(info, 0, 1, 0);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
    }
#endif

    void create_window(const WindowSettings& settings) {
        auto entry = std::make_unique<WindowEntry>();
        entry->impl = this;
        entry->label = settings.label;
        entry->handle = std::make_shared<ViewHandle>();
        entry->content_manager = adopt(webkit_user_content_manager_new());
        g_signal_connect(entry->content_manager.get(), "script-message-with-reply-received::sormavine",
                         G_CALLBACK(on_script_message), entry.get());
        webkit_user_content_manager_register_script_message_handler_with_reply(entry->content_manager.get(), kHandlerName,
                                                                              nullptr);
        auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(),
                                                  "user-content-manager", entry->content_manager.get(),
                                                  "is-controlled-by-automation", SORMAVINE_AUTOMATION ? TRUE : FALSE,
                                                  nullptr));
        g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strdup(settings.label.c_str()), g_free);
        WebKitSettings* view_settings = webkit_web_view_get_settings(view);
        webkit_settings_set_enable_developer_extras(view_settings, SORMAVINE_DEV_SERVER ? TRUE : FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(view_settings, FALSE);
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), entry.get());
        g_signal_connect(view, "create", G_CALLBACK(on_create), entry.get());
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), entry.get());
        g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), entry.get());
        if (SORMAVINE_AUTOMATION) g_signal_connect(view, "close", G_CALLBACK(on_view_close), entry.get());

        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
        GdkGeometry hints{};
        hints.min_width = settings.min_width;
        hints.min_height = settings.min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
        gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable);
        gtk_window_set_decorated(GTK_WINDOW(window), settings.decorated);
        if (!settings.icon_rgba.empty() && settings.icon_rgba.size() == static_cast<std::size_t>(settings.icon_size) * settings.icon_size * 4) {
            GBytes* pixels = g_bytes_new(settings.icon_rgba.data(), settings.icon_rgba.size());
            auto icon = adopt(gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, settings.icon_size,
                                                        settings.icon_size, settings.icon_size * 4));
            g_bytes_unref(pixels);
            gtk_window_set_icon(GTK_WINDOW(window), icon.get());
        }
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), entry.get());
        g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), entry.get());

        entry->window = window;
        entry->view = view;
        entry->handle->view = view;
        ++open_windows;

        entry->page_uri = context.dev_server_url.empty() ? context.app_origin + "/" + settings.page
                                                          : context.dev_server_url + settings.page;
        webkit_web_view_load_uri(view, entry->page_uri.c_str());
        if (settings.visible) gtk_widget_show_all(window);
        windows.push_back(std::move(entry));
    }
};

Shell::Shell() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }
Shell::~Shell() = default;

void Shell::set_setup(std::function<Result<void>(Shell&)> setup) { impl_->setup = std::move(setup); }
void Shell::set_window_event_hook(std::function<void(const WindowEvent&)> hook) { impl_->hook = std::move(hook); }
void Shell::register_uri_scheme(std::string scheme, SchemeHandler handler) {
    impl_->schemes.push_back(std::make_unique<Impl::SchemeEntry>(Impl::SchemeEntry{impl_.get(), std::move(scheme), std::move(handler)}));
}
void Shell::set_command_handler(std::function<bool(CommandCall&)> handler) { impl_->command_handler = std::move(handler); }

std::optional<ShellWindow> Shell::window(std::string_view label) const {
    for (const auto& w : impl_->windows) {
        if (w->label == label && w->window) return ShellWindow{w->label, GTK_WINDOW(w->window), w->view};
    }
    return std::nullopt;
}

Result<void> Shell::run(const AppContext& context) {
    if (!gtk_init_check(nullptr, nullptr)) return fail(kShellUnavailable);
    impl_->context = context;

    // The window and the page are always light.
    force_light_theme();

    impl_->web_context = adopt(webkit_web_context_new());
    WebKitWebContext* web_context = impl_->web_context.get();
#if SORMAVINE_AUTOMATION
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(Impl::on_automation_started), impl_.get());
#endif
    // The page itself.
    register_uri_scheme(kAppScheme, [assets = context.assets, csp = context.content_security_policy](const SchemeRequest& r) {
        return serve_app_request(r.path, assets, csp);
    });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    for (auto& scheme : impl_->schemes) {
        webkit_web_context_register_uri_scheme(web_context, scheme->scheme.c_str(), Impl::on_scheme_request, scheme.get(),
                                               nullptr);
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme->scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme->scheme.c_str());
    }

    for (const auto& settings : context.windows) impl_->create_window(settings);

    if (impl_->setup) {
        auto result = impl_->setup(*this);
        if (!result) return result;
    }
    if (impl_->open_windows > 0) gtk_main();
    // Workers may still answer calls: nothing reaches WebKit from now on.
    MainOutbox::close();
    return {};
}

}  // namespace sormavine
