#include "dictation/audio_capture.h"

#include <pthread.h>

#include <thread>

#include "dictation/audio_conversion.h"

namespace sormavine {

namespace {

bool accepted(SampleFormat format) {
    return format == SampleFormat::F32 || format == SampleFormat::S16 || format == SampleFormat::U16;
}

// The variant of InputSamples a stream of `format` delivers.
std::size_t samples_index(SampleFormat format) {
    switch (format) {
        case SampleFormat::F32: return 0;
        case SampleFormat::S16: return 1;
        default: return 2;
    }
}

struct ThreadStart {
    std::shared_ptr<AudioBackend> backend;
    AudioSender sender;
    std::shared_ptr<CaptureFlags> flags;
};

void* capture_thread_entry(void* arg) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
    audio_thread_main(std::move(start->backend), std::move(start->sender), std::move(start->flags));
    return nullptr;
}

// `converter` and `sender` belong to the caller so that whatever way this
// ends, the caller can set the flag before the queue closes.
bool run_capture(AudioBackend& backend, AudioSender& sender, const std::shared_ptr<CaptureFlags>& flags,
                 std::shared_ptr<AudioConverter>& converter) {
    auto fail = [&] {
        flags->capture_failed.store(true);
        sender.close();
        return true;
    };

    auto device = backend.default_input_device();
    if (!device) return fail();
    const auto config = device->default_input_config();
    // A rate or channel count of 0 would leave the resampler without time
    // units to count or frames to mean.
    if (!config || config->channels == 0 || config->sample_rate == 0) return fail();
    if (!accepted(config->format)) return fail();

    // Shared with the data callback only so that the queue closes here, after
    // the stream is gone, and not inside a failed build before the flag is set.
    converter = std::make_shared<AudioConverter>(config->channels, config->sample_rate, std::move(sender), flags);
    const std::size_t expected = samples_index(config->format);
    auto stream = device->build_input_stream(
        *config,
        [converter, expected](InputSamples samples) {
            if (samples.index() == expected) converter->on_input_data(samples);
        },
        [flags] { on_stream_error(*flags); });
    if (!stream) {
        flags->capture_failed.store(true);
        converter.reset();
        return true;
    }

    stream->start();
    while (!flags->stop_requested.load() && !flags->capture_failed.load()) {
        // sleep_for resumes after a signal for the rest of the interval.
        std::this_thread::sleep_for(kCaptureStopCheck);
    }
    stream.reset();
    device.reset();
    converter.reset();
    return false;
}

}  // namespace

bool capture_audio(AudioBackend& backend, AudioSender sender, const std::shared_ptr<CaptureFlags>& flags) {
    std::shared_ptr<AudioConverter> converter;
    try {
        return run_capture(backend, sender, flags, converter);
    } catch (...) {
        // The flag comes first: the session loop checks it before it treats
        // a closed queue, and must report the microphone, not the connection.
        flags->capture_failed.store(true);
        converter.reset();
        sender.close();
        return true;
    }
}

void on_stream_error(CaptureFlags& flags) { flags.capture_failed.store(true); }

void audio_thread_main(std::shared_ptr<AudioBackend> backend, AudioSender sender, std::shared_ptr<CaptureFlags> flags) {
    if (capture_audio(*backend, std::move(sender), flags)) flags->capture_failed.store(true);
}

bool start_capture_thread(std::shared_ptr<AudioBackend> backend, AudioSender sender,
                          std::shared_ptr<CaptureFlags> flags) {
    auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(backend), std::move(sender), flags});
    pthread_attr_t attr;
    bool started = false;
    if (pthread_attr_init(&attr) == 0) {
        pthread_t thread;
        if (pthread_attr_setstacksize(&attr, kCaptureThreadStack) == 0 &&
            pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
            pthread_create(&thread, &attr, capture_thread_entry, start.get()) == 0) {
            start.release();
            started = true;
        }
        pthread_attr_destroy(&attr);
    }
    if (!started) {
        flags->capture_failed.store(true);
        start.reset();
    }
    return started;
}

}  // namespace sormavine
