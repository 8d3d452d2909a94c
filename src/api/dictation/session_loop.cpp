// The dictation session loop over an open WebSocket.
//
// Four sources feed one set of ready marks on the session's own io_context: a
// persistent reader (one read in flight, re-armed only after its frame was
// handled, never cancelled mid-frame), the deadline timer, the control watch
// (woken by a post from the signalling thread) and the audio queue's wake-up
// descriptor. Each pass starts at a random source and handles the first ready
// one, so a steady stream of audio cannot starve a cancel.
//
// A frame is written whole before the next one begins: while a write is in
// flight the audio waits. A write the network never takes must not hold up a
// cancel or a deadline, so those are handled meanwhile. The service's
// messages are too, until Beast has to write on its own (a Pong, or the Close
// after a frame it rejects): its read then waits behind our write. The
// capture side bounds that wait: once the queue is full it gives up, and a
// check that runs whenever the capture runs while a write is in flight (armed
// when a write starts during recording and when "ready" comes during a write,
// the builder's say) ends the session with the microphone's error.
//
// A cancel sends its Close frame only once no write of ours is in flight, so
// that the Close is not queued behind a write the network does not take. That
// does not rule out Beast waiting on itself: its close holds the write side
// while it waits for the read side, and a read that is closing the connection
// itself (after a frame Beast rejects, arriving while our Close is being
// written) holds the read side while it waits for the write side. What ends
// the session in every case is the Close's grace timer, which drops the
// connection whether or not the Close went out, and the loop's end, which
// never waits for Beast's operations to drain: once the socket is closed the
// io_context is stopped.
#include "api/dictation/session_loop.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <random>
#include <variant>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "api/dictation/dictation_messages.h"
#include "dictation/audio_capture.h"
#include "dictation/audio_queue.h"
#include "dictation/capture_flags.h"

namespace sormavine::dictation_detail {

namespace {

// How long the service has to answer our Close frame before the connection
// is dropped anyway: the frame may be stuck behind a write the network does
// not take, and the session must end promptly on a cancel.
constexpr std::chrono::milliseconds kCloseGrace{500};

constexpr char kFinish[] = "finish";

// How often the capture side's failure is looked at while a write is in
// flight: the audio wake-up is not served then, and a full queue must still
// end the session within moments.
constexpr std::chrono::milliseconds kCaptureCheck{100};

class SessionLoop {
public:
    SessionLoop(asio::io_context& io, WebSocket& ws, const std::shared_ptr<ControlWatch>& control,
                const DictationEventSink& events, std::optional<std::string> builder, const DictationSettings& settings)
        : io_(io),
          ws_(ws),
          control_(control),
          events_(events),
          builder_(std::move(builder)),
          settings_(settings),
          wake_(io),
          timer_(io),
          capture_check_(io),
          audio_wait_(io),
          rng_(std::random_device{}()) {}

    // Every way out, an escaping fault included: nothing outside can call
    // into this loop any more, and the capture stops.
    ~SessionLoop() {
        release_outside();
        if (flags_) flags_->stop_requested = true;
        ws_.control_callback();
    }

    SessionLoop(const SessionLoop&) = delete;
    SessionLoop& operator=(const SessionLoop&) = delete;

    Result<void> run() {
        flags_ = std::make_shared<CaptureFlags>();
        queue_ = make_audio_queue();
        if (!queue_) return std::unexpected(dictation_failed());
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::close) on_close_frame();
        });
        control_wake_.emplace(control_, wake_.poster([this] { on_control_woken(); }));
        // A signal sent before the loop began (during the preflight or the
        // connection) is found on the first pass.
        control_ready_ = true;
        set_deadline(settings_.timings.ready);
        if (builder_) {
            ws_.text(true);
            write(asio::buffer(*builder_), Wrote::Builder);
        }
        arm_read();
        pump();
        io_.run();
        return result_.value_or(std::unexpected(dictation_failed()));
    }

