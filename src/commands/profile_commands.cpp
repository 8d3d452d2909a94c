// The physician's own account: profile, drawn signature, reference
// preferences, ledger and the deletion of the account.
#include "api/api_client.h"
#include "commands/account_commands.h"
#include "commands/record_relay.h"
#include "dictation/control.h"

namespace sormavine::commands {

CommandOutcome get_me(AppState& state) { return relay(state.api->request_json(HttpMethod::Get, "me")); }

CommandOutcome update_profile(AppState& state, const ProfileInput& input) {
    return relay(state.api->send_json(HttpMethod::Put, "me", input.body));
}

CommandOutcome get_doctor_signature(AppState& state) {
    return relay(state.api->request_json(HttpMethod::Get, "me/signature"));
}

// The drawing is the service's record: whatever the page sent goes on, null
// included.
CommandOutcome save_doctor_signature(AppState& state, const Json& input) {
    return relay(state.api->send_json(HttpMethod::Put, "me/signature", input));
}

CommandOutcome update_reference_preferences(AppState& state, const ReferencePreferencesInput& input) {
    return relay(state.api->request_json(HttpMethod::Put, "me/reference-preferences", input.body));
}

CommandOutcome get_ledger(AppState& state) { return relay(state.api->request_json(HttpMethod::Get, "me/ledger")); }

CommandOutcome delete_account(AppState& state) {
    state.early_replies.drop_untaken();
    const Json confirmation = {{"confirmation", "delete_account"}};
    auto response = state.api->send_authorized(HttpMethod::Delete, "me/account", confirmation);
    if (!response) return reject(std::move(response.error()));
    // A refusal leaves the session and any dictation as they are.
    if (response->status() < 200 || response->status() > 299) return reject(error_from_response(*response));
    // The account is gone at the service: its reply is not read. Only once
    // the stored session is gone too is a running dictation told to close;
    // a store that cannot forget it is reported and nothing else happens.
    if (auto cleared = state.api->clear_session(); !cleared) return reject(std::move(cleared.error()));
    signal_dictation(state.dictation, true);
    return ReplyValue::null();
}

}  // namespace sormavine::commands
