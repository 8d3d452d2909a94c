#include "commands/dictation_commands.h"

#include "commands/not_implemented.h"

namespace sormavine::commands {

CommandOutcome start_dictation(AppState&, std::shared_ptr<EventChannel>, std::optional<Json>, const std::string&) { return not_implemented(); }

}  // namespace sormavine::commands
