/*
 * Describes the shape of each record as a constant table, and turns each table into a distinct
 * input type. A row holds a camelCase name, a snake_case name and the kind of value; a spec joins
 * a table to the record's name, and WireRecord takes that spec as a template argument. The command
 * bodies then send the resulting record's body to the service.
 */
#pragma once
// The record inputs of the profile, patient, equipment and clinic commands,
// member by member in declaration order (which the array form follows).
#include "commands/wire_record.h"

namespace sormavine {

namespace record_members {

using K = WireKind;

// Row order matters: in the array form element 0 is fullName and element 1 is crm, so swapping
// rows would silently exchange values of the same kind.
inline constexpr WireMember kProfile[] = {
    {"fullName", "full_name", K::OptionalText}, {"crm", "crm", K::OptionalText},
    {"crmUf", "crm_uf", K::OptionalText},       {"rqe", "rqe", K::OptionalText},
    {"specialty", "specialty", K::OptionalText},
};

inline constexpr WireMember kReferencePreferences[] = {
    {"preferences", "preferences", K::TextMap},
};

// A row inserted before birthdateIso would move it from the third place in the array form.
inline constexpr WireMember kPatient[] = {
    {"fullName", "full_name", K::Text},
    {"cpf", "cpf", K::OptionalText},
    {"birthdateIso", "birthdate_iso", K::Text},
};

// Repeats the three patient rows after patientId, so fullName is element 1 here but element 0 in
// kPatient; the two array forms are not interchangeable.
inline constexpr WireMember kResolveReviewPatient[] = {
    {"patientId", "patient_id", K::Uuid},
    {"fullName", "full_name", K::Text},
    {"cpf", "cpf", K::OptionalText},
    {"birthdateIso", "birthdate_iso", K::Text},
    {"reportKind", "report_kind", K::Text},
    {"extractedOriginal", "extracted_original", K::OptionalAny},
    {"extractionProof", "extraction_proof", K::OptionalText},
};

// archived has a kind of its own, unlike the text rows above it.
inline constexpr WireMember kEquipment[] = {
    {"manufacturer", "manufacturer", K::Text},
    {"model", "model", K::Text},
    {"serialNumber", "serial_number", K::OptionalText},
    {"assetTag", "asset_tag", K::OptionalText},
    {"anvisaRegistration", "anvisa_registration", K::OptionalText},
    {"archived", "archived", K::FlagFalseIfAbsent},
};

// Every row has an optional kind, and reportRetentionYears is the one that is not text.
inline constexpr WireMember kClinic[] = {
    {"name", "name", K::OptionalText},
    {"address", "address", K::OptionalText},
    {"phone", "phone", K::OptionalText},
    {"whatsapp", "whatsapp", K::OptionalText},
    {"email", "email", K::OptionalText},
    {"website", "website", K::OptionalText},
    {"cnpj", "cnpj", K::OptionalText},
    {"reportRetentionYears", "report_retention_years", K::OptionalInt32},
    {"label", "label", K::OptionalText},
};

}  // namespace record_members

// The specs are inline so that every source file including this header shares one object, and with
// it the same WireRecord type.
inline constexpr WireRecordSpec kProfileInput{"ProfileInput", record_members::kProfile};
inline constexpr WireRecordSpec kReferencePreferencesInput{"ReferencePreferencesInput",
                                                           record_members::kReferencePreferences};
inline constexpr WireRecordSpec kPatientInput{"PatientInput", record_members::kPatient};
inline constexpr WireRecordSpec kResolveReviewPatientInput{"ResolveReviewPatientInput",
                                                           record_members::kResolveReviewPatient};
inline constexpr WireRecordSpec kEquipmentInput{"EquipmentInput", record_members::kEquipment};
inline constexpr WireRecordSpec kClinicInput{"ClinicInput", record_members::kClinic};

using ProfileInput = WireRecord<kProfileInput>;
using ReferencePreferencesInput = WireRecord<kReferencePreferencesInput>;
using PatientInput = WireRecord<kPatientInput>;
using ResolveReviewPatientInput = WireRecord<kResolveReviewPatientInput>;
using EquipmentInput = WireRecord<kEquipmentInput>;
using ClinicInput = WireRecord<kClinicInput>;

}  // namespace sormavine
