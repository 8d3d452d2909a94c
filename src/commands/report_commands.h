#pragma once
// Command bodies: report engine, emission, history and PDFs.
// Record inputs arrive as the JSON the page sent (an object or an array);
// a body refuses one whose members do not decode with an ArgumentRefusal.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "commands/command.h"
#include "util/uuid.h"

namespace sormavine::commands {

CommandOutcome validate_report(AppState& state, const Json& input);
CommandOutcome recalculate_report(AppState& state, const Json& input);
CommandOutcome builder_conclusion(AppState& state, const Json& input);
CommandOutcome builder_measurements(AppState& state, const Json& input);
CommandOutcome generate_report(AppState& state, const Json& input);
CommandOutcome open_report_pdf(AppState& state, const Uuid& id);
CommandOutcome save_report_pdf(AppState& state, const Uuid& handle);
CommandOutcome get_report_history(AppState& state);
CommandOutcome get_report_revision(AppState& state, const Uuid& id);
CommandOutcome discard_report_pdf(AppState& state, const Uuid& handle);

}  // namespace sormavine::commands
