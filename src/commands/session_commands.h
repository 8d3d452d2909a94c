#pragma once
// Command bodies: sign-in, session restore and sign-out.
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

CommandOutcome bootstrap_session(AppState& state);
CommandOutcome login_crm(AppState& state, const Json& input);
CommandOutcome request_sms_code(AppState& state, const Json& input);
CommandOutcome request_whatsapp_code(AppState& state, const Json& input);
CommandOutcome verify_whatsapp_code(AppState& state, const Json& input);
CommandOutcome logout(AppState& state);

}  // namespace sormavine::commands
