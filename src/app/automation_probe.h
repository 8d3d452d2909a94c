#pragma once
// Test builds only: a call that streams numbered messages over a channel, so
// the end-to-end tests can check channel delivery in the real window.
#include "build_config.h"

#if SORMAVINE_AUTOMATION
#include "commands/command.h"

namespace sormavine {

inline constexpr const char* kAutomationChannelProbe = "__automation_channel_probe";

// Arguments {events: channel, count: n}: sends {"n": 0..count-1} from a worker,
// ends the channel, then replies with count.
bool run_channel_probe(CommandCall call);

}  // namespace sormavine
#endif
