/*
 * Captures microphone audio through ALSA and hands it to a callback about a period at a time. The
 * backend opens the device, the device proposes a config and then gives its PCM to a stream, and
 * start() launches a thread that sleeps in poll until audio or a stop signal arrives. Destroying
 * the stream wakes that thread and waits for it to end.
 */
#include "dictation/alsa_backend.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "util/c_ptr.h"

namespace sormavine {

namespace {

// A wish, not a demand: default_input_config takes the nearest rate and channel count the device
// has.
constexpr unsigned kPreferredRate = 48'000;
constexpr unsigned kPreferredChannels = 2;
// At 48,000 Hz this is 4,800 frames, so the callback runs about ten times a second.
constexpr unsigned kPeriodMicros = 100'000;
// Room for five periods, so the reader can fall nearly half a second behind before the device
// overruns.
constexpr unsigned kBufferMicros = 500'000;

// In order of preference; the first the device offers is its default.
constexpr std::array<snd_pcm_format_t, 3> kCaptureFormats = {SND_PCM_FORMAT_S16, SND_PCM_FORMAT_FLOAT,
                                                             SND_PCM_FORMAT_U16};

// alsa-lib prints its errors on stderr; the user only ever sees the
// microphone message, and logs must not fill with device chatter.
void silent_error_handler(const char*, int, const char*, int, const char*, ...) {}

// alsa-lib keeps one handler for the whole process, so setting it once serves every backend.
void silence_alsa_errors() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(silent_error_handler); });
}

using PcmHandle = CPtr<snd_pcm_t, snd_pcm_close>;
using HwParams = CPtr<snd_pcm_hw_params_t, snd_pcm_hw_params_free>;
using SwParams = CPtr<snd_pcm_sw_params_t, snd_pcm_sw_params_free>;

// If the allocation fails the wrapper holds null, which both callers test before use.
HwParams make_hw_params() {
    snd_pcm_hw_params_t* p = nullptr;
    return HwParams(snd_pcm_hw_params_malloc(&p) == 0 ? p : nullptr);
}

// Names more formats than to_alsa takes back, so a config can report a format that
// build_input_stream will refuse. The ALSA names without LE or BE mean the host's byte order, so
// samples need no swapping.
SampleFormat from_alsa(snd_pcm_format_t format) {
    switch (format) {
        case SND_PCM_FORMAT_FLOAT: return SampleFormat::F32;
        case SND_PCM_FORMAT_S16: return SampleFormat::S16;
        case SND_PCM_FORMAT_U16: return SampleFormat::U16;
        case SND_PCM_FORMAT_S8: return SampleFormat::S8;
        case SND_PCM_FORMAT_U8: return SampleFormat::U8;
        case SND_PCM_FORMAT_S24: return SampleFormat::S24;
        case SND_PCM_FORMAT_S32: return SampleFormat::S32;
        case SND_PCM_FORMAT_U32: return SampleFormat::U32;
        case SND_PCM_FORMAT_FLOAT64: return SampleFormat::F64;
        default: return SampleFormat::Other;
    }
}

// Just the three formats SampleBuffer can hold.
std::optional<snd_pcm_format_t> to_alsa(SampleFormat format) {
    switch (format) {
        case SampleFormat::F32: return SND_PCM_FORMAT_FLOAT;
        case SampleFormat::S16: return SND_PCM_FORMAT_S16;
        case SampleFormat::U16: return SND_PCM_FORMAT_U16;
        default: return std::nullopt;
    }
}

using SampleBuffer = std::variant<std::vector<float>, std::vector<std::int16_t>, std::vector<std::uint16_t>>;

// samples counts single values, not frames: 4,800 stereo frames need 9,600. The default branch
// stands for U16, because build_input_stream has already turned away what to_alsa does not know.
SampleBuffer make_buffer(SampleFormat format, std::size_t samples) {
    switch (format) {
        case SampleFormat::F32: return std::vector<float>(samples);
        case SampleFormat::S16: return std::vector<std::int16_t>(samples);
        default: return std::vector<std::uint16_t>(samples);
    }
}

