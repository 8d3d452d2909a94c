/*
 * Passes finish and cancel requests from the rest of the program to one running session. The slot
 * holds the session's handle, and a signal takes the slot's lock first and then the watch's lock
 * inside it, so code run under the watch's lock must not call back into the slot. The watch keeps
 * only the latest value, not a queue.
 */
#include "dictation/control.h"

namespace sormavine {

// Sending the same value twice still raises the version. Finish then Cancel before the receiver
// looks leaves Cancel with the version up by two.
bool ControlWatch::send(DictationControl value) {
    {
        std::lock_guard lock(mutex_);
        if (!receiver_open_) return false;
        value_ = value;
        ++version_;
        // Called under the lock, so once close_receiver has returned no waker is running or can
        // start.
        if (waker_) waker_();
    }
    changed_.notify_all();
    return true;
}

void ControlWatch::close_sender() {
    {
        std::lock_guard lock(mutex_);
        // A repeated close wakes nobody.
        if (!sender_open_) return;
        sender_open_ = false;
        if (waker_) waker_();
    }
    changed_.notify_all();
}

bool ControlWatch::sender_open() const {
    std::lock_guard lock(mutex_);
    return sender_open_;
}

DictationControl ControlWatch::current() const {
    std::lock_guard lock(mutex_);
    return value_;
}

std::uint64_t ControlWatch::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

void ControlWatch::set_waker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
}

void ControlWatch::close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_open_ = false;
    waker_ = nullptr;
}

bool ControlWatch::receiver_open() const {
    std::lock_guard lock(mutex_);
    return receiver_open_;
}

// Runs `step` under the slot's lock; a fault inside it marks the slot broken.
template <typename Step>
auto DictationSlot::locked(Step step) -> decltype(step()) {
    std::lock_guard lock(mutex_);
    try {
        return step();
    } catch (...) {
        broken_ = true;
        throw;
    }
}

ClaimResult DictationSlot::claim(DictationHandle handle) {
    return locked([&] {
        if (broken_) return ClaimResult::Broken;
        if (handle_) return ClaimResult::Active;
        handle_ = std::move(handle);
        return ClaimResult::Claimed;
    });
}

void DictationSlot::release(const Uuid& id) {
    locked([&] {
        // The id check keeps a late release by an earlier session from emptying the slot under its
        // successor.
        if (broken_ || !handle_ || !(handle_->id == id)) return;
        if (handle_->control) handle_->control->close_sender();
        handle_.reset();
    });
}

void DictationSlot::signal(bool cancel) {
    locked([&] {
        if (broken_ || !handle_ || !handle_->control) return;
        handle_->control->send(cancel ? DictationControl::Cancel : DictationControl::Finish);
    });
}

bool DictationSlot::occupied() const {
    std::lock_guard lock(mutex_);
    return handle_.has_value();
}

}  // namespace sormavine
