/*
 * Turns each captured buffer into little-endian bytes and puts them in the audio queue. Every
 * overload ends in `convert`, which runs `resample` over the buffer and gathers its output in
 * `piece_`. Resampler state carries over between buffers, while the fill count and the refusal
 * start afresh with each one.
 */
#include "dictation/audio_conversion.h"

#include <variant>

namespace sormavine {

AudioConverter::AudioConverter(std::uint32_t channels, std::uint32_t input_rate, AudioSender sender,
                               std::shared_ptr<CaptureFlags> flags)
    : state_{.channels = channels, .input_rate = input_rate}, sender_(std::move(sender)), flags_(std::move(flags)) {}

void AudioConverter::on_input_data(InputSamples samples) {
    std::visit([this](auto span) { convert(span); }, samples);
}
void AudioConverter::on_input_data(std::span<const float> samples) { convert(samples); }
void AudioConverter::on_input_data(std::span<const std::int16_t> samples) { convert(samples); }
void AudioConverter::on_input_data(std::span<const std::uint16_t> samples) { convert(samples); }

template <typename Sample>
void AudioConverter::convert(std::span<const Sample> samples) {
    std::size_t filled = 0;
    bool refused = false;
    auto send = [&] {
        if (!refused && sender_.try_put({piece_.data(), filled}) != PutResult::Ok) {
            refused = true;
            flags_->capture_failed.store(true);
        }
        filled = 0;
    };
    resample(state_, samples, [&](std::int16_t sample) {
        if (refused) return;
        const auto bits = static_cast<std::uint16_t>(sample);
        piece_[filled] = static_cast<std::uint8_t>(bits & 0xFF);
        piece_[filled + 1] = static_cast<std::uint8_t>(bits >> 8);
        filled += 2;
        // The piece size is even, so the two-byte write above never passes its end.
        if (filled == piece_.size()) send();
    });
    // Sends a short last piece instead of holding it for the next buffer.
    if (filled > 0) send();
}

}  // namespace sormavine