// Reads whole periods on a thread of its own and hands each to the data
// callback. The descriptor `stop_fd_` wakes the reader when the stream is
// released, even while the device delivers nothing.
class AlsaStream final : public AudioStream {
public:
    // Takes over both pcm and stop_fd; the stream closes them when it is destroyed.
    AlsaStream(PcmHandle pcm, const StreamConfig& config, snd_pcm_uframes_t period, int stop_fd, DataCallback on_data,
               ErrorCallback on_error)
        : pcm_(std::move(pcm)),
          channels_(config.channels),
          period_(period),
          buffer_(make_buffer(config.format, static_cast<std::size_t>(period) * config.channels)),
          stop_fd_(stop_fd),
          on_data_(std::move(on_data)),
          on_error_(std::move(on_error)) {}

    ~AlsaStream() override {
        // No thread exists if start() was never called or did not succeed, and then there is
        // nothing to wake.
        if (reader_.joinable()) {
            const std::uint64_t one = 1;
            // An eventfd takes an 8-byte number. Nothing reads it back, so the descriptor stays
            // readable, and a stop sent before the reader reaches poll is still seen.
            [[maybe_unused]] ssize_t written = ::write(stop_fd_, &one, sizeof one);
            // The join comes before the drop and the close, so the reader never uses a stopped PCM
            // or a closed descriptor. A callback must not destroy its own stream, since the reader
            // would then be joining itself.
            reader_.join();
        }
        snd_pcm_drop(pcm_.get());
        ::close(stop_fd_);
    }

    void start() override {
        // Started before the thread exists, so a failure here is reported on the caller's thread.
        // Errors met later, in read_loop, are reported on the reader's thread.
        if (snd_pcm_start(pcm_.get()) < 0) {
            on_error_();
            return;
        }
        try {
            reader_ = std::thread([this] { read_loop(); });
        } catch (...) {
            on_error_();
        }
    }

private:
    void read_loop() {
        const int count = snd_pcm_poll_descriptors_count(pcm_.get());
        if (count <= 0) return on_error_();
        // A PCM may use several descriptors; the extra slot at the end is for stop_fd_.
        std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
        if (snd_pcm_poll_descriptors(pcm_.get(), fds.data(), static_cast<unsigned>(count)) != count) {
            return on_error_();
        }
        fds.back() = pollfd{.fd = stop_fd_, .events = POLLIN, .revents = 0};
        for (;;) {
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                // A signal handler interrupted the wait, which is no device error, so it polls
                // again.
                if (errno == EINTR) continue;
                return on_error_();
            }
            // Tested before the audio descriptors, so a stop ends the loop without an error report
            // and without delivering what is still waiting.
            if (fds.back().revents != 0) return;
            unsigned short revents = 0;
            // The raw flags of ALSA's descriptors may not mean what they say for some plugins;
            // this call translates them into the PCM's real events.
            if (snd_pcm_poll_descriptors_revents(pcm_.get(), fds.data(), static_cast<unsigned>(count), &revents) < 0) {
                return on_error_();
            }
            if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && !recover_state()) return on_error_();
            if (!read_available()) return on_error_();
        }
    }

    // After an error wake-up: overruns and suspends are recovered, a device
    // that is gone is not.
    bool recover_state() {
        // The poll flags tell that something failed but not what, so the state is turned into the
        // error code snd_pcm_recover expects.
        switch (snd_pcm_state(pcm_.get())) {
            case SND_PCM_STATE_XRUN: return recover(-EPIPE);
            case SND_PCM_STATE_SUSPENDED: return recover(-ESTRPIPE);
            case SND_PCM_STATE_RUNNING:
            case SND_PCM_STATE_PREPARED:
            // The stream is in a usable state, so reading simply goes on.
            case SND_PCM_STATE_DRAINING: return true;
            default: return false;
        }
    }

    bool recover(int error) {
        // The PCM is non-blocking, and this code only means there is no data yet. It counts as
        // recovered, and the callers test for it again to go back to poll.
        if (error == -EAGAIN) return true;
        if (error != -EPIPE && error != -ESTRPIPE && error != -EINTR) return false;
        // The last argument, 1, keeps snd_pcm_recover from printing messages.
        if (snd_pcm_recover(pcm_.get(), error, 1) < 0) return false;
        // A capture stream stays prepared after recovery until started again.
        return snd_pcm_state(pcm_.get()) != SND_PCM_STATE_PREPARED || snd_pcm_start(pcm_.get()) >= 0;
    }

    // Delivers every whole period available now; false on an error that
    // cannot be recovered.
    bool read_available() {
        for (;;) {
            const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_.get());
            if (avail < 0) {
                if (!recover(static_cast<int>(avail))) return false;
                // The two good outcomes of recover part here: with no data yet it returns to wait
                // in poll, and after a real recovery it asks again how much is available.
                if (avail == -EAGAIN) return true;
                continue;
            }
            // With periods of 4,800 frames and 10,000 available, two periods are read and the
            // other 400 frames wait for the next wake-up.
            if (static_cast<snd_pcm_uframes_t>(avail) < period_) return true;
            const snd_pcm_sframes_t frames =
                std::visit([&](auto& b) { return snd_pcm_readi(pcm_.get(), b.data(), period_); }, buffer_);
            if (frames < 0) {
                if (!recover(static_cast<int>(frames))) return false;
                if (frames == -EAGAIN) return true;
                continue;
            }
            // Based on the frames actually read, so a short read passes on no old samples. 4,800
            // frames in stereo make 9,600 samples.
            const std::size_t samples = static_cast<std::size_t>(frames) * channels_;
            std::visit(
                [&](auto& b) {
                    using Sample = typename std::decay_t<decltype(b)>::value_type;
                    // The span points into buffer_, which the next read overwrites, so the
                    // callback must use or copy the samples before it returns.
                    on_data_(std::span<const Sample>(b.data(), samples));
                },
                buffer_);
        }
    }

    PcmHandle pcm_;
    const std::uint32_t channels_;
    const snd_pcm_uframes_t period_;
    SampleBuffer buffer_;
    const int stop_fd_;
    DataCallback on_data_;
    ErrorCallback on_error_;
    std::thread reader_;
};

