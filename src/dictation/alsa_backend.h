#pragma once
// The audio-capture interface over ALSA. The default input device is the PCM
// named "default" (on a desktop, routed to its sound server); its default
// configuration prefers signed 16-bit, then 32-bit float, then unsigned
// 16-bit samples, two channels and 48 kHz where offered, and periods of about
// 100 ms, so that one period fills one queue piece and the 30-piece queue
// holds about three seconds. Overruns are recovered; only errors that cannot
// be recovered reach the error callback. alsa-lib's own error printing is
// silenced for the whole process.
#include <memory>
#include <string>

#include "dictation/audio_backend.h"

namespace sormavine {

std::shared_ptr<AudioBackend> make_alsa_backend(std::string pcm_name = "default");

}  // namespace sormavine
