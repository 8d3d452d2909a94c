#include "dictation/control.h"

namespace sormavine {

bool ControlWatch::send(DictationControl value) {
    {
        std::lock_guard lock(mutex_);
        if (!receiver_open_) return false;
        value_ = value;
        ++version_;
        if (waker_) waker_();
    }
    changed_.notify_all();
    return true;
}

void ControlWatch::close_sender() {
    {
        std::lock_guard lock(mutex_);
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

namespace {

// Runs `step` under the slot's lock; a fault inside it marks the lock broken
// for good instead of leaving the slot half-changed behind a live lock.
template <typename Step>
auto with_slot(DictationSlot& slot, Step step) -> decltype(step()) {
    std::lock_guard lock(slot.mutex);
    try {
        return step();
    } catch (...) {
        slot.broken = true;
        throw;
    }
}

}  // namespace

ClaimResult claim_dictation(DictationSlot& slot, DictationHandle handle) {
    return with_slot(slot, [&] {
        if (slot.broken) return ClaimResult::Broken;
        if (slot.handle) return ClaimResult::Active;
        slot.handle = std::move(handle);
        return ClaimResult::Claimed;
    });
}

void release_dictation(DictationSlot& slot, const Uuid& id) {
    with_slot(slot, [&] {
        if (slot.broken || !slot.handle || !(slot.handle->id == id)) return;
        if (slot.handle->control) slot.handle->control->close_sender();
        slot.handle.reset();
    });
}

void signal_dictation(DictationSlot& slot, bool cancel) {
    with_slot(slot, [&] {
        if (slot.broken || !slot.handle || !slot.handle->control) return;
        slot.handle->control->send(cancel ? DictationControl::Cancel : DictationControl::Finish);
    });
}

}  // namespace sormavine
