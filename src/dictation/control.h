#pragma once
// The running dictation's control: a single-value watch (0 nothing, 1 finish,
// 2 cancel) and the slot of the application state that holds the running
// session.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "util/uuid.h"

namespace sormavine {

enum class DictationControl : std::uint8_t { None = 0, Finish = 1, Cancel = 2 };

// Shared state of one control watch: the latest value, a change counter and a
// wake-up for the receiving session. Safe from any thread.
class ControlWatch {
public:
    // Sender side: stores the value and wakes the receiver. Returns false when
    // the receiver is gone (nothing changes then).
    bool send(DictationControl value);
    // Sender side released: the receiver learns that the channel is closed.
    void close_sender();
    bool sender_open() const;

    // Receiver side.
    DictationControl current() const;
    std::uint64_t version() const;
    // Waits until the version differs from `seen` or `timeout` passes; returns
    // the new version.
    template <typename Duration>
    std::uint64_t wait_changed(std::uint64_t seen, Duration timeout) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return version_ != seen || !sender_open_; });
        return version_;
    }
    // A session loop with an event loop of its own is woken through this
    // instead of waiting: called after every send and on the sender's close.
    // It runs under the watch's lock, so it must only post and return; an
    // empty function removes it.
    void set_waker(std::function<void()> waker);
    void close_receiver();
    bool receiver_open() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> waker_;
    DictationControl value_ = DictationControl::None;
    std::uint64_t version_ = 0;
    bool receiver_open_ = true;
    bool sender_open_ = true;
};

// A cancel, or a sender that went away (only when the application is
// leaving).
inline bool cancel_requested(const ControlWatch& control) {
    return !control.sender_open() || control.current() == DictationControl::Cancel;
}

struct DictationHandle {
    Uuid id;
    std::shared_ptr<ControlWatch> control;
};

enum class ClaimResult : std::uint8_t { Claimed, Active, Broken };

// At most one session runs in the process. The lock is held only for one
// check-and-set, one compare-and-clear or one signal. A fault inside one of
// them breaks the slot for good: it then refuses every claim and keeps what
// it held, rather than leave a half-changed slot behind a live lock.
class DictationSlot {
public:
    // Puts the handle into an empty slot.
    ClaimResult claim(DictationHandle handle);
    // Empties the slot when it still holds session `id`, releasing its sender.
    void release(const Uuid& id);
    // Asks the running session (if any) to finish or to cancel; never waits.
    void signal(bool cancel);
    // Whether a session holds the slot.
    bool occupied() const;

private:
    template <typename Step>
    auto locked(Step step) -> decltype(step());

    mutable std::mutex mutex_;
    bool broken_ = false;
    std::optional<DictationHandle> handle_;
};

// The one way the rest of the program reaches a running session: finish
// (`cancel` false) or close at once (`cancel` true). Never fails, never waits.
inline void signal_dictation(DictationSlot& slot, bool cancel) { slot.signal(cancel); }

}  // namespace sormavine
