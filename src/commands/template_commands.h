#pragma once
// Command bodies: report templates and training samples.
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

CommandOutcome list_report_templates(AppState& state, bool examples);
CommandOutcome save_report_template(AppState& state, const Json& input);
CommandOutcome delete_report_template(AppState& state, const Uuid& id);
CommandOutcome import_report_template(AppState& state, const std::vector<Uuid>& ids, const std::string& report_kind);
CommandOutcome get_training(AppState& state, const std::string& report_kind);
CommandOutcome upload_training(AppState& state, const std::vector<Uuid>& ids, const std::string& report_kind);
CommandOutcome retry_training(AppState& state, const Uuid& id);
CommandOutcome training_file(AppState& state, const Uuid& id);

}  // namespace sormavine::commands
