#pragma once
// Strict typed decoding of the report-schema contract: each record is read
// from an object (unknown keys skipped) or from an array of all its members in
// member order; nothing is converted, trimmed or defaulted.

#include "schema/contract.h"
#include "util/record.h"

namespace sormavine::schema {

// The failure text is for diagnostics only; no caller shows it.
Decoded<SchemaContract> decode_schema_contract(const Json& value);

// The record decoders the contract is made of, usable on their own.
Decoded<Category> decode_category(const Json& value);
Decoded<Group> decode_group(const Json& value);
Decoded<Report> decode_report(const Json& value);
Decoded<TechnicalIndication> decode_technical_indication(const Json& value);
Decoded<TechnicalDefaults> decode_technical_defaults(const Json& value);
Decoded<ExamTechnical> decode_exam_technical(const Json& value);
Decoded<Field> decode_field(const Json& value);
Decoded<OptionItem> decode_option_item(const Json& value);
Decoded<ReferenceSetting> decode_reference_setting(const Json& value);
Decoded<ReferenceDependency> decode_reference_dependency(const Json& value);
Decoded<FieldInputKind> decode_field_input_kind(const Json& value);
Decoded<CapturePolicy> decode_capture_policy(const Json& value);

}  // namespace sormavine::schema
