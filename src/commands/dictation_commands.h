#pragma once
// Command bodies: dictation.
// Record inputs arrive as the JSON the page sent (an object or an array);
// a body refuses one whose members do not decode with an ArgumentRefusal.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/command.h"
#include "util/uuid.h"

namespace sormavine::commands {

// `page`: the main page's count when the call was dispatched; a call from a
// page that has gone since ends at once, with null.
CommandOutcome start_dictation(AppState& state, std::shared_ptr<EventChannel> events, std::optional<Json> builder,
                               const std::string& window_label, std::uint64_t page);

// The main window's web process ended: a running session is cancelled, and a
// start that page asked for and that claims the slot only now ends at once.
void main_page_gone(AppState& state);

}  // namespace sormavine::commands
