#pragma once
// Microphone capture for one dictation session, on a thread of its own. It
// reports only through the shared flags and the end of the audio queue: the
// queue closes when capture ends, and `capture_failed` is set before that
// whenever audio could not be delivered.
#include <chrono>
#include <cstddef>
#include <memory>

#include "dictation/audio_backend.h"
#include "dictation/audio_queue.h"
#include "dictation/capture_flags.h"

namespace sormavine {

inline constexpr std::chrono::milliseconds kCaptureStopCheck{20};
inline constexpr std::size_t kCaptureThreadStack = std::size_t{2} << 20;

// Records the default input device into `sender` until `stop_requested` or
// `capture_failed` is set (checked every 20 ms), then releases the stream and
// with it the sender. Returns true when capture could not be set up (no
// device, no readable configuration, a sample format other than F32, S16 or
// U16, a channel count or rate of 0, a stream that cannot be built); then
// `capture_failed` is set before the sender is released.
bool capture_audio(AudioBackend& backend, AudioSender sender, const std::shared_ptr<CaptureFlags>& flags);

// The stream's error callback: the capture ends within 20 ms. What failed is
// neither shown nor logged; the user only sees the microphone message.
void on_stream_error(CaptureFlags& flags);

// The body of the capture thread.
void audio_thread_main(std::shared_ptr<AudioBackend> backend, AudioSender sender, std::shared_ptr<CaptureFlags> flags);

// Starts audio_thread_main on a detached thread with a 2 MiB stack. The
// thread owns what it was handed, so the session may end while the device
// still blocks. When the system refuses the thread: `capture_failed` is set,
// the sender released, and false returned.
bool start_capture_thread(std::shared_ptr<AudioBackend> backend, AudioSender sender,
                          std::shared_ptr<CaptureFlags> flags);

}  // namespace sormavine