// Owns the open PCM until a stream is built from it. After that pcm_ is null, and both methods
// answer with nothing.
class AlsaDevice final : public AudioDevice {
public:
    explicit AlsaDevice(PcmHandle pcm) : pcm_(std::move(pcm)) {}

    // Only asks questions: each call narrows a local parameter set that is never installed, so the
    // PCM stays unconfigured for build_input_stream.
    std::optional<StreamConfig> default_input_config() override {
        if (!pcm_) return std::nullopt;
        auto params = make_hw_params();
        if (!params) return std::nullopt;
        snd_pcm_t* pcm = pcm_.get();
        snd_pcm_hw_params_t* p = params.get();
        if (snd_pcm_hw_params_any(pcm, p) < 0 ||
            snd_pcm_hw_params_set_access(pcm, p, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) {
            return std::nullopt;
        }
        snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
        for (snd_pcm_format_t candidate : kCaptureFormats) {
            if (snd_pcm_hw_params_test_format(pcm, p, candidate) == 0) {
                format = candidate;
                break;
            }
        }
        // None of ours: report what the device offers first, to be refused.
        if (format == SND_PCM_FORMAT_UNKNOWN ? snd_pcm_hw_params_set_format_first(pcm, p, &format) < 0
                                             : snd_pcm_hw_params_set_format(pcm, p, format) < 0) {
            return std::nullopt;
        }
        unsigned channels = kPreferredChannels;
        unsigned rate = kPreferredRate;
        // Both calls overwrite their variable with what the device grants, so a mono microphone
        // turns the 2 channels into 1. The rate is chosen among those left once format and
        // channels are fixed.
        if (snd_pcm_hw_params_set_channels_near(pcm, p, &channels) < 0 ||
            snd_pcm_hw_params_set_rate_near(pcm, p, &rate, nullptr) < 0) {
            return std::nullopt;
        }
        return StreamConfig{.channels = channels, .sample_rate = rate, .format = from_alsa(format)};
    }

    std::unique_ptr<AudioStream> build_input_stream(const StreamConfig& config, DataCallback on_data,
                                                    ErrorCallback on_error) override {
        const auto format = to_alsa(config.format);
        if (!pcm_ || !format || config.channels == 0 || config.sample_rate == 0) return nullptr;
        snd_pcm_t* pcm = pcm_.get();
        auto params = make_hw_params();
        if (!params) return nullptr;
        snd_pcm_hw_params_t* p = params.get();
        unsigned period_time = kPeriodMicros;
        unsigned buffer_time = kBufferMicros;
        // Format, channels and rate must match the config exactly, since the receiver of the
        // samples relies on them; only the period and buffer times may shift. The last call
        // installs the set and leaves the PCM prepared for start().
        if (snd_pcm_hw_params_any(pcm, p) < 0 ||
            snd_pcm_hw_params_set_access(pcm, p, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
            snd_pcm_hw_params_set_format(pcm, p, *format) < 0 ||
            snd_pcm_hw_params_set_channels(pcm, p, config.channels) < 0 ||
            snd_pcm_hw_params_set_rate(pcm, p, config.sample_rate, 0) < 0 ||
            snd_pcm_hw_params_set_period_time_near(pcm, p, &period_time, nullptr) < 0 ||
            snd_pcm_hw_params_set_buffer_time_near(pcm, p, &buffer_time, nullptr) < 0 ||
            snd_pcm_hw_params(pcm, p) < 0) {
            return nullptr;
        }
        snd_pcm_uframes_t period = 0;
        // Read back because the device may have moved the period: about 4,410 frames at 44,100 Hz.
        // Zero is refused, as read_available would never run out of whole periods.
        if (snd_pcm_hw_params_get_period_size(p, &period, nullptr) < 0 || period == 0) return nullptr;

        snd_pcm_sw_params_t* raw_sw = nullptr;
        if (snd_pcm_sw_params_malloc(&raw_sw) < 0) return nullptr;
        SwParams sw(raw_sw);
        if (snd_pcm_sw_params_current(pcm, sw.get()) < 0 ||
            snd_pcm_sw_params_set_avail_min(pcm, sw.get(), period) < 0 || snd_pcm_sw_params(pcm, sw.get()) < 0) {
            return nullptr;
        }

        // Created last, so the failure returns above have no descriptor to close. EFD_NONBLOCK
        // keeps the write in the destructor from ever waiting.
        const int stop_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (stop_fd < 0) return nullptr;
        // The PCM changes owner only here; after an earlier failure the device still holds it.
        return std::make_unique<AlsaStream>(std::move(pcm_), config, period, stop_fd, std::move(on_data),
                                            std::move(on_error));
    }

private:
    PcmHandle pcm_;
};

class AlsaBackend final : public AudioBackend {
public:
    // Silenced before a device can be opened, since opening one is already enough to make alsa-lib
    // print.
    explicit AlsaBackend(std::string pcm_name) : pcm_name_(std::move(pcm_name)) { silence_alsa_errors(); }

    std::unique_ptr<AudioDevice> default_input_device() override {
        snd_pcm_t* pcm = nullptr;
        // SND_PCM_NONBLOCK makes a busy device fail at once instead of waiting for it, and makes
        // later reads return -EAGAIN when there is no data.
        if (snd_pcm_open(&pcm, pcm_name_.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) return nullptr;
        return std::make_unique<AlsaDevice>(PcmHandle(pcm));
    }

private:
    std::string pcm_name_;
};

}  // namespace

// Nothing is opened yet: a name that does not exist shows up as a null device from
// default_input_device.
std::shared_ptr<AudioBackend> make_alsa_backend(std::string pcm_name) {
    return std::make_shared<AlsaBackend>(std::move(pcm_name));
}

}  // namespace sormavine
