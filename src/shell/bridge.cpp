#include "shell/bridge.h"

#include <webkit2/webkit2.h>

#include <atomic>
#include <mutex>

#include "commands/reply_once.h"
#include "shell/bridge_message.h"
#include "shell/gobject_ptr.h"
#include "shell/main_outbox.h"

namespace sormavine {

namespace {

constexpr const char* kHandlerName = "sormavine";

// Answers one script message exactly once, from any thread.
class ScriptReply {
public:
    ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

    void send(const CommandReply& reply) {
        if (done_.exchange(true)) return;
        std::string envelope = reply_envelope(reply);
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

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* endpoint = static_cast<BridgeEndpoint*>(data);
    auto responder = std::make_shared<ScriptReply>(reply, jsc_value_get_context(value));

    PostedMessage posted;
    const char* sender = endpoint->view->view ? webkit_web_view_get_uri(endpoint->view->view) : nullptr;
    posted.from_program_page = sender && endpoint->is_program_page(sender);
    GCharPtr text;
    if (jsc_value_is_string(value)) {
        text.reset(jsc_value_to_string(value));
        posted.text = text ? std::string_view(text.get()) : std::string_view();
    }
    auto message = parse_bridge_message(posted);
    if (!message) {
        responder->send(refusal_reply(message.error()));
        return TRUE;
    }

    CommandCall call;
    call.name = std::move(message->name);
    call.args = std::move(message->args);
    call.window_label = endpoint->window_label;
    call.reply = reply_exactly_once([responder](CommandReply r) { responder->send(r); });
    call.open_channel = [view = endpoint->view](std::uint64_t id) -> std::shared_ptr<EventChannel> {
        return std::make_shared<ShellChannel>(view, id);
    };
    std::string name = call.name;
    if (!endpoint->dispatch(call)) responder->send(refusal_reply(unknown_command_text(name)));
    return TRUE;
}

}  // namespace

void attach_bridge(WebKitUserContentManager* manager, BridgeEndpoint* endpoint) {
    g_signal_connect(manager, "script-message-with-reply-received::sormavine", G_CALLBACK(on_script_message), endpoint);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
}

}  // namespace sormavine
