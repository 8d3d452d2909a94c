/*
 * Gives the profile, signature, ledger, clinic, equipment and patient commands bodies that read
 * neither the state nor their input and hand back what not_implemented() returns. When called
 * through adapt_body, a malformed id or record is refused before the body is reached.
 * clinic_commands.cpp defines the clinic and equipment bodies with the same signatures, and a
 * program can link only one definition of each.
 */
#include "commands/account_commands.h"

#include "commands/not_implemented.h"

namespace sormavine::commands {

CommandOutcome get_me(AppState&) { return not_implemented(); }
CommandOutcome update_profile(AppState&, const ProfileInput&) { return not_implemented(); }
CommandOutcome delete_account(AppState&) { return not_implemented(); }
CommandOutcome get_doctor_signature(AppState&) { return not_implemented(); }
CommandOutcome save_doctor_signature(AppState&, const Json&) { return not_implemented(); }
CommandOutcome get_ledger(AppState&) { return not_implemented(); }
CommandOutcome update_reference_preferences(AppState&, const ReferencePreferencesInput&) { return not_implemented(); }
CommandOutcome list_clinics(AppState&) { return not_implemented(); }
CommandOutcome create_clinic(AppState&) { return not_implemented(); }
CommandOutcome update_clinic(AppState&, const ClinicInput&) { return not_implemented(); }
// The unnamed parameters must keep the types the header declares, since adapt_body decodes by
// them: a changed type here would define an overload and leave the declared function undefined.
CommandOutcome update_clinic_by_id(AppState&, const Uuid&, const ClinicInput&) { return not_implemented(); }
CommandOutcome archive_clinic(AppState&, const Uuid&) { return not_implemented(); }
CommandOutcome activate_clinic(AppState&, const Uuid&) { return not_implemented(); }
CommandOutcome create_equipment(AppState&, const EquipmentInput&) { return not_implemented(); }
CommandOutcome update_equipment(AppState&, const Uuid&, const EquipmentInput&) { return not_implemented(); }
CommandOutcome search_patients(AppState&, const std::string&) { return not_implemented(); }
CommandOutcome create_patient(AppState&, const PatientInput&) { return not_implemented(); }
CommandOutcome update_patient(AppState&, const Uuid&, const PatientInput&) { return not_implemented(); }
CommandOutcome delete_patient(AppState&, const Uuid&) { return not_implemented(); }
CommandOutcome resolve_review_patient(AppState&, const ResolveReviewPatientInput&) { return not_implemented(); }

}  // namespace sormavine::commands
