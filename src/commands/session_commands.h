#pragma once
// Command bodies: sign-in, session restore and sign-out.
#include "api/session_records.h"
#include "api/session_restore.h"
#include "commands/app_state.h"
#include "commands/command.h"

namespace sormavine::commands {

CommandOutcome bootstrap_session(AppState& state);
// The reply of bootstrap_session for a restore already worked out.
CommandOutcome bootstrap_reply(Result<BootstrapResult> result);
CommandOutcome login_crm(AppState& state, const LoginInput& input);
CommandOutcome request_sms_code(AppState& state, const WhatsAppCodeInput& input);
CommandOutcome request_whatsapp_code(AppState& state, const WhatsAppCodeInput& input);
CommandOutcome verify_whatsapp_code(AppState& state, const WhatsAppVerification& input);
CommandOutcome logout(AppState& state);

}  // namespace sormavine::commands
