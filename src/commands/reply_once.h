#pragma once
// A call's reply, answered exactly once from any thread. A reply that is
// dropped unanswered (a task that never ran, a worker that could not be
// started) answers internal_error, so the page's promise always settles.
#include <functional>
#include <memory>

#include "commands/command.h"

namespace sormavine {

// The reply a call receives when it was lost before it was answered.
CommandReply lost_call_reply();

// Wraps `sink` so that it is called exactly once: with the first reply sent,
// or with lost_call_reply() when the last copy is destroyed unanswered.
std::function<void(CommandReply)> reply_exactly_once(std::function<void(CommandReply)> sink);

}  // namespace sormavine
