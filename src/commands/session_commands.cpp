#include "commands/session_commands.h"

#include "api/session_restore.h"
#include "api/sign_in.h"
#include "dictation/control.h"

namespace sormavine::commands {

namespace {

template <typename T>
CommandOutcome reply_record(Result<T> result) {
    if (!result) return reject(std::move(result.error()));
    return ReplyValue(result->to_json());
}

}  // namespace

CommandOutcome bootstrap_reply(Result<BootstrapResult> result) { return reply_record(std::move(result)); }

CommandOutcome bootstrap_session(AppState& state) {
    // Answered anew, so not the page's first start-up: whatever was asked
    // ahead for that one and not taken is left over from a page that went
    // away (a reloaded page, the error screen's retry).
    state.early_replies.drop_untaken();
    return bootstrap_reply(sormavine::bootstrap_session(*state.api));
}

CommandOutcome login_crm(AppState& state, const LoginInput& input) {
    state.early_replies.drop_untaken();
    return reply_record(sormavine::login_crm(*state.api, input));
}

CommandOutcome request_sms_code(AppState& state, const WhatsAppCodeInput& input) {
    return reply_record(request_code(*state.api, CodeChannel::Sms, input));
}

CommandOutcome request_whatsapp_code(AppState& state, const WhatsAppCodeInput& input) {
    return reply_record(request_code(*state.api, CodeChannel::WhatsApp, input));
}

CommandOutcome verify_whatsapp_code(AppState& state, const WhatsAppVerification& input) {
    state.early_replies.drop_untaken();
    return reply_record(sormavine::verify_whatsapp_code(*state.api, input));
}

CommandOutcome logout(AppState& state) {
    // A running dictation closes whether or not the sign-out succeeds.
    signal_dictation(state.dictation, true);
    state.early_replies.drop_untaken();
    return to_outcome(end_session(*state.api));
}

}  // namespace sormavine::commands
