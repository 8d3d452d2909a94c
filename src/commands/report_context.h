#pragma once
// The check every report request makes before it reaches the service: the
// page must have chosen a report kind and a patient.
#include "error/command_error.h"
#include "util/json.h"

namespace sormavine {

inline constexpr ErrorKind kReportContextMissing{"bad_request", "Selecione a paciente e o tipo de laudo antes de continuar."};

// An object whose `report_kind` and `patient_id` are non-blank texts; the
// texts themselves are not judged.
Result<void> require_report_context(const Json& context);

}  // namespace sormavine
