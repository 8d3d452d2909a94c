// The physician's patient register at the service.
#include "api/api_client.h"
#include "api/url.h"
#include "commands/account_commands.h"
#include "commands/record_relay.h"
#include "util/text.h"

namespace sormavine::commands {

namespace {

constexpr std::string_view kPatients = "me/patients/";

// The pair `q` is always sent, with an empty value for a blank query.
std::string search_path(std::string_view query) {
    return "me/patients?" + form_urlencode({{"q", std::string(trim_unicode_whitespace(query))}});
}

}  // namespace

CommandOutcome search_patients(AppState& state, const std::string& query) {
    return relay(state.api->request_json(HttpMethod::Get, search_path(query)));
}

CommandOutcome create_patient(AppState& state, const PatientInput& input) {
    return relay(state.api->send_json(HttpMethod::Post, "me/patients", input.body));
}

CommandOutcome update_patient(AppState& state, const Uuid& id, const PatientInput& input) {
    return relay(state.api->send_json(HttpMethod::Put, record_path(kPatients, id), input.body));
}

// The service reads a JSON body on every DELETE of a patient: null says
// there is nothing more to it.
CommandOutcome delete_patient(AppState& state, const Uuid& id) {
    return relay(state.api->send_json(HttpMethod::Delete, record_path(kPatients, id), Json(nullptr)));
}

CommandOutcome resolve_review_patient(AppState& state, const ResolveReviewPatientInput& input) {
    return relay(state.api->request_json(HttpMethod::Post, "me/patients/resolve-review", input.body));
}

}  // namespace sormavine::commands
