#include "shell/bridge.h"

#include <webkit2/webkit2.h>

#include <mutex>
#include <optional>
#include <thread>

#include "commands/reply_once.h"
#include "shell/bridge_message.h"
#include "shell/page_call.h"
#include "util/gobject_ptr.h"
#include "shell/main_outbox.h"

namespace sormavine {

namespace {

constexpr const char* kHandlerName = "sormavine";

// Hands a reply that came after its message was answered to the page.
void deliver_reply(const std::shared_ptr<ViewHandle>& handle, const std::string& id, const std::string& envelope) {
    if (!handle->view) return;
    call_page_function(handle->view,
                       "if (typeof window.__sormavineReply === 'function') window.__sormavineReply(id, reply);",
                       page_arguments({{"id", id}, {"reply", envelope}}));
}

// One call's way back to the page; its reply may be sent from any thread.
//
// The value WebKit hands to the message handler lives in WebKit's shared
// JavaScript context, which WebKit drops after ten idle seconds and replaces
// with a new one (a virtual machine of its own) on the next message. A reply
// built later in the context of its message, and that context then released
// by us, tears down a retired virtual machine after its successor was made,
// and JavaScriptCore frees memory it no longer owns. So no JavaScriptCore
// object is kept past the handler: the message is answered before the handler
// returns, with the reply when it is ready by then and with null otherwise,
// and a later reply goes to the page as a function call whose values WebKit
// makes and drops in its own current context. It travels through the same
// outbox as channel frames, so a call's last frames still come before its
// reply.
class PendingCall {
public:
    PendingCall(std::string id, std::shared_ptr<ViewHandle> view)
        : id_(std::move(id)), view_(std::move(view)), handler_thread_(std::this_thread::get_id()) {}

    void send(const CommandReply& reply) {
        std::string envelope = reply_envelope(reply);
        {
            std::lock_guard lock(mutex_);
            if (sent_) return;
            sent_ = true;
            // On the handler's thread while it runs means from within the
            // handler: the answer to the message itself.
            if (handling_ && std::this_thread::get_id() == handler_thread_) {
                early_ = std::move(envelope);
                return;
            }
        }
        MainOutbox::post([view = view_, id = id_, envelope = std::move(envelope)] { deliver_reply(view, id, envelope); });
    }

    // At the end of the handler, on the main thread.
    void answer_message(WebKitScriptMessageReply* reply, JSCContext* context) {
        std::optional<std::string> early;
        {
            std::lock_guard lock(mutex_);
            handling_ = false;
            early.swap(early_);
        }
        auto value = adopt(early ? jsc_value_new_string(context, early->c_str()) : jsc_value_new_null(context));
        webkit_script_message_reply_return_value(reply, value.get());
    }

private:
    const std::string id_;
    const std::shared_ptr<ViewHandle> view_;
    const std::thread::id handler_thread_;
    std::mutex mutex_;
    bool handling_ = true;
    bool sent_ = false;
    std::optional<std::string> early_;
};

// How far the page may fall behind one channel: frames handed to WebKit whose
// script has not run yet. A producer that asks for room waits beyond this.
constexpr std::size_t kChannelBacklog = 64;

// The frames of one channel still on their way to the page. It outlives the
// channel while frames are in flight.
class ChannelBacklog {
public:
    void sent() {
        std::lock_guard lock(mutex_);
        ++pending_;
    }

    void delivered() {
        std::lock_guard lock(mutex_);
        if (pending_ > 0) --pending_;
        if (wake_ && pending_ < kChannelBacklog) {
            auto wake = std::move(wake_);
            wake_ = nullptr;
            wake();
        }
    }

    bool wait_room(std::function<void()> wake) {
        std::lock_guard lock(mutex_);
        wake_ = nullptr;
        if (!wake || pending_ < kChannelBacklog) return true;
        wake_ = std::move(wake);
        return false;
    }

private:
    std::mutex mutex_;
    std::size_t pending_ = 0;
    std::function<void()> wake_;
};

void frame_ran(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<ChannelBacklog>> backlog(static_cast<std::shared_ptr<ChannelBacklog>*>(data));
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
        g_object_unref(value);
    }
    if (error) g_error_free(error);
    (*backlog)->delivered();
}

void deliver_frame(const std::shared_ptr<ViewHandle>& handle, const std::string& frame,
                   const std::shared_ptr<ChannelBacklog>& backlog) {
    if (!handle->view) return backlog->delivered();
    call_page_function(handle->view,
                       "if (typeof window.__sormavineChannel === 'function') window.__sormavineChannel(frame);",
                       page_arguments({{"frame", frame}}), frame_ran, new std::shared_ptr<ChannelBacklog>(backlog));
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

    bool wait_room(std::function<void()> wake) override { return backlog_->wait_room(std::move(wake)); }

private:
    void post(const nlohmann::ordered_json& frame) {
        auto text = frame.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        backlog_->sent();
        MainOutbox::post([view = view_, text = std::move(text), backlog = backlog_] { deliver_frame(view, text, backlog); });
    }

    std::shared_ptr<ViewHandle> view_;
    std::shared_ptr<ChannelBacklog> backlog_ = std::make_shared<ChannelBacklog>();
    std::uint64_t id_;
    std::mutex mutex_;
    std::uint64_t next_index_ = 0;
    bool ended_ = false;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* endpoint = static_cast<BridgeEndpoint*>(data);

    PostedMessage posted;
    const char* sender = endpoint->view->view ? webkit_web_view_get_uri(endpoint->view->view) : nullptr;
    posted.from_program_page = sender && endpoint->is_program_page(sender);
    GCharPtr text;
    if (jsc_value_is_string(value)) {
        text.reset(jsc_value_to_string(value));
        posted.text = text ? std::string_view(text.get()) : std::string_view();
    }
    auto message = parse_bridge_message(posted);
    auto pending = std::make_shared<PendingCall>(message ? message->id : std::string(), endpoint->view);
    if (!message) {
        pending->send(refusal_reply(message.error()));
    } else {
        CommandCall call;
        call.name = std::move(message->name);
        call.args = std::move(message->args);
        call.window_label = endpoint->window_label;
        call.reply = reply_exactly_once([pending](CommandReply r) { pending->send(r); });
        call.open_channel = [view = endpoint->view](std::uint64_t id) -> std::shared_ptr<EventChannel> {
            return std::make_shared<ShellChannel>(view, id);
        };
        std::string name = call.name;
        if (!endpoint->dispatch(call)) pending->send(refusal_reply(unknown_command_text(name)));
    }
    pending->answer_message(reply, jsc_value_get_context(value));
    return TRUE;
}

}  // namespace

void attach_bridge(WebKitUserContentManager* manager, BridgeEndpoint* endpoint) {
    g_signal_connect(manager, "script-message-with-reply-received::sormavine", G_CALLBACK(on_script_message), endpoint);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
}

}  // namespace sormavine
