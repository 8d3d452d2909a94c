#pragma once
// The audio-capture interface: the default input device of the system, its
// default configuration, and an input stream that hands every captured buffer
// to a data callback on the interface's own thread. The real one is ALSA
// (alsa_backend.h); tests use fakes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <variant>

namespace sormavine {

// The sample formats a device may report. Only F32, S16 and U16 are captured;
// the rest exist so that a device offering nothing else can be refused.
enum class SampleFormat : std::uint8_t { F32, S16, U16, S8, U8, S24, S32, U32, F64, Other };

struct StreamConfig {
    std::uint32_t channels = 0;
    std::uint32_t sample_rate = 0;
    SampleFormat format = SampleFormat::Other;
};

// One captured buffer: interleaved samples of the stream's format, whole
// samples only (a trailing incomplete frame is possible).
using InputSamples =
    std::variant<std::span<const float>, std::span<const std::int16_t>, std::span<const std::uint16_t>>;

// Runs on the interface's own thread: must not wait and must not allocate.
using DataCallback = std::function<void(InputSamples)>;
// Runs on the interface's own thread when the running stream fails for good.
using ErrorCallback = std::function<void()>;

class AudioStream {
public:
    virtual ~AudioStream() = default;
    // Begins capturing. A stream that cannot begin reports it through the
    // error callback.
    virtual void start() = 0;
    // Releasing the stream stops it; once the destructor has returned no
    // callback runs any more and both callbacks have been destroyed.
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // The configuration the device captures with when asked for nothing in
    // particular; none when it cannot be read.
    virtual std::optional<StreamConfig> default_input_config() = 0;
    // Null when the stream cannot be built.
    virtual std::unique_ptr<AudioStream> build_input_stream(const StreamConfig& config, DataCallback on_data,
                                                            ErrorCallback on_error) = 0;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // Null when the system has no default input device.
    virtual std::unique_ptr<AudioDevice> default_input_device() = 0;
};

}  // namespace sormavine
