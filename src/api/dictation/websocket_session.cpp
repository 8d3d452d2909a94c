// The dictation WebSocket over either transport: name resolution, the
// connection (and TLS) and the upgrade under one time limit, then the session
// loop, all on this thread's own io_context.
#include "api/dictation/websocket_streams.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "api/dictation/dictation_messages.h"
#include "api/dictation/session_loop.h"
#include "util/runtime.h"

namespace sormavine::dictation_detail {

namespace {

namespace http = beast::http;
using tcp = asio::ip::tcp;

// Service messages may carry a whole report; nothing legitimate comes near it.
constexpr std::size_t kServiceMessageMaxBytes = std::size_t{4} << 20;

// Name resolution on a blocking worker. A lookup cannot be interrupted, so
// the connection does not wait for one it gave up on: its answer is dropped,
// and the io_context is not touched once the lookup was abandoned.
class Lookup : public std::enable_shared_from_this<Lookup> {
public:
    using Answer = std::function<void(beast::error_code, std::vector<tcp::endpoint>)>;

    Lookup(asio::io_context& io, Answer answer) : io_(&io), answer_(std::move(answer)) {}

    static std::shared_ptr<Lookup> start(asio::io_context& io, std::string host, std::string service, Answer answer) {
        auto lookup = std::make_shared<Lookup>(io, std::move(answer));
        bool started = WorkerPool::shared().spawn([lookup, host = std::move(host), service = std::move(service)] {
            beast::error_code ec;
            std::vector<tcp::endpoint> endpoints;
            {
                asio::io_context local;
                tcp::resolver resolver(local);
                for (const auto& entry : resolver.resolve(host, service, ec)) endpoints.push_back(entry.endpoint());
            }
            lookup->deliver(ec, std::move(endpoints));
        });
        if (!started) lookup->deliver(asio::error::no_buffer_space, {});
        return lookup;
    }

    // From the io_context's thread: the answer will not be delivered.
    void abandon() {
        std::lock_guard lock(mutex_);
        io_ = nullptr;
        answer_ = nullptr;
    }

private:
    void deliver(beast::error_code ec, std::vector<tcp::endpoint> endpoints) {
        std::lock_guard lock(mutex_);
        if (!io_) return;
        asio::post(*io_, [self = shared_from_this(), ec, endpoints = std::move(endpoints)]() mutable {
            Answer answer;
            {
                std::lock_guard lock(self->mutex_);
                answer = std::exchange(self->answer_, nullptr);
            }
            if (answer) answer(ec, std::move(endpoints));
        });
    }

    std::mutex mutex_;
    asio::io_context* io_;
    Answer answer_;
};

enum class Opening { Open, Cancelled, Failed };

// Resolution, TCP, TLS and the upgrade under one timer started just before
// the resolution. The first of the upgrade's end, the timer and a cancel
// settles it; a step that completes after that starts nothing, and the
// socket is closed so that a step in flight ends at once.
class Connector {
public:
    Connector(asio::io_context& io, WebSocket& ws, const DictationTarget& target,
              const std::shared_ptr<ControlWatch>& control, std::chrono::milliseconds limit)
        : io_(io), ws_(ws), target_(target), control_(control), limit_(limit), wake_(io), timer_(io) {}

    ~Connector() {
        control_wake_.reset();
        if (lookup_) lookup_->abandon();
    }

    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;

    Opening run() {
        control_wake_.emplace(control_, wake_.poster([this] { check_control(); }));
        timer_.expires_after(limit_);
        timer_.async_wait([this](beast::error_code ec) {
            if (!ec) settle(Opening::Failed);
        });
        // A cancel sent during the preflight ends the session before it
        // connects.
        check_control();
        if (!settled_) {
            lookup_ = Lookup::start(io_, target_.host, std::to_string(target_.port),
                                    [this](beast::error_code ec, std::vector<tcp::endpoint> endpoints) {
                                        on_resolved(ec, std::move(endpoints));
                                    });
        }
        io_.run();
        io_.restart();
        return outcome_;
    }

private:
    // Only a cancel stops the connection; a finish waits in the watch for
    // the session loop.
    void check_control() {
        if (!settled_ && cancel_requested(*control_)) settle(Opening::Cancelled);
    }

    void on_resolved(beast::error_code ec, std::vector<tcp::endpoint> endpoints) {
        if (settled_) return;
        if (ec || endpoints.empty()) return settle(Opening::Failed);
        ws_.next_layer().transport().connect(std::move(endpoints), [this](beast::error_code ec) {
            if (settled_) return;
            if (ec) return settle(Opening::Failed);
            ws_.async_handshake(target_.host_header, target_.target,
                                [this](beast::error_code ec) { settle(ec ? Opening::Failed : Opening::Open); });
        });
    }

    void settle(Opening outcome) {
        if (settled_) return;
        settled_ = true;
        outcome_ = outcome;
        control_wake_.reset();
        timer_.cancel();
        if (lookup_) lookup_->abandon();
        if (outcome != Opening::Open) ws_.next_layer().transport().close();
    }

    asio::io_context& io_;
    WebSocket& ws_;
    const DictationTarget& target_;
    std::shared_ptr<ControlWatch> control_;
    std::chrono::milliseconds limit_;
    WakeTarget wake_;
    std::optional<ControlWake> control_wake_;
    asio::steady_timer timer_;
    std::shared_ptr<Lookup> lookup_;
    bool settled_ = false;
    Opening outcome_ = Opening::Failed;
};

Result<void> open_session(const DictationTarget& target, const DictationEventSink& events,
                          const std::optional<Json>& builder, const std::shared_ptr<ControlWatch>& control,
                          const DictationSettings& settings) {
    asio::io_context io(1);
    auto transport = target.tls ? make_tls_transport(io, target.host) : make_plain_transport(io);
    if (!transport) return std::unexpected(dictation_failed());
    WebSocket ws(io, std::move(transport));

    ws.auto_fragment(false);
    ws.read_message_max(kServiceMessageMaxBytes);
    ws.set_option(websocket::stream_base::decorator([&target](websocket::request_type& request) {
        request.erase(http::field::user_agent);
        request.set(http::field::authorization, target.authorization);
    }));

    switch (Connector(io, ws, target, control, settings.timings.connect).run()) {
        case Opening::Open: break;
        // Nothing was sent: the session simply never began.
        case Opening::Cancelled: return {};
        case Opening::Failed: return std::unexpected(dictation_failed());
    }

    std::optional<std::string> builder_text;
    if (builder && !builder->is_null()) {
        // Too long: the connection is dropped without a closing handshake.
        builder_text = render_builder(*builder);
        if (!builder_text) return std::unexpected(dictation_failed());
    }
    return run_session_loop(io, ws, control, events, std::move(builder_text), settings);
}

}  // namespace

Result<void> open_dictation_session(const DictationTarget& target, const DictationEventSink& events,
                                    const std::optional<Json>& builder, const std::shared_ptr<ControlWatch>& control,
                                    const DictationSettings& settings) {
    // A fault inside the session, such as a random source the system refuses
    // for the handshake key or a frame's mask, ends it like any other
    // failure of the connection.
    try {
        return open_session(target, events, builder, control, settings);
    } catch (...) {
        return std::unexpected(dictation_failed());
    }
}

}  // namespace sormavine::dictation_detail
