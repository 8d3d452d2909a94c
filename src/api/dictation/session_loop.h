#pragma once
// The dictation session loop over an open WebSocket, for the plain and the TLS
// stream alike. Only websocket_session.h includes it.
//
// Four sources feed one set of ready marks on the session's own io_context: a
// persistent reader (one read in flight, re-armed only after its frame was
// handled, never cancelled mid-frame), the deadline timer, the control watch
// (woken by a post from the signalling thread) and the audio queue's wake-up
// descriptor. Each pass starts at a random source and handles the first ready
// one to its end, writes included, so a steady stream of audio cannot starve
// a cancel and every frame goes out whole before the next pass.
#include <unistd.h>

#include <utility>  // Boost 1.74's Asio needs it before its own headers under C++23

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "api/dictation/dictation_connection.h"
#include "api/dictation/dictation_messages.h"
#include "api/dictation/transport.h"
#include "dictation/audio_capture.h"
#include "dictation/audio_queue.h"
#include "dictation/capture_flags.h"

namespace sormavine::dictation_detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// A client Close frame without payload: FIN + opcode 8, the mask bit and a
// mask key (nothing to mask). Written below Beast so the session does not wait
// for the service's answering Close.
std::array<unsigned char, 6> empty_close_frame();

template <typename Stream>
class SessionLoop {
public:
    SessionLoop(asio::io_context& io, Stream& ws, const std::shared_ptr<ControlWatch>& control,
                const DictationEventSink& events, bool builder_sent, const DictationSettings& settings)
        : io_(io), ws_(ws), control_(control), events_(events), builder_sent_(builder_sent), settings_(settings),
          timer_(io), audio_wait_(io), rng_(std::random_device{}()) {}