private:
    enum Source { kDeadline, kControl, kAudio, kSocket };
    enum class Wrote { Builder, Audio, Finish };

    struct SocketEvent {
        beast::error_code error;
        bool text = false;
        std::string payload;
    };

    bool audio_enabled() const { return server_ready_ && !finish_sent_; }

    bool ready(int source) const {
        switch (source) {
            case kDeadline: return deadline_ready_;
            case kControl: return control_ready_;
            // A failed capture is seen even behind a write in flight.
            case kAudio: return audio_ready_ && audio_enabled() && (!busy_ || flags_->capture_failed);
            default: return socket_.has_value();
        }
    }

    void pump() {
        while (!ended_ && !closing_) {
            int start = static_cast<int>(rng_() % 4);
            int chosen = -1;
            for (int i = 0; i < 4 && chosen < 0; ++i) {
                if (ready((start + i) % 4)) chosen = (start + i) % 4;
            }
            if (chosen < 0) return;
            switch (chosen) {
                case kDeadline: on_deadline(); break;
                case kControl: on_control(); break;
                case kAudio: on_audio(); break;
                default: on_socket(); break;
            }
        }
    }

    // --- sources ---

    void set_deadline(std::chrono::milliseconds from_now) {
        deadline_ready_ = false;
        ++deadline_generation_;
        timer_.expires_after(from_now);
        timer_.async_wait([this, generation = deadline_generation_](beast::error_code ec) {
            if (ec || ended_ || generation != deadline_generation_) return;
            // While closing, the only deadline left is the Close frame's grace.
            if (closing_) return end(Result<void>{});
            deadline_ready_ = true;
            pump();
        });
    }

    void on_control_woken() {
        if (ended_ || closing_) return;
        control_ready_ = true;
        pump();
    }

    void arm_audio_wait() {
        if (audio_waiting_ || ended_ || closing_ || !audio_enabled()) return;
        audio_waiting_ = true;
        audio_wait_.async_wait(asio::posix::stream_descriptor::wait_read, [this](beast::error_code ec) {
            audio_waiting_ = false;
            if (ec || ended_ || closing_) return;
            audio_ready_ = true;
            pump();
        });
    }

    // Whenever the capture runs while a write is in flight: a capture that
    // gave up (its queue full because the write does not move) raises the
    // audio wake-up, which is not served behind the write.
    void arm_capture_check() {
        if (capture_checking_ || ended_ || closing_ || !busy_ || !audio_enabled()) return;
        capture_checking_ = true;
        capture_check_.expires_after(kCaptureCheck);
        capture_check_.async_wait([this](beast::error_code ec) {
            capture_checking_ = false;
            if (ec || ended_ || closing_) return;
            if (busy_ && flags_->capture_failed) {
                audio_ready_ = true;
                return pump();
            }
            arm_capture_check();
        });
    }

    void arm_read() {
        if (ended_ || closing_) return;
        ws_.async_read(read_buffer_, [this](beast::error_code ec, std::size_t) {
            if (ended_ || closing_) return;
            SocketEvent event;
            event.error = ec;
            event.text = ws_.got_text();
            event.payload = beast::buffers_to_string(read_buffer_.data());
            read_buffer_.consume(read_buffer_.size());
            socket_ = std::move(event);
            pump();
        });
    }

    // Beast reports a Close frame from the service as soon as it has read
    // it, before it answers and waits for the service to drop the
    // connection; the session does not wait with it.
    void on_close_frame() {
        if (ended_) return;
        // The service answered our own Close.
        if (closing_) return end(Result<void>{});
        fail(dictation_failed());
    }

    // --- handlers ---

    void on_deadline() {
        deadline_ready_ = false;
        if (!server_ready_ || finishing_) return fail(dictation_failed());
        begin_finish();
    }

    void on_control() {
        control_ready_ = false;
        if (cancel_requested(*control_)) {
            if (settings_.cancel_taken) settings_.cancel_taken();
            return close_and_end();
        }
        if (control_->current() == DictationControl::Finish) {
            if (finishing_) return;
            if (!server_ready_) return close_and_end();
            begin_finish();
        }
    }

    void begin_finish() {
        finishing_ = true;
        flags_->stop_requested = true;
        set_deadline(builder_ ? settings_.timings.done_wait_with_builder : settings_.timings.done_wait);
    }

    void on_audio() {
        audio_ready_ = false;
        if (flags_->capture_failed) return fail(microphone_unavailable());
        switch (queue_->receiver.try_take(chunk_)) {
            case TakeResult::Empty: arm_audio_wait(); return;
            case TakeResult::Chunk:
                ws_.binary(true);
                write(asio::buffer(chunk_.data.data(), chunk_.size), Wrote::Audio);
                return;
            case TakeResult::Closed:
                if (!finishing_) return fail(dictation_failed());
                ws_.text(true);
                write(asio::buffer(kFinish, sizeof kFinish - 1), Wrote::Finish);
                return;
        }
    }

    void on_socket() {
        SocketEvent event = std::move(*socket_);
        socket_.reset();
        if (event.error || !event.text) return fail(dictation_failed());
        bool ends = false;
        bool failed = false;
        ServiceMessage message = read_service_message(event.payload);
        std::visit(
            [&](auto& read) {
                using T = std::decay_t<decltype(read)>;
                if constexpr (std::is_same_v<T, service_message::Fail>) {
                    failed = true;
                } else if constexpr (std::is_same_v<T, service_message::Ready>) {
                    if (!server_ready_) failed = !on_first_ready();
                } else if constexpr (std::is_same_v<T, service_message::Emit>) {
                    failed = !events_.send(read.event);
                    ends = read.ends;
                }
            },
            message);
        if (failed) return fail(dictation_failed());
        if (ends) return end(Result<void>{});
        read_when_page_has_room();
    }

    // A page that falls behind a flood of messages stops the reading, so the
    // socket fills and the service has to wait; nothing is dropped, and the
    // control, the audio and the deadline are served meanwhile.
    void read_when_page_has_room() {
        if (!events_.wait_room || events_.wait_room(wake_.poster([this] { arm_read(); }))) arm_read();
    }

    bool on_first_ready() {
        if (settings_.audio_backend) {
            start_capture_thread(settings_.audio_backend, std::move(queue_->sender), flags_);
        } else {
            flags_->capture_failed = true;
            queue_->sender.close();
        }
        server_ready_ = true;
        // "ready" may come while the builder frame is still on its way: the
        // capture must not fill its queue behind that write unseen.
        arm_capture_check();
        if (!events_.send(Json{{"type", "ready"}})) return false;
        set_deadline(settings_.timings.recording);
        int handle = ::dup(queue_->receiver.wait_handle());
        if (handle < 0) {
            flags_->capture_failed = true;
            audio_ready_ = true;
            return true;
        }
        audio_wait_.assign(handle);
        arm_audio_wait();
        return true;
    }

    // --- writes and the end ---

    void write(asio::const_buffer buffer, Wrote what) {
        busy_ = true;
        arm_capture_check();
        ws_.async_write(buffer, [this, what](beast::error_code ec, std::size_t) {
            busy_ = false;
            if (ended_) return;
            if (closing_) return send_close();
            if (ec) return fail(dictation_failed());
            if (what == Wrote::Audio) audio_ready_ = true;  // more may be queued: look on a later pass
            if (what == Wrote::Finish) finish_sent_ = true;
            arm_audio_wait();
            pump();
        });
    }

    // A Close frame without payload through the WebSocket, then the end.
    // Nothing more is read, sent or handled; the service's answering Close,
    // the end of the closing handshake or the grace, whichever comes first,
    // ends the session.
    void close_and_end() {
        closing_ = true;
        flags_->stop_requested = true;
        set_deadline(kCloseGrace);
        if (!busy_) send_close();
    }

    // Once no write of ours is in flight.
    void send_close() {
        // The WebSocket is already closing on its own (it failed the
        // connection): nothing to send.
        if (!ws_.is_open()) return end(Result<void>{});
        ws_.async_close(websocket::close_reason(websocket::close_code::none),
                        [this](beast::error_code) { end(Result<void>{}); });
    }

    void fail(CommandError error) { end(std::unexpected(std::move(error))); }

    void end(Result<void> result) {
        if (ended_) return;
        ended_ = true;
        result_ = std::move(result);
        release_outside();
        if (queue_) queue_->sender.close();
        flags_->stop_requested = true;
        // Dropping the connection without a closing handshake; every pending
        // read or write completes as aborted, a stuck write included.
        ws_.next_layer().transport().close();
        timer_.cancel();
        capture_check_.cancel();
        beast::error_code ignored;
        audio_wait_.close(ignored);
        // An operation of Beast's parked on one of its own locks has no I/O
        // left to abort, and its work would keep the io_context running.
        io_.stop();
    }

    // The wake-ups held outside: the control watch's and the page's.
    void release_outside() {
        control_wake_.reset();
        if (events_.wait_room) events_.wait_room(nullptr);
    }

    asio::io_context& io_;
    WebSocket& ws_;
    std::shared_ptr<ControlWatch> control_;
    const DictationEventSink& events_;
    std::optional<std::string> builder_;
    const DictationSettings& settings_;

    WakeTarget wake_;
    std::optional<ControlWake> control_wake_;
    asio::steady_timer timer_;
    asio::steady_timer capture_check_;
    asio::posix::stream_descriptor audio_wait_;
    std::mt19937 rng_;
    beast::flat_buffer read_buffer_;
    AudioChunk chunk_;

    std::shared_ptr<CaptureFlags> flags_;
    std::optional<AudioQueue> queue_;

    std::uint64_t deadline_generation_ = 0;
    bool deadline_ready_ = false;
    bool control_ready_ = false;
    bool audio_ready_ = false;
    bool audio_waiting_ = false;
    bool capture_checking_ = false;
    std::optional<SocketEvent> socket_;

    bool server_ready_ = false;
    bool finishing_ = false;
    bool finish_sent_ = false;
    bool busy_ = false;
    bool closing_ = false;
    bool ended_ = false;
    std::optional<Result<void>> result_;
};

}  // namespace

Result<void> run_session_loop(asio::io_context& io, WebSocket& ws, const std::shared_ptr<ControlWatch>& control,
                              const DictationEventSink& events, std::optional<std::string> builder,
                              const DictationSettings& settings) {
    return SessionLoop(io, ws, control, events, std::move(builder), settings).run();
}

}  // namespace sormavine::dictation_detail
