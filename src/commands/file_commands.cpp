#include "commands/file_commands.h"

#include "commands/not_implemented.h"

namespace sormavine::commands {

CommandOutcome pick_worksheet_files(AppState&, const std::vector<Uuid>&) { return not_implemented(); }
CommandOutcome discard_worksheet_file(AppState&, const Uuid&) { return not_implemented(); }
CommandOutcome process_worksheet(AppState&, const std::vector<Uuid>&, const Json&) { return not_implemented(); }

}  // namespace sormavine::commands
