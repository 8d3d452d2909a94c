#pragma once
// Command bodies: exam-file staging and worksheet reading.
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

CommandOutcome pick_worksheet_files(AppState& state, const std::vector<Uuid>& current);
CommandOutcome discard_worksheet_file(AppState& state, const Uuid& id);
CommandOutcome process_worksheet(AppState& state, const std::vector<Uuid>& ids, const Json& context);

}  // namespace sormavine::commands
