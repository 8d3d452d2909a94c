/*
 * Runs capture_audio and start_capture_thread against a scripted fake device and a real audio
 * queue. A Script is copied from backend to device to stream, and the stream's feeder thread plays
 * it into the callbacks it was given. The converted pieces come out of the queue's receiver, while
 * failure and stop requests travel through the shared CaptureFlags. Each fake reports into a
 * Record held by reference, so the Record must outlive the backend, the device and the stream.
 * Counters are read once capture has returned, its thread was joined or its backend is gone.
 */
#include "dictation/audio_capture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sormavine {
namespace {

using namespace std::chrono_literals;

// What the fake device does once its stream runs.
struct Script {
    // An empty optional stands for a device that reports no configuration. The default is one that
    // the conversion accepts.
    std::optional<StreamConfig> config =
        StreamConfig{.channels = 2, .sample_rate = 48'000, .format = SampleFormat::S16};
    bool has_device = true;
    bool build_fails = false;
    std::size_t buffers = 0;   // 100 ms buffers of 48 kHz stereo S16, delivered at once
    bool error_after = false;  // the stream fails after its buffers
};

// Counters the test reads after the capture ended.
struct Record {
    // Atomic because builds and releases may happen on a capture thread while the assertions run
    // on the test's thread.
    std::atomic<int> streams_built{0};
    std::atomic<int> streams_released{0};
    std::atomic<int> callbacks_after_release{0};
    std::atomic<bool> queue_open_after_failed_build{false};
};

// Plays the script on its own thread, as a real audio callback would run apart from the code that
// started the stream. Destroying the stream is what releases it.
class FakeStream final : public AudioStream {
public:
    FakeStream(const Script& script, Record& record, DataCallback on_data, ErrorCallback on_error)
        : script_(script), record_(record), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}

