#include "commands/session_commands.h"

#include "commands/not_implemented.h"

namespace sormavine::commands {

CommandOutcome bootstrap_session(AppState&) { return not_implemented(); }
CommandOutcome login_crm(AppState&, const Json&) { return not_implemented(); }
CommandOutcome request_sms_code(AppState&, const Json&) { return not_implemented(); }
CommandOutcome request_whatsapp_code(AppState&, const Json&) { return not_implemented(); }
CommandOutcome verify_whatsapp_code(AppState&, const Json&) { return not_implemented(); }
CommandOutcome logout(AppState&) { return not_implemented(); }

}  // namespace sormavine::commands
