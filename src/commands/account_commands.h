/*
 * Declares command bodies in the one shape adapt_body accepts: AppState& first, then the
 * arguments, returning CommandOutcome. Each type after AppState& selects the Args getter that
 * decodes that argument, and their number must equal the number of keys in the command's row, or
 * compilation fails. Keys are matched by position, so reordering parameters changes which key
 * feeds which one.
 */
#pragma once
// Command bodies: profile, signature, preferences, ledger, account, clinics, logos, equipment and patients.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/args.h"
#include "commands/command.h"
#include "commands/record_inputs.h"
#include "util/uuid.h"

namespace sormavine::commands {

CommandOutcome get_me(AppState& state);
CommandOutcome update_profile(AppState& state, const ProfileInput& input);
CommandOutcome delete_account(AppState& state);
CommandOutcome get_doctor_signature(AppState& state);
// Json is decoded by Args::value, which passes on anything present under the key, null included,
// so checking the shape is left to the body.
CommandOutcome save_doctor_signature(AppState& state, const Json& input);
CommandOutcome get_ledger(AppState& state);
CommandOutcome update_reference_preferences(AppState& state, const ReferencePreferencesInput& input);
CommandOutcome list_clinics(AppState& state);
CommandOutcome create_clinic(AppState& state);
CommandOutcome update_clinic(AppState& state, const ClinicInput& input);
// Arguments are decoded in order, so when both the id and the record are bad the refusal names the
// id's key.
CommandOutcome update_clinic_by_id(AppState& state, const Uuid& id, const ClinicInput& input);
CommandOutcome archive_clinic(AppState& state, const Uuid& id);
CommandOutcome activate_clinic(AppState& state, const Uuid& id);
CommandOutcome pick_clinic_logo(AppState& state);
CommandOutcome upload_clinic_logo(AppState& state, const Uuid& id);
CommandOutcome get_clinic_logo(AppState& state, const Uuid& clinic_id);
CommandOutcome delete_clinic_logo(AppState& state);
CommandOutcome create_equipment(AppState& state, const EquipmentInput& input);
CommandOutcome update_equipment(AppState& state, const Uuid& id, const EquipmentInput& input);
CommandOutcome search_patients(AppState& state, const std::string& query);
CommandOutcome create_patient(AppState& state, const PatientInput& input);
CommandOutcome update_patient(AppState& state, const Uuid& id, const PatientInput& input);
CommandOutcome delete_patient(AppState& state, const Uuid& id);
CommandOutcome resolve_review_patient(AppState& state, const ResolveReviewPatientInput& input);

}  // namespace sormavine::commands
