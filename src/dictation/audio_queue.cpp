/*
 * Carries audio pieces from one producer thread to one consumer thread through a lock-free ring,
 * with an eventfd to wake the consumer. Both ends share the ring, and the last one to let go
 * destroys it and closes the descriptor. Each side advances only its own counter and sets only its
 * own closed flag.
 */
#include "dictation/audio_queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>

namespace sormavine {

class AudioRing {
public:
    explicit AudioRing(int event_fd) : event_fd_(event_fd) {}
    ~AudioRing() { ::close(event_fd_); }
    AudioRing(const AudioRing&) = delete;
    AudioRing& operator=(const AudioRing&) = delete;

    PutResult put(std::span<const std::uint8_t> bytes) {
        assert(bytes.size() <= kAudioChunkMaxBytes);
        if (receiver_closed_.load(std::memory_order_acquire)) return PutResult::Closed;
        const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
        // The counters only grow, so their difference is the number of pieces held: tail 30 and
        // head 0 is full; once head is 1, piece 30 goes into slot 0. The acquire ensures the
        // consumer has finished copying out of the slot reused here.
        if (tail - head_.load(std::memory_order_acquire) >= kAudioQueueCapacity) return PutResult::Full;
        AudioChunk& slot = slots_[tail % kAudioQueueCapacity];
        slot.size = std::min(bytes.size(), kAudioChunkMaxBytes);
        std::memcpy(slot.data.data(), bytes.data(), slot.size);
        // Publishes the slot, so it must follow the copy; waking comes last so that the woken
        // consumer finds the piece.
        tail_.store(tail + 1, std::memory_order_release);
        wake();
        return PutResult::Ok;
    }

    TakeResult take(AudioChunk& out) {
        if (take_ready(out)) return TakeResult::Chunk;
        // Wake-ups are consumed before the second look, so one that belongs
        // to a piece put in between is never lost: that piece is seen here.
        drain_wakeups();
        if (take_ready(out)) return TakeResult::Chunk;
        if (!sender_closed_.load(std::memory_order_acquire)) return TakeResult::Empty;
        // Every put happened before the close: one more look sees them all.
        return take_ready(out) ? TakeResult::Chunk : TakeResult::Closed;
    }

    void close_sender() {
        // The flag is set before the wake-up; otherwise the consumer could use up the wake-up, see
        // Empty and then wait with nothing left to rouse it.
        sender_closed_.store(true, std::memory_order_release);
        wake();
    }
    // Needs no wake-up, because the producer never waits and reads the flag at each put.
    void close_receiver() { receiver_closed_.store(true, std::memory_order_release); }
    int wait_handle() const { return event_fd_; }

private:
    bool take_ready(AudioChunk& out) {
        const std::uint64_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        const AudioChunk& slot = slots_[head % kAudioQueueCapacity];
        out.size = slot.size;
        std::memcpy(out.data.data(), slot.data.data(), slot.size);
        // Hands the slot back to the producer, so the copy must be complete by now.
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    void wake() {
        const std::uint64_t one = 1;
        // The counter only saturates after 2^64 - 1 wake-ups; a failed write
        // leaves it readable all the same.
        [[maybe_unused]] ssize_t written = ::write(event_fd_, &one, sizeof one);
    }

    // One read resets the counter however many wake-ups it holds. With none pending, the
    // non-blocking read fails with EAGAIN and the loop ends.
    void drain_wakeups() {
        std::uint64_t count = 0;
        while (::read(event_fd_, &count, sizeof count) < 0 && errno == EINTR) {
        }
    }

    std::array<AudioChunk, kAudioQueueCapacity> slots_{};
    alignas(64) std::atomic<std::uint64_t> head_{0};
    alignas(64) std::atomic<std::uint64_t> tail_{0};
    std::atomic<bool> sender_closed_{false};
    std::atomic<bool> receiver_closed_{false};
    const int event_fd_;
};

AudioSender::AudioSender(std::shared_ptr<AudioRing> ring) : ring_(std::move(ring)) {}

AudioSender& AudioSender::operator=(AudioSender&& other) noexcept {
    if (this != &other) {
        // Dropping the old ring without closing it would leave its receiver waiting for a close
        // that never comes.
        close();
        ring_ = std::move(other.ring_);
    }
    return *this;
}

AudioSender::~AudioSender() { close(); }

PutResult AudioSender::try_put(std::span<const std::uint8_t> bytes) {
    return ring_ ? ring_->put(bytes) : PutResult::Closed;
}

void AudioSender::close() {
    if (!ring_) return;
    ring_->close_sender();
    ring_.reset();
}

AudioReceiver::AudioReceiver(std::shared_ptr<AudioRing> ring) : ring_(std::move(ring)) {}

AudioReceiver& AudioReceiver::operator=(AudioReceiver&& other) noexcept {
    if (this != &other) {
        close();
        ring_ = std::move(other.ring_);
    }
    return *this;
}

AudioReceiver::~AudioReceiver() { close(); }

TakeResult AudioReceiver::try_take(AudioChunk& out) { return ring_ ? ring_->take(out) : TakeResult::Closed; }

int AudioReceiver::wait_handle() const { return ring_ ? ring_->wait_handle() : -1; }

bool AudioReceiver::wait(std::chrono::milliseconds timeout) const {
    // Returns at once so that the caller goes on to `try_take`, which answers Closed.
    if (!ring_) return true;
    pollfd fd{.fd = ring_->wait_handle(), .events = POLLIN, .revents = 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Rounded up so that 0.4 ms left polls for 1 ms instead of spinning at 0. The floor of 0
        // matters because a negative timeout makes poll wait forever.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = ::poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

void AudioReceiver::close() {
    if (!ring_) return;
    ring_->close_receiver();
    ring_.reset();
}

std::optional<AudioQueue> make_audio_queue() {
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto ring = std::make_shared<AudioRing>(fd);
    return AudioQueue{AudioSender(ring), AudioReceiver(ring)};
}

}  // namespace sormavine
