#pragma once
// Command bodies: profile, signature, preferences, ledger, account, clinics, logos, equipment and patients.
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

CommandOutcome get_me(AppState& state);
CommandOutcome update_profile(AppState& state, const Json& input);
CommandOutcome delete_account(AppState& state);
CommandOutcome get_doctor_signature(AppState& state);
CommandOutcome save_doctor_signature(AppState& state, const Json& input);
CommandOutcome get_ledger(AppState& state);
CommandOutcome update_reference_preferences(AppState& state, const Json& input);
CommandOutcome list_clinics(AppState& state);
CommandOutcome create_clinic(AppState& state);
CommandOutcome update_clinic(AppState& state, const Json& input);
CommandOutcome update_clinic_by_id(AppState& state, const Uuid& id, const Json& input);
CommandOutcome archive_clinic(AppState& state, const Uuid& id);
CommandOutcome activate_clinic(AppState& state, const Uuid& id);
CommandOutcome pick_clinic_logo(AppState& state);
CommandOutcome upload_clinic_logo(AppState& state, const Uuid& id);
CommandOutcome get_clinic_logo(AppState& state, const Uuid& clinic_id);
CommandOutcome delete_clinic_logo(AppState& state);
CommandOutcome create_equipment(AppState& state, const Json& input);
CommandOutcome update_equipment(AppState& state, const Uuid& id, const Json& input);
CommandOutcome search_patients(AppState& state, const std::string& query);
CommandOutcome create_patient(AppState& state, const Json& input);
CommandOutcome update_patient(AppState& state, const Uuid& id, const Json& input);
CommandOutcome delete_patient(AppState& state, const Uuid& id);
CommandOutcome resolve_review_patient(AppState& state, const Json& input);

}  // namespace sormavine::commands
