// Conversion speed of the dictation audio: 48 kHz stereo signed 16-bit
// buffers of 100 ms, converted to 24 kHz mono and put into the chunk queue
// (drained on the same thread), timed on one core as a multiple of real time.
// Goal: at least 500 times real time.
//   bench_audio_conversion [SECONDS_OF_AUDIO]   (default 600)
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "dictation/audio_conversion.h"

namespace {

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace sormavine;
    constexpr std::uint32_t kRate = 48'000;
    constexpr std::size_t kFrames = kRate / 10;
    constexpr double kGoal = 500.0;
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;

    // One second of a voice-like signal (two partials and noise), replayed.
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 600.0);
    std::vector<std::vector<std::int16_t>> buffers(10, std::vector<std::int16_t>(kFrames * 2));
    for (std::size_t b = 0; b < buffers.size(); ++b) {
        for (std::size_t f = 0; f < kFrames; ++f) {
            const double t = static_cast<double>(b * kFrames + f) / kRate;
            const double v = 9000 * std::sin(2 * M_PI * 180 * t) + 4000 * std::sin(2 * M_PI * 1230 * t) + noise(random);
            buffers[b][2 * f] = static_cast<std::int16_t>(std::lround(v));
            buffers[b][2 * f + 1] = static_cast<std::int16_t>(std::lround(v * 0.8));
        }
    }

    auto queue = make_audio_queue();
    if (!queue) return 1;
    auto flags = std::make_shared<CaptureFlags>();
    AudioConverter converter(2, kRate, std::move(queue->sender), flags);
    AudioChunk chunk;
    std::size_t bytes = 0;
    const double start = thread_cpu_seconds();
    for (int s = 0; s < seconds; ++s) {
        for (const auto& buffer : buffers) {
            converter.on_input_data(std::span<const std::int16_t>(buffer));
            while (queue->receiver.try_take(chunk) == TakeResult::Chunk) bytes += chunk.size;
        }
    }
    const double cpu = thread_cpu_seconds() - start;
    if (flags->capture_failed.load() || bytes != static_cast<std::size_t>(seconds) * 48'000) {
        std::fprintf(stderr, "unexpected output: %zu bytes\n", bytes);
        return 1;
    }
    const double multiple = seconds / cpu;
    std::printf(
        "48 kHz stereo S16 -> 24 kHz mono: %d s of audio in %.3f s of "
        "CPU: %.0fx real time (goal %.0fx)\n",
        seconds, cpu, multiple, kGoal);
    return multiple >= kGoal ? 0 : 2;
}
