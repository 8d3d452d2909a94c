#pragma once
// The commands that belong to the dispatcher itself.
#include <string>

#include "commands/app_state.h"
#include "commands/command.h"

namespace sormavine::commands {

// {version "0.1.0", target "linux"}; arguments are ignored.
CommandOutcome runtime_info();

// Only window "main" may stop dictation.
CommandOutcome stop_dictation(AppState& state, bool cancel, const std::string& window_label);

}  // namespace sormavine::commands
