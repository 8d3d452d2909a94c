#pragma once
// Dictation sessions against the fake service's WebSocket: the page's channel
// as the session writes it, a fake microphone, and a fixture that runs
// start_dictation with short time limits.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "api/dictation/dictation_connection.h"
#include "commands/command_harness.h"
#include "commands/dictation_commands.h"
#include "fake_service/fake_websocket.h"

namespace sormavine::test {

using namespace std::chrono_literals;

// The page's channel as the session writes it.
class RecordingChannel final : public EventChannel {
public:
    bool send(const Json& message) override {
        std::lock_guard lock(mutex);
        if (throws) throw std::runtime_error("the page's channel failed");
        if (ended || refuse) return false;
        messages.push_back(dump_json(message));
        changed.notify_all();
        return true;
    }
    void end() override {
        std::lock_guard lock(mutex);
        ended = true;
    }
    // While `stalled`, the page reads nothing: every message sent waits.
    bool wait_room(std::function<void()> wake) override {
        std::lock_guard lock(mutex);
        kept_wake = nullptr;
        if (!wake || !stalled || messages.size() < kBacklog) return true;
        kept_wake = std::move(wake);
        return false;
    }
    void resume() {
        std::lock_guard lock(mutex);
        stalled = false;
        if (kept_wake) std::exchange(kept_wake, nullptr)();
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return messages;
    }
    bool wait_for(std::size_t n, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return messages.size() >= n; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> messages;
    bool ended = false;
    bool refuse = false;
    // A fault of the channel itself, which escapes the session.
    bool throws = false;
    static constexpr std::size_t kBacklog = 16;
    bool stalled = false;
    std::function<void()> kept_wake;
};

// A microphone that delivers 10 ms of 24 kHz mono S16 every 10 ms until its
// stream is released (the session queues each delivery as its own chunk, so
// 30 deliveries fill the queue); or none at all.
class FakeMicrophone final : public AudioBackend {
public:
    explicit FakeMicrophone(bool present = true) : present_(present) {}

    // 100 ms of audio (one whole chunk) every 200 ms: a session whose write is
    // stuck takes 6 s to fill its queue, so a test can look at the stuck
    // session at leisure, however late its threads run.
    static std::shared_ptr<FakeMicrophone> slow() {
        auto microphone = std::make_shared<FakeMicrophone>();
        microphone->samples_ = 2400;
        microphone->period_ = 200ms;
        return microphone;
    }

    std::unique_ptr<AudioDevice> default_input_device() override {
        if (!present_) return nullptr;
        return std::make_unique<Device>(*this);
    }

    std::atomic<int> streams_open{0};
    std::atomic<int> streams_built{0};
    // The stream reports an error as it is stopped, as a device pulled out
    // at that moment would.
    std::atomic<bool> fail_on_stop{false};
    // While set, the stream delivers nothing (a silent device), so a stuck
    // session's queue does not fill.
    std::atomic<bool> paused{false};
    // Deliveries so far, over every stream.
    std::atomic<std::uint64_t> delivered{0};

private:
    class Stream final : public AudioStream {
    public:
        Stream(FakeMicrophone& owner, DataCallback on_data, ErrorCallback on_error)
            : owner_(owner), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {
            ++owner_.streams_open;
            ++owner_.streams_built;
        }
        ~Stream() override {
            running_ = false;
            if (thread_.joinable()) thread_.join();
            if (owner_.fail_on_stop) on_error_();
            --owner_.streams_open;
        }
        void start() override {
            running_ = true;
            thread_ = std::thread([this] {
                std::vector<std::int16_t> samples(owner_.samples_);
                for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 7);
                while (running_) {
                    if (!owner_.paused) {
                        on_data_(std::span<const std::int16_t>(samples));
                        ++owner_.delivered;
                    }
                    std::this_thread::sleep_for(owner_.period_);
                }
            });
        }

    private:
        FakeMicrophone& owner_;
        DataCallback on_data_;
        ErrorCallback on_error_;
        std::atomic<bool> running_{false};
        std::thread thread_;
    };

    class Device final : public AudioDevice {
    public:
        explicit Device(FakeMicrophone& owner) : owner_(owner) {}
        std::optional<StreamConfig> default_input_config() override {
            return StreamConfig{.channels = 1, .sample_rate = 24'000, .format = SampleFormat::S16};
        }
        std::unique_ptr<AudioStream> build_input_stream(const StreamConfig&, DataCallback on_data,
                                                        ErrorCallback on_error) override {
            return std::make_unique<Stream>(owner_, std::move(on_data), std::move(on_error));
        }

    private:
        FakeMicrophone& owner_;
    };

    bool present_;
    std::size_t samples_ = 240;
    std::chrono::milliseconds period_ = 10ms;
};

inline DictationTimings short_timings() {
    return DictationTimings{
        .connect = 2s, .ready = 600ms, .recording = 5s, .done_wait = 400ms, .done_wait_with_builder = 1500ms};
}

inline const std::string kFailed =
    R"({"code":"dictation_failed","message":"O ditado foi interrompido. O texto confirmado foi preservado. Toque no microfone para retomar."})";
inline const std::string kMicrophoneUnavailable =
    R"({"code":"microphone_unavailable","message":"Não foi possível capturar o áudio. Confira a permissão e o microfone selecionado no sistema."})";

class Dictation : public CommandHarness {
public:
    void SetUp() override {
        CommandHarness::SetUp();
        microphone = std::make_shared<FakeMicrophone>();
        state->dictation_settings = DictationSettings{microphone, short_timings()};
        service.reply("GET", "me", FakeReply::json(200, {{"id", "u1"}}));
    }

    // The fake's connection threads write into this fixture's members, which
    // go before the harness's service would join them.
    void TearDown() override { service.stop(); }

    // start_dictation on a task of its own, as the dispatcher runs it: the
    // call carries the main page's count as it is now (or `page`).
    std::future<CommandOutcome> start(std::optional<Json> builder = std::nullopt, std::string window = "main",
                                      std::optional<std::uint64_t> page = std::nullopt) {
        std::uint64_t stamped = page.value_or(state->main_page.load());
        return std::async(std::launch::async, [this, builder = std::move(builder), window, stamped] {
            return commands::start_dictation(*state, channel, builder, window, stamped);
        });
    }

    // The reply as the page reads it.
    static std::string reply_text(const CommandOutcome& outcome) { return reply_from_outcome(outcome).json_text; }

    // Serves the dictation socket with `script` and keeps the peer's frames;
    // with `reads` false the fake reads nothing from the start
    // (FakeWebSocket::stop_reading).
    void serve(std::function<void(FakeWebSocket&)> script, bool reads = true) {
        service.websocket(
            "me/dictation",
            [this, script = std::move(script)](FakeWebSocket& ws) {
                script(ws);
                std::lock_guard lock(frames_mutex);
                frames = ws.frames();
                upgrade = ws.upgrade();
                served = true;
            },
            reads);
    }

    std::vector<WsFrame> peer_frames() {
        // The script ends soon after the client went away.
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard lock(frames_mutex);
                if (served) return frames;
            }
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "the fake's script did not end";
        return {};
    }

    std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
    std::shared_ptr<FakeMicrophone> microphone;
    std::mutex frames_mutex;
    std::vector<WsFrame> frames;
    RecordedRequest upgrade;
    bool served = false;
};

}  // namespace sormavine::test
