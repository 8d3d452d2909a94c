#pragma once
// The dictation WebSocket over its transport, the wake-ups other threads hand
// to the session's io_context, and the session loop. Only session_loop.cpp
// and websocket_session.cpp include it.
#include <utility>  // Boost 1.74's Asio needs it before its own headers under C++23

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>

#include "api/dictation/dictation_connection.h"
#include "api/dictation/transport.h"

namespace sormavine::dictation_detail {

namespace websocket = beast::websocket;

using WebSocket = websocket::stream<TransportStream>;

// The target of wake-ups that other threads hand to an io_context: they only
// post, and a post that runs after its target has gone calls nothing.
class WakeTarget {
public:
    explicit WakeTarget(asio::io_context& io) : io_(io), alive_(std::make_shared<char>()) {}

    // A function for another thread: posts `run`, which then runs on the
    // io_context unless this target is gone by then.
    std::function<void()> poster(std::function<void()> run) const {
        return [&io = io_, alive = std::weak_ptr<char>(alive_), run = std::move(run)] {
            asio::post(io, [alive, run] {
                if (alive.lock()) run();
            });
        };
    }

private:
    asio::io_context& io_;
    std::shared_ptr<char> alive_;
};

// Wakes a session when its control watch changes, for as long as it lives.
class ControlWake {
public:
    ControlWake(std::shared_ptr<ControlWatch> control, std::function<void()> waker) : control_(std::move(control)) {
        control_->set_waker(std::move(waker));
    }
    // The watch runs its waker under its own lock: once this returns, none
    // is running and none will.
    ~ControlWake() { control_->set_waker(nullptr); }
    ControlWake(const ControlWake&) = delete;
    ControlWake& operator=(const ControlWake&) = delete;

private:
    std::shared_ptr<ControlWatch> control_;
};

// Runs the session over an open WebSocket until it ends; `builder` is the
// builder frame still to be sent first, when the page gave one.
Result<void> run_session_loop(asio::io_context& io, WebSocket& ws, const std::shared_ptr<ControlWatch>& control,
                              const DictationEventSink& events, std::optional<std::string> builder,
                              const DictationSettings& settings);

}  // namespace sormavine::dictation_detail
