// The clinics in whose name the physician issues reports, and the
// ultrasound equipment registered for the physician.
#include "api/api_client.h"
#include "commands/account_commands.h"
#include "commands/record_relay.h"

namespace sormavine::commands {

namespace {

// Both prefixes end in a slash because record_path is given one together with an id; calls on the
// whole collection spell the path without it.
constexpr std::string_view kClinics = "me/clinics/";
constexpr std::string_view kEquipment = "me/equipment/";

}  // namespace

// Requests without a body go without a content type too.
CommandOutcome list_clinics(AppState& state) { return relay(state.api->request_json(HttpMethod::Get, "me/clinics")); }

// Goes to the same path as list_clinics; the method alone tells creating from listing.
CommandOutcome create_clinic(AppState& state) { return relay(state.api->request_json(HttpMethod::Post, "me/clinics")); }

// This path is singular and carries no id, so it does not say which clinic is meant;
// update_clinic_by_id names one.
CommandOutcome update_clinic(AppState& state, const ClinicInput& input) {
    return relay(state.api->send_json(HttpMethod::Put, "me/clinic", input.body));
}

CommandOutcome update_clinic_by_id(AppState& state, const Uuid& id, const ClinicInput& input) {
    return relay(state.api->send_json(HttpMethod::Put, record_path(kClinics, id), input.body));
}

// Archiving is sent as a DELETE on the clinic's own path.
CommandOutcome archive_clinic(AppState& state, const Uuid& id) {
    return relay(state.api->request_json(HttpMethod::Delete, record_path(kClinics, id)));
}

// The suffix makes this an action on one clinic, sent as a POST without a body.
CommandOutcome activate_clinic(AppState& state, const Uuid& id) {
    return relay(state.api->request_json(HttpMethod::Post, record_path(kClinics, id, "/activate")));
}

CommandOutcome create_equipment(AppState& state, const EquipmentInput& input) {
    return relay(state.api->send_json(HttpMethod::Post, "me/equipment", input.body));
}

CommandOutcome update_equipment(AppState& state, const Uuid& id, const EquipmentInput& input) {
    return relay(state.api->send_json(HttpMethod::Put, record_path(kEquipment, id), input.body));
}

}  // namespace sormavine::commands
