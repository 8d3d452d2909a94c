#pragma once
// Command bodies: dictation.
// Record inputs arrive as the JSON the page sent (an object or an array);
// a body refuses one whose members do not decode with an ArgumentRefusal.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/command.h"
#include "util/uuid.h"

namespace sormavine::commands {

CommandOutcome start_dictation(AppState& state, std::shared_ptr<EventChannel> events, std::optional<Json> builder, const std::string& window_label);

}  // namespace sormavine::commands
