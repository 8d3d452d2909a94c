#include "commands/template_commands.h"

#include "commands/not_implemented.h"

namespace sormavine::commands {

CommandOutcome list_report_templates(AppState&, bool) { return not_implemented(); }
CommandOutcome save_report_template(AppState&, const TemplateInput&) { return not_implemented(); }
CommandOutcome delete_report_template(AppState&, const Uuid&) { return not_implemented(); }
CommandOutcome import_report_template(AppState&, const std::vector<Uuid>&, const std::string&) { return not_implemented(); }
CommandOutcome get_training(AppState&, const std::string&) { return not_implemented(); }
CommandOutcome upload_training(AppState&, const std::vector<Uuid>&, const std::string&) { return not_implemented(); }
CommandOutcome retry_training(AppState&, const Uuid&) { return not_implemented(); }
CommandOutcome training_file(AppState&, const Uuid&) { return not_implemented(); }

}  // namespace sormavine::commands
