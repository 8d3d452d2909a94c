#pragma once
// Microphone buffers to the service's audio: 24 kHz, mono, signed 16-bit
// little-endian, in pieces of at most 4,800 bytes. The arithmetic is exact
// and fixed (float32 frame means, an area-averaging resampler counting whole
// time units into a double accumulator, rounding half away from zero), so
// every build produces the same bytes for the same input.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>

#include "dictation/audio_backend.h"
#include "dictation/audio_queue.h"
#include "dictation/capture_flags.h"

// Non-finite frame means must still be recognised and float sums must not be
// reassociated: the output would depend on the optimiser.
#if defined(__FAST_MATH__)
#error "the audio conversion needs IEEE arithmetic; build it without -ffast-math or -Ofast"
#endif

namespace sormavine {

inline constexpr std::uint32_t kOutputSampleRate = 24'000;

// Resampler state kept from one buffer to the next for a whole stream. Time
// is counted in units of 1 / (input_rate * 24,000) s: one input frame lasts
// 24,000 units and one output sample `input_rate` units.
struct AudioResampler {
    std::uint32_t channels = 1;    // at least 1
    std::uint32_t input_rate = 1;  // Hz, at least 1
    double acc = 0.0;              // weighted sum of the output sample being gathered
    std::uint32_t units = 0;       // time units gathered for it
    std::uint32_t weight = 0;      // total weight of acc; always equals units
};

inline float sample_value(float s) { return s; }
inline float sample_value(std::int16_t s) { return static_cast<float>(s) * 0x1p-15f; }
inline float sample_value(std::uint16_t s) { return (static_cast<float>(s) - 32768.0f) * 0x1p-15f; }

inline std::int16_t output_sample(double acc, std::uint32_t weight) {
    // Divide first, then scale; std::round rounds halves away from zero.
    const double v = std::round(acc / static_cast<double>(weight) * 32767.0);
    return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// Feeds the whole frames of `samples` to the resampler and calls
// `emit(std::int16_t)` for every output sample completed. A trailing
// incomplete frame is ignored, not carried over.
template <typename Sample, typename Emit>
void resample(AudioResampler& r, std::span<const Sample> samples, Emit&& emit) {
    const std::size_t frames = samples.size() / r.channels;
    const Sample* frame = samples.data();
    for (std::size_t f = 0; f < frames; ++f, frame += r.channels) {
        float sum = 0.0f;
        for (std::uint32_t c = 0; c < r.channels; ++c) sum += sample_value(frame[c]);
        const float mean = sum / static_cast<float>(r.channels);
        // Clamping the mean, never single samples: a loud channel may be
        // balanced by another.
        const double x = std::isfinite(mean) ? static_cast<double>(std::clamp(mean, -1.0f, 1.0f)) : 0.0;
        std::uint32_t remaining = kOutputSampleRate;
        while (remaining > 0) {
            const std::uint32_t take = std::min(r.input_rate - r.units, remaining);
            r.acc += static_cast<double>(take) * x;
            r.weight += take;
            r.units += take;
            if (r.units == r.input_rate) {
                emit(output_sample(r.acc, r.weight));
                r.acc = 0.0;
                r.units = 0;
                r.weight = 0;
            }
            remaining -= take;
        }
    }
}

// The state of an input stream's data callback: converts each buffer and
// puts its output into the audio queue in pieces of at most 4,800 bytes,
// never waiting. A full or closed queue drops the rest of that buffer's
// output and sets `capture_failed`; the resampler still takes in the whole
// buffer. Runs on the audio interface's thread only; allocates nothing.
class AudioConverter {
public:
    // `channels` and `input_rate` must be at least 1.
    AudioConverter(std::uint32_t channels, std::uint32_t input_rate, AudioSender sender,
                   std::shared_ptr<CaptureFlags> flags);

    void on_input_data(InputSamples samples);
    void on_input_data(std::span<const float> samples);
    void on_input_data(std::span<const std::int16_t> samples);
    void on_input_data(std::span<const std::uint16_t> samples);

    const AudioResampler& resampler() const { return state_; }

private:
    template <typename Sample>
    void convert(std::span<const Sample> samples);

    AudioResampler state_;
    AudioSender sender_;
    std::shared_ptr<CaptureFlags> flags_;
    std::array<std::uint8_t, kAudioChunkMaxBytes> piece_{};
};

}  // namespace sormavine
