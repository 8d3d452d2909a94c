#include "dictation/control.h"

namespace sormavine {

bool ControlWatch::send(DictationControl value) {
    {
        std::lock_guard lock(mutex_);
        if (!receiver_open_) return false;
        value_ = value;
        ++version_;
    }
    changed_.notify_all();
    return true;
}

DictationControl ControlWatch::current() const {
    std::lock_guard lock(mutex_);
    return value_;
}

std::uint64_t ControlWatch::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

void ControlWatch::close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_open_ = false;
}

bool ControlWatch::receiver_open() const {
    std::lock_guard lock(mutex_);
    return receiver_open_;
}

void signal_dictation(DictationSlot& slot, bool cancel) {
    std::lock_guard lock(slot.mutex);
    if (!slot.handle || !slot.handle->control) return;
    slot.handle->control->send(cancel ? DictationControl::Cancel : DictationControl::Finish);
}

}  // namespace sormavine