    // Joins the feeder before counting, so a streams_released of 1 also means that no callback is
    // still running and none can follow.
    ~FakeStream() override {
        {
            // The flag changes under the mutex. Otherwise the feeder could test it, find it false,
            // and go to sleep just after the notification had passed, and the join would hang.
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
        // A stream that was built but never started has no feeder, and joining such a thread
        // object would throw.
        if (feeder_.joinable()) feeder_.join();
        ++record_.streams_released;
    }

    void start() override {
        feeder_ = std::thread([this] {
            // 100 ms at 48 kHz is 4,800 frames, so 9,600 stereo values. Converted to 24 kHz mono
            // this is 2,400 samples of 2 bytes, exactly one 4,800-byte piece, which lets the tests
            // count buffers and pieces alike.
            const std::vector<std::int16_t> buffer(4'800 * 2, 1000);
            for (std::size_t i = 0; i < script_.buffers; ++i) on_data_(std::span<const std::int16_t>(buffer));
            if (script_.error_after) on_error_();
            // Then the device blocks, delivering nothing, until released.
            std::unique_lock lock(mutex_);
            // The predicate covers a release that came before this wait as well as spurious
            // wake-ups.
            wake_.wait(lock, [&] { return released_; });
        });
    }

private:
    Script script_;
    Record& record_;
    DataCallback on_data_;
    ErrorCallback on_error_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    std::thread feeder_;
};

// Hands its own copy of the script to the stream it builds, so the stream does not depend on the
// device staying alive.
class FakeDevice final : public AudioDevice {
public:
    FakeDevice(const Script& script, Record& record, AudioReceiver* receiver)
        : script_(script), record_(record), receiver_(receiver) {}

    std::optional<StreamConfig> default_input_config() override { return script_.config; }

    std::unique_ptr<AudioStream> build_input_stream(const StreamConfig&, DataCallback on_data,
                                                    ErrorCallback on_error) override {
        if (script_.build_fails) {
            // The callbacks die with the failed build; the queue must outlive
            // them until the flag is set.
            on_data = nullptr;
            on_error = nullptr;
            AudioChunk chunk;
            // Empty counts as open here, only Closed does not. Without a receiver the result is
            // false, so a test that checks this flag has to pass one to the backend.
            record_.queue_open_after_failed_build = receiver_ && receiver_->try_take(chunk) != TakeResult::Closed;
            return nullptr;
        }
        // Counted past the failure branch, so a refused build leaves the counter at 0.
        ++record_.streams_built;
        return std::make_unique<FakeStream>(script_, record_, std::move(on_data), std::move(on_error));
    }

private:
    Script script_;
    Record& record_;
    // Not owned, and null unless a test wants the queue inspected during a failed build. That test
    // runs the capture on its own thread, so the receiver is never used from two threads at once.
    AudioReceiver* receiver_;
};

class FakeBackend final : public AudioBackend {
public:
    FakeBackend(Script script, Record& record, AudioReceiver* receiver = nullptr)
        : script_(std::move(script)), record_(record), receiver_(receiver) {}

    std::unique_ptr<AudioDevice> default_input_device() override {
        // A null device is how the backend reports that there is no input device.
        if (!script_.has_device) return nullptr;
        return std::make_unique<FakeDevice>(script_, record_, receiver_);
    }

private:
    Script script_;
    Record& record_;
    AudioReceiver* receiver_;
};

// Takes pieces until the queue closes and returns how many there were, with their byte sizes in
// order if asked for.
std::size_t drain(AudioReceiver& receiver, std::vector<std::size_t>* sizes = nullptr) {
    std::size_t pieces = 0;
    AudioChunk chunk;
    for (;;) {
        const TakeResult r = receiver.try_take(chunk);
        if (r == TakeResult::Closed) return pieces;
        if (r == TakeResult::Empty) {
            // Five seconds without a wake-up end the loop, so a queue that is never closed yields
            // a count instead of hanging the test run.
            if (!receiver.wait(5s)) return pieces;
            continue;
        }
        ++pieces;
        if (sizes) sizes->push_back(chunk.size);
    }
}

// Each case spoils one thing and leaves the rest of the script at its defaults, so a failure
// points at that one condition.
TEST(AudioCapture, RefusesADeviceItCannotUseAndFailsBeforeClosingTheQueue) {
    struct Case {
        std::string name;
        Script script;
    };
    auto with_config = [](std::optional<StreamConfig> config) {
        Script s;
        s.config = config;
        return s;
    };
    const Case cases[] = {
        {"no input device", Script{.has_device = false}},
        {"no readable configuration", with_config(std::nullopt)},
        {"32-bit integer samples", with_config(StreamConfig{2, 48'000, SampleFormat::S32})},
        {"64-bit float samples", with_config(StreamConfig{1, 48'000, SampleFormat::F64})},
        {"zero channels", with_config(StreamConfig{0, 48'000, SampleFormat::S16})},
        {"a sample rate of 0", with_config(StreamConfig{2, 0, SampleFormat::F32})},
        {"a stream that cannot be built", Script{.build_fails = true}},
    };
    for (const Case& c : cases) {
        auto q = make_audio_queue();
        ASSERT_TRUE(q);
        Record record;
        FakeBackend backend(c.script, record, &q->receiver);
        auto flags = std::make_shared<CaptureFlags>();
        // True means that the set-up failed. The call runs on this thread, so the flag and the
        // counters are final when it returns.
        EXPECT_TRUE(capture_audio(backend, std::move(q->sender), flags)) << c.name;
        EXPECT_TRUE(flags->capture_failed.load()) << c.name;
        EXPECT_EQ(record.streams_built.load(), 0) << c.name;
        EXPECT_EQ(drain(q->receiver), 0u) << c.name;
        if (c.script.build_fails) {
            EXPECT_TRUE(record.queue_open_after_failed_build.load()) << c.name;
        }
    }
}

// The flag has to be set before the sender closes. In the opposite order a reader could see Closed
// while the flag is still false and take the failure for a normal end. Fifty rounds give the two
// threads many chances to meet in that gap.
TEST(AudioCapture, SeesTheFailureFlagWhenTheQueueCloses) {
    // As the session loop does: the flag is read only once Closed is seen.
    Record record;
    for (int round = 0; round < 50; ++round) {
        auto q = make_audio_queue();
        ASSERT_TRUE(q);
        auto flags = std::make_shared<CaptureFlags>();
        auto backend = std::make_shared<FakeBackend>(Script{.has_device = false}, record);
        ASSERT_TRUE(start_capture_thread(backend, std::move(q->sender), flags));
        // The thread is not joined, so seeing Closed is all that orders the flag's write before
        // the read below.
        drain(q->receiver);
        EXPECT_TRUE(flags->capture_failed.load());
    }
}

TEST(AudioCapture, RunsUntilStopAndClosesTheQueueAfterTheLastPiece) {
    auto q = make_audio_queue();
    ASSERT_TRUE(q);
    Record record;
    FakeBackend backend(Script{.buffers = 12}, record);
    auto flags = std::make_shared<CaptureFlags>();
    std::promise<bool> result;
    // The lambda owns the sender and is mutable so that it can pass it on. The queue's sending end
    // then lives only inside the capture.
    std::thread capture([&, sender = std::move(q->sender)]() mutable {
        result.set_value(capture_audio(backend, std::move(sender), flags));
    });

    // Twelve buffers of 100 ms at 48 kHz: twelve pieces of 4,800 bytes. The
    // device then blocks; the stop is seen within the 20 ms check.
    AudioChunk chunk;
    std::size_t taken = 0;
    while (taken < 12) {
        const TakeResult r = q->receiver.try_take(chunk);
        ASSERT_NE(r, TakeResult::Closed);
        if (r == TakeResult::Empty) {
            ASSERT_TRUE(q->receiver.wait(5s));
            continue;
        }
        // One full piece per buffer shows that nothing was merged, split or held back between
        // buffers.
        EXPECT_EQ(chunk.size, 4'800u);
        ++taken;
    }
    const auto stop_at = std::chrono::steady_clock::now();
    flags->stop_requested = true;
    auto ended = result.get_future();
    ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
    // One second is far above the 20 ms check, which leaves room for a loaded machine but still
    // catches a capture that waits for the blocked device.
    EXPECT_LT(std::chrono::steady_clock::now() - stop_at, 1s);
    // False means that the capture ran and was stopped.
    EXPECT_FALSE(ended.get());
    capture.join();

    // Closed and not Empty: the sender has gone with the capture, and the twelve pieces taken
    // above were all there was.
    EXPECT_EQ(q->receiver.try_take(chunk), TakeResult::Closed);
    EXPECT_FALSE(flags->capture_failed.load());
    EXPECT_EQ(record.streams_built.load(), 1);
    EXPECT_EQ(record.streams_released.load(), 1);
}

// Nobody requests a stop here, so the call can return only because of the stream's error. Nothing
// reads the queue meanwhile, which works because three pieces are well below its capacity.
TEST(AudioCapture, AStreamErrorEndsCaptureWithTheFlagSet) {
    auto q = make_audio_queue();
    ASSERT_TRUE(q);
    Record record;
    FakeBackend backend(Script{.buffers = 3, .error_after = true}, record);
    auto flags = std::make_shared<CaptureFlags>();
    // Ran and stopped: not a setup failure, but the flag tells the session.
    EXPECT_FALSE(capture_audio(backend, std::move(q->sender), flags));
    EXPECT_TRUE(flags->capture_failed.load());
    EXPECT_EQ(record.streams_released.load(), 1);
    // What was converted before the error is still there, then the close.
    EXPECT_EQ(drain(q->receiver), 3u);
}

TEST(AudioCapture, AStopBeforeTheStreamRunsReleasesItAtOnce) {
    auto q = make_audio_queue();
    ASSERT_TRUE(q);
    Record record;
    FakeBackend backend(Script{}, record);
    auto flags = std::make_shared<CaptureFlags>();
    // Set before the call, so the very first check of the flag already ends the run.
    flags->stop_requested = true;
    EXPECT_FALSE(capture_audio(backend, std::move(q->sender), flags));
    // The stream is built even though the stop came first, and it must then be released exactly
    // once.
    EXPECT_EQ(record.streams_built.load(), 1);
    EXPECT_EQ(record.streams_released.load(), 1);
    EXPECT_FALSE(flags->capture_failed.load());
    EXPECT_EQ(drain(q->receiver), 0u);
}

// The device blocks while it is being opened; the session ends meanwhile and
// drops its queue end and flags. The capture thread still owns what it uses
// and ends cleanly once the device answers.
class BlockingBackend final : public AudioBackend {
public:
    BlockingBackend(std::shared_future<void> unblock, std::promise<void> gone, Record& record)
        : unblock_(std::move(unblock)), gone_(std::move(gone)), record_(record) {}
    // Runs when the last owner lets go of the backend. The test gives its own pointer away, so
    // this signals that the capture thread has finished with it.
    ~BlockingBackend() override { gone_.set_value(); }

    std::unique_ptr<AudioDevice> default_input_device() override {
        // Holds the capture thread inside the opening of the device until the test fulfils the
        // promise.
        unblock_.wait();
        return std::make_unique<FakeDevice>(Script{.buffers = 2}, record_, nullptr);
    }

private:
    std::shared_future<void> unblock_;
    std::promise<void> gone_;
    Record& record_;
};

TEST(AudioCapture, ASessionMayEndWhileTheDeviceBlocks) {
    Record record;
    std::promise<void> unblock;
    std::promise<void> gone;
    // The future has to be taken now, because the promise is moved into the backend below.
    auto thread_done = gone.get_future();
    {
        auto q = make_audio_queue();
        ASSERT_TRUE(q);
        auto flags = std::make_shared<CaptureFlags>();
        auto backend = std::make_shared<BlockingBackend>(unblock.get_future().share(), std::move(gone), record);
        // The backend pointer is moved, which leaves the capture side as its only owner. The flags
        // are shared, so this scope can drop its own reference.
        ASSERT_TRUE(start_capture_thread(std::move(backend), std::move(q->sender), flags));
        // Gives the thread time to reach the blocked call. If it gets there later the result is
        // the same, since the device answers only after the scope has ended.
        std::this_thread::sleep_for(30ms);
        flags->stop_requested = true;
        // The session's end: its receiver and flags go away here.
    }
    unblock.set_value();
    ASSERT_EQ(thread_done.wait_for(5s), std::future_status::ready);
    // The stop was requested long before the device answered, yet one stream is built and
    // released, as with a stop set before the start.
    EXPECT_EQ(record.streams_built.load(), 1);
    EXPECT_EQ(record.streams_released.load(), 1);
}

}  // namespace
}  // namespace sormavine