    Result<void> run() {
        flags_ = std::make_shared<CaptureFlags>();
        queue_ = make_audio_queue();
        if (!queue_) return std::unexpected(dictation_failed());
        // A signal sent during the preflight or the connect is found on the
        // first pass.
        control_ready_ = control_->version() != 0 || !control_->sender_open();
        control_->set_waker([this] { asio::post(io_, [this] { on_control_woken(); }); });
        set_deadline(settings_.timings.ready);
        arm_read();
        pump();
        io_.run();
        if (events_.wait_room) events_.wait_room(nullptr);
        return result_.value_or(std::unexpected(dictation_failed()));
    }

private:
    enum Source { kDeadline, kControl, kAudio, kSocket };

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
            case kAudio: return audio_ready_ && audio_enabled();
            default: return socket_.has_value();
        }
    }

    void pump() {
        while (!busy_ && !ended_) {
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
            deadline_ready_ = true;
            pump();
        });
    }

    void on_control_woken() {
        if (ended_) return;
        control_ready_ = true;
        pump();
    }

    void arm_audio_wait() {
        if (audio_waiting_ || ended_ || !audio_enabled()) return;
        audio_waiting_ = true;
        audio_wait_.async_wait(asio::posix::stream_descriptor::wait_read, [this](beast::error_code ec) {
            audio_waiting_ = false;
            if (ec || ended_) return;
            audio_ready_ = true;
            pump();
        });
    }

    void arm_read() {
        ws_.async_read(read_buffer_, [this](beast::error_code ec, std::size_t) {
            if (ended_) return;
            SocketEvent event;
            event.error = ec;
            event.text = ws_.got_text();
            event.payload = beast::buffers_to_string(read_buffer_.data());
            read_buffer_.consume(read_buffer_.size());
            socket_ = std::move(event);
            pump();
        });
    }

    // --- handlers ---

    void on_deadline() {
        deadline_ready_ = false;
        if (!server_ready_ || finishing_) return fail(dictation_failed());
        begin_finish();
    }

    void on_control() {
        control_ready_ = false;
        // A sender that went away can only mean the application is leaving.
        DictationControl value = control_->sender_open() ? control_->current() : DictationControl::Cancel;
        if (value == DictationControl::Cancel) return close_and_end();
        if (value == DictationControl::Finish) {
            if (finishing_) return;
            if (!server_ready_) return close_and_end();
            begin_finish();
        }
    }

    void begin_finish() {
        finishing_ = true;
        flags_->stop_requested = true;
        set_deadline(builder_sent_ ? settings_.timings.done_wait_with_builder : settings_.timings.done_wait);
    }

    void on_audio() {
        audio_ready_ = false;
        if (flags_->capture_failed) return fail(microphone_unavailable());
        switch (queue_->receiver.try_take(chunk_)) {
            case TakeResult::Empty: arm_audio_wait(); return;
            case TakeResult::Chunk:
                ws_.binary(true);
                write(asio::buffer(chunk_.data.data(), chunk_.size), [this] {
                    // More may be queued: look again on a later pass.
                    audio_ready_ = true;
                });
                return;
            case TakeResult::Closed:
                if (!finishing_) return fail(dictation_failed());
                ws_.text(true);
                write(asio::buffer(kFinish, sizeof kFinish - 1), [this] { finish_sent_ = true; });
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
        if (!events_.wait_room) return arm_read();
        bool room = events_.wait_room([this] {
            asio::post(io_, [this] {
                if (!ended_) arm_read();
            });
        });
        if (room) arm_read();
    }

    bool on_first_ready() {
        if (settings_.audio_backend) {
            start_capture_thread(settings_.audio_backend, std::move(queue_->sender), flags_);
        } else {
            flags_->capture_failed = true;
            queue_->sender.close();
        }
        server_ready_ = true;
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

    template <typename Buffer, typename Then>
    void write(const Buffer& buffer, Then then) {
        busy_ = true;
        ws_.async_write(buffer, [this, then](beast::error_code ec, std::size_t) {
            busy_ = false;
            if (ended_) return;
            if (ec) return fail(dictation_failed());
            then();
            arm_audio_wait();
            pump();
        });
    }

    void close_and_end() {
        busy_ = true;
        close_frame_ = empty_close_frame();
        asio::async_write(ws_.next_layer(), asio::buffer(close_frame_),
                          [this](beast::error_code, std::size_t) { end(Result<void>{}); });
    }

    void fail(CommandError error) { end(std::unexpected(std::move(error))); }

    void end(Result<void> result) {
        if (ended_) return;
        ended_ = true;
        busy_ = false;
        result_ = std::move(result);
        control_->set_waker(nullptr);
        if (events_.wait_room) events_.wait_room(nullptr);
        if (queue_) queue_->sender.close();
        flags_->stop_requested = true;
        // Dropping the connection without a closing handshake; every pending
        // operation completes as aborted and the io_context runs dry.
        ws_.next_layer().transport().close();
        beast::error_code ignored;
        timer_.cancel();
        audio_wait_.close(ignored);
    }

    static constexpr char kFinish[] = "finish";

    asio::io_context& io_;
    Stream& ws_;
    std::shared_ptr<ControlWatch> control_;
    const DictationEventSink& events_;
    bool builder_sent_;
    const DictationSettings& settings_;

    asio::steady_timer timer_;
    asio::posix::stream_descriptor audio_wait_;
    std::mt19937 rng_;
    beast::flat_buffer read_buffer_;
    AudioChunk chunk_;
    std::array<unsigned char, 6> close_frame_{};

    std::shared_ptr<CaptureFlags> flags_;
    std::optional<AudioQueue> queue_;

    std::uint64_t deadline_generation_ = 0;
    bool deadline_ready_ = false;
    bool control_ready_ = false;
    bool audio_ready_ = false;
    bool audio_waiting_ = false;
    std::optional<SocketEvent> socket_;

    bool server_ready_ = false;
    bool finishing_ = false;
    bool finish_sent_ = false;
    bool busy_ = false;
    bool ended_ = false;
    std::optional<Result<void>> result_;
};

}  // namespace sormavine::dictation_detail
