#include "commands/schema_commands.h"

#include "commands/not_implemented.h"

namespace sormavine::commands {

CommandOutcome get_report_schema(AppState&) { return not_implemented(); }

}  // namespace sormavine::commands
