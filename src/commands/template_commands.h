#pragma once
// Command bodies: report templates and training samples.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "commands/args.h"
#include "commands/command.h"
#include "util/uuid.h"

namespace sormavine::commands {

// Records whose bodies are still to come: checked to be records only.
using TemplateInput = RecordJson<"TemplateInput">;

CommandOutcome list_report_templates(AppState& state, bool examples);
CommandOutcome save_report_template(AppState& state, const TemplateInput& input);
CommandOutcome delete_report_template(AppState& state, const Uuid& id);
CommandOutcome import_report_template(AppState& state, const std::vector<Uuid>& ids, const std::string& report_kind);
CommandOutcome get_training(AppState& state, const std::string& report_kind);
CommandOutcome upload_training(AppState& state, const std::vector<Uuid>& ids, const std::string& report_kind);
CommandOutcome retry_training(AppState& state, const Uuid& id);
CommandOutcome training_file(AppState& state, const Uuid& id);

}  // namespace sormavine::commands
