#include "commands/session_commands.h"

#include "api/session_restore.h"
#include "api/sign_in.h"
#include "commands/args.h"
#include "dictation/control.h"

namespace sormavine::commands {

namespace {

// A record member that does not decode refuses the call as the dispatcher
// would have.
template <typename Record>
Decoded<Record> decode_input(const Json& input, std::string_view command) {
    auto record = Record::decode(input);
    if (!record) return std::unexpected(refuse_argument("input", command, record.error()));
    return std::move(*record);
}

template <typename T>
CommandOutcome reply_record(Result<T> result) {
    if (!result) return reject(std::move(result.error()));
    return ReplyValue(result->to_json());
}

CommandOutcome code_request(AppState& state, const Json& input, CodeChannel channel, std::string_view command) {
    auto decoded = decode_input<WhatsAppCodeInput>(input, command);
    if (!decoded) return reject(std::move(decoded.error()));
    return reply_record(request_code(*state.api, channel, *decoded));
}

}  // namespace

CommandOutcome bootstrap_session(AppState& state) { return reply_record(sormavine::bootstrap_session(*state.api)); }

CommandOutcome login_crm(AppState& state, const Json& input) {
    auto decoded = decode_input<LoginInput>(input, "login_crm");
    if (!decoded) return reject(std::move(decoded.error()));
    return reply_record(sormavine::login_crm(*state.api, *decoded));
}

CommandOutcome request_sms_code(AppState& state, const Json& input) {
    return code_request(state, input, CodeChannel::Sms, "request_sms_code");
}

CommandOutcome request_whatsapp_code(AppState& state, const Json& input) {
    return code_request(state, input, CodeChannel::WhatsApp, "request_whatsapp_code");
}

CommandOutcome verify_whatsapp_code(AppState& state, const Json& input) {
    auto decoded = decode_input<WhatsAppVerification>(input, "verify_whatsapp_code");
    if (!decoded) return reject(std::move(decoded.error()));
    return reply_record(sormavine::verify_whatsapp_code(*state.api, *decoded));
}

CommandOutcome logout(AppState& state) {
    // A running dictation closes whether or not the sign-out succeeds.
    signal_dictation(state.dictation, true);
    return to_outcome(end_session(*state.api));
}

}  // namespace sormavine::commands
