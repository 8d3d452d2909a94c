#pragma once
// Command bodies: the report schema.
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

CommandOutcome get_report_schema(AppState& state);

}  // namespace sormavine::commands
