#pragma once
// The bounded queue of converted audio between the capture side (one
// producer: the audio interface's thread) and the dictation session loop (one
// consumer). A ring of 30 fixed slots made once: putting copies into a slot,
// never allocates, takes no lock and never waits; taking copies out.
//
// Each end closes when its owner releases it. The consumer sees Closed only
// after every piece put before the sender's release has been taken; the
// producer sees Closed as soon as the receiver is gone.
//
// The consumer can wait on the queue together with its socket and timers:
// `wait_handle()` is a descriptor that becomes readable when a piece or the
// sender's close may have arrived. `try_take` answering Empty consumes the
// pending wake-ups, so that waiting for readability after Empty never misses
// a piece. With Boost.Asio, wait on a duplicate of it (the queue keeps its
// own descriptor):
//   posix::stream_descriptor ready(io, ::dup(receiver.wait_handle()));
//   ready.async_wait(posix::stream_descriptor::wait_read, handler);
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace sormavine {

inline constexpr std::size_t kAudioQueueCapacity = 30;
// 100 ms of 24 kHz mono 16-bit audio.
inline constexpr std::size_t kAudioChunkMaxBytes = 4'800;

// One piece of 24 kHz mono signed 16-bit little-endian samples, sent as one
// binary frame.
struct AudioChunk {
    std::array<std::uint8_t, kAudioChunkMaxBytes> data{};
    std::size_t size = 0;

    std::span<const std::uint8_t> bytes() const { return {data.data(), size}; }
};

enum class PutResult : std::uint8_t { Ok, Full, Closed };
enum class TakeResult : std::uint8_t { Chunk, Empty, Closed };

class AudioRing;

class AudioSender {
public:
    AudioSender() = default;
    explicit AudioSender(std::shared_ptr<AudioRing> ring);
    AudioSender(AudioSender&&) noexcept = default;
    AudioSender& operator=(AudioSender&& other) noexcept;
    AudioSender(const AudioSender&) = delete;
    AudioSender& operator=(const AudioSender&) = delete;
    ~AudioSender();

    // `bytes` holds at most kAudioChunkMaxBytes. Never waits or allocates.
    PutResult try_put(std::span<const std::uint8_t> bytes);
    // Releases the sending end now; the queue closes once drained.
    void close();
    bool is_open() const { return ring_ != nullptr; }

private:
    std::shared_ptr<AudioRing> ring_;
};

class AudioReceiver {
public:
    AudioReceiver() = default;
    explicit AudioReceiver(std::shared_ptr<AudioRing> ring);
    AudioReceiver(AudioReceiver&&) noexcept = default;
    AudioReceiver& operator=(AudioReceiver&& other) noexcept;
    AudioReceiver(const AudioReceiver&) = delete;
    AudioReceiver& operator=(const AudioReceiver&) = delete;
    ~AudioReceiver();

    // Chunk: `out` holds the oldest piece. Empty: nothing yet (wake-ups
    // consumed). Closed: the sender is gone and every piece was taken.
    TakeResult try_take(AudioChunk& out);
    // Readable when a piece or the sender's close may have arrived.
    int wait_handle() const;
    // Blocks until `wait_handle()` is readable or `timeout` passes; true when
    // readable. For consumers without an event loop of their own.
    bool wait(std::chrono::milliseconds timeout) const;
    // Releases the receiving end now; later puts answer Closed.
    void close();

private:
    std::shared_ptr<AudioRing> ring_;
};

struct AudioQueue {
    AudioSender sender;
    AudioReceiver receiver;
};

// A queue of kAudioQueueCapacity pieces; none when the system refuses the
// wake-up descriptor.
std::optional<AudioQueue> make_audio_queue();

}  // namespace sormavine
