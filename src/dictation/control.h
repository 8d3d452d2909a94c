#pragma once
// The running dictation's control: a single-value watch (0 nothing, 1 finish,
// 2 cancel) and the slot of AppState that holds the running session.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "util/uuid.h"

namespace sormavine {

enum class DictationControl : std::uint8_t { None = 0, Finish = 1, Cancel = 2 };

// Shared state of one control watch: the latest value, a change counter and a
// wake-up for the receiving session.
class ControlWatch {
public:
    // Sender side: stores the value and wakes the receiver. Returns false when
    // the receiver is gone.
    bool send(DictationControl value);

    // Receiver side.
    DictationControl current() const;
    std::uint64_t version() const;
    // Waits until the version differs from `seen` or `timeout` passes; returns
    // the new version.
    template <typename Duration>
    std::uint64_t wait_changed(std::uint64_t seen, Duration timeout) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return version_ != seen; });
        return version_;
    }
    void close_receiver();
    bool receiver_open() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    DictationControl value_ = DictationControl::None;
    std::uint64_t version_ = 0;
    bool receiver_open_ = true;
};

struct DictationHandle {
    Uuid id;
    std::shared_ptr<ControlWatch> control;
};

struct DictationSlot {
    std::mutex mutex;
    std::optional<DictationHandle> handle;
};

// Asks the running session (if any) to finish or to cancel; never waits.
void signal_dictation(DictationSlot& slot, bool cancel);

}  // namespace sormavine
