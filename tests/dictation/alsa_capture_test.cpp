// Capture through ALSA. The test session (scripts/test-session.sh) runs a
// PulseAudio server whose default source is the monitor of a null sink named
// in SORMAVINE_TEST_PULSE_SINK, so ALSA's "default" records, at the pace of
// a real device, whatever the tests play into that sink.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dictation/alsa_backend.h"
#include "dictation/audio_capture.h"

extern char** environ;

namespace sormavine {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A child process, stopped by its pid when the test is done with it.
class Child {
public:
    // `hidden`: a variable of this process's environment the child does
    // not get.
    explicit Child(std::vector<std::string> argv, std::string_view hidden = {}) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) {
            if (hidden.empty() || !std::string_view(*e).starts_with(std::string(hidden) + "=")) env.push_back(*e);
        }
        env.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), env.data()) != 0) pid_ = -1;
    }
    ~Child() { stop(); }
    bool running() const { return pid_ > 0; }
    // The exit status, waiting for the end.
    int wait() {
        int status = -1;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
        return status;
    }
    void stop() { signal_and_wait(SIGTERM); }
    void kill_now() { signal_and_wait(SIGKILL); }

private:
    void signal_and_wait(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        wait();
    }

    pid_t pid_ = -1;
};

// A folder of this test's own, removed however the test ends.
struct TempDir {
    explicit TempDir(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

bool in_test_session() { return std::getenv("SORMAVINE_IN_TEST_SESSION") != nullptr; }

// The sound server of the test session, or why there is none.
std::string pulse_sink() {
    const char* sink = std::getenv("SORMAVINE_TEST_PULSE_SINK");
    return sink ? sink : "";
}

#define REQUIRE_PULSE()                                                                       \
    do {                                                                                      \
        if (pulse_sink().empty()) {                                                           \
            if (in_test_session()) FAIL() << "the test session started no PulseAudio server"; \
            GTEST_SKIP() << "needs the PulseAudio server of scripts/test-session.sh";         \
        }                                                                                     \
    } while (0)

TEST(AlsaCapture, NoSoundCardIsASetupFailure) {
    for (const char* name : {"hw:99", "sormavine_no_such_device"}) {
        auto q = make_audio_queue();
        ASSERT_TRUE(q);
        auto flags = std::make_shared<CaptureFlags>();
        auto backend = make_alsa_backend(name);
        EXPECT_TRUE(capture_audio(*backend, std::move(q->sender), flags)) << name;
        EXPECT_TRUE(flags->capture_failed.load()) << name;
        AudioChunk chunk;
        EXPECT_EQ(q->receiver.try_take(chunk), TakeResult::Closed) << name;
    }
}

TEST(AlsaCapture, DefaultDeviceOffersSigned16BitStereoAt48kHz) {
    REQUIRE_PULSE();
    auto device = make_alsa_backend()->default_input_device();
    ASSERT_TRUE(device);
    const auto config = device->default_input_config();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->format, SampleFormat::S16);
    EXPECT_EQ(config->channels, 2u);
    EXPECT_EQ(config->sample_rate, 48'000u);
}

TEST(AlsaCapture, RecordsSpeechPlayedIntoTheDefaultSource) {
    REQUIRE_PULSE();
    const TempDir temp("sormavine-speech");
    const auto& dir = temp.path;
    const std::string wav = (dir / "speech.wav").string();
    Child speak({"espeak-ng", "-v", "pt-br", "-s", "150", "-w", wav,
                 "Fígado de dimensões normais, contornos regulares e ecotextura "
                 "homogênea."});
    ASSERT_TRUE(speak.running());
    ASSERT_EQ(speak.wait(), 0);

    // The speech plays first, at a short latency. A null sink that had no
    // client renders in blocks of up to 2 s, so the first period may come
    // late; from then on the monitor delivers at the device's pace.
    Child play({"paplay", "--latency-msec=50", "--device=" + pulse_sink(), wav});
    ASSERT_TRUE(play.running());
    std::this_thread::sleep_for(300ms);

    auto q = make_audio_queue();
    ASSERT_TRUE(q);
    auto flags = std::make_shared<CaptureFlags>();
    const auto started = Clock::now();
    ASSERT_TRUE(start_capture_thread(make_alsa_backend(), std::move(q->sender), flags));

    std::vector<std::size_t> pieces;
    std::size_t bytes = 0;
    int loudest = 0;
    std::optional<Clock::time_point> first, last, stopped;
    AudioChunk chunk;
    for (;;) {
        if (!stopped && Clock::now() >= started + 3500ms) {
            stopped = Clock::now();
            flags->stop_requested = true;
        }
        const TakeResult r = q->receiver.try_take(chunk);
        if (r == TakeResult::Closed) break;
        if (r == TakeResult::Empty) {
            ASSERT_TRUE(q->receiver.wait(stopped ? 5s : 50ms) || !stopped) << "capture did not end";
            continue;
        }
        last = Clock::now();
        if (!first) first = last;
        pieces.push_back(chunk.size);
        bytes += chunk.size;
        for (std::size_t i = 0; i + 1 < chunk.size; i += 2) {
            const auto sample = static_cast<std::int16_t>(chunk.data[i] | chunk.data[i + 1] << 8);
            loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
        }
    }
    ASSERT_TRUE(first && last);
    auto secs = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const double capturing = secs(*stopped - started);
    const double delivering = secs(*last - *first);

    EXPECT_FALSE(flags->capture_failed.load());
    // 24,000 samples of 2 bytes per second: never more than the time spent
    // capturing allows, and paced like a real device from the first period
    // on (each period is one piece of 100 ms).
    EXPECT_LE(bytes, (capturing + 0.1) * 48'000) << capturing << " s";
    EXPECT_NEAR(static_cast<double>(bytes - 4'800) / 48'000, delivering, 0.25);
    EXPECT_GE(bytes, 48'000u) << "less than a second of audio in " << capturing << " s";
    for (std::size_t size : pieces) EXPECT_EQ(size, 4'800u);
    EXPECT_GT(loudest, 2'000) << "the capture is silent";
}

// A sound server of this test alone, so that it can vanish mid-capture.
TEST(AlsaCapture, ADeviceThatVanishesIsAStreamError) {
    REQUIRE_PULSE();
    const TempDir temp("sormavine-vanish");
    const auto& dir = temp.path;
    const std::string socket = (dir / "native").string();
    {
        std::ofstream script(dir / "default.pa");
        script << "load-module module-native-protocol-unix socket=" << socket << "\n"
               << "load-module module-null-sink sink_name=vanishing rate=48000 "
                  "channels=2\n"
               << "set-default-source vanishing.monitor\n";
    }
    Child server({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=no",
                  "--disable-shm=yes", "--log-target=stderr", "--log-level=0", "-F", (dir / "default.pa").string()},
                 // The session's own server holds the bus name.
                 "DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(server.running());
    const auto deadline = Clock::now() + 10s;
    while (!std::filesystem::exists(socket) && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(std::filesystem::exists(socket));
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);

    auto q = make_audio_queue();
    ASSERT_TRUE(q);
    auto flags = std::make_shared<CaptureFlags>();
    ASSERT_TRUE(start_capture_thread(make_alsa_backend(), std::move(q->sender), flags));
    std::this_thread::sleep_for(500ms);
    ASSERT_FALSE(flags->capture_failed.load());
    server.kill_now();

    AudioChunk chunk;
    for (;;) {
        const TakeResult r = q->receiver.try_take(chunk);
        if (r == TakeResult::Closed) break;
        if (r == TakeResult::Empty) {
            ASSERT_TRUE(q->receiver.wait(10s)) << "capture did not end";
        }
    }
    EXPECT_TRUE(flags->capture_failed.load());
}

TEST(AlsaCapture, AStalledReaderIsNotAStreamError) {
    REQUIRE_PULSE();
    auto device = make_alsa_backend()->default_input_device();
    ASSERT_TRUE(device);
    const auto config = device->default_input_config();
    ASSERT_TRUE(config);
    std::atomic<int> buffers{0};
    std::atomic<int> errors{0};
    auto stream = device->build_input_stream(
        *config,
        [&](InputSamples) {
            // The third buffer holds the reader for longer than the device's
            // buffer lasts: the overrun is recovered and capture goes on.
            if (++buffers == 3) std::this_thread::sleep_for(1200ms);
        },
        [&] { ++errors; });
    ASSERT_TRUE(stream);
    stream->start();
    const auto deadline = Clock::now() + 10s;
    while (buffers < 10 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    stream.reset();
    EXPECT_GE(buffers.load(), 10);
    EXPECT_EQ(errors.load(), 0);
}

}  // namespace
}  // namespace sormavine
