/*
 * Declares the report inputs and the command bodies that use them. A record's decode runs first on
 * the page's JSON, and the result then goes with the AppState to the matching function, which
 * returns a CommandOutcome holding the reply or the rejection. Commands without a record take an
 * id, a handle or raw JSON.
 */
#pragma once
// Command bodies: report engine, emission, history and PDFs.
// Record inputs arrive decoded; the context is checked by the bodies.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/command.h"
#include "util/record.h"
#include "util/uuid.h"

namespace sormavine::commands {

struct ReportDataInput {
    static constexpr std::string_view kRecord = "ReportDataInput";
    // Raw JSON that decode accepts in any shape; the command itself insists on an object.
    Json context;
    Json extracted;
    static Decoded<ReportDataInput> decode(const Json& value);
};

struct ValidateReportInput {
    static constexpr std::string_view kRecord = "ValidateReportInput";
    Json context;
    Json extracted;
    std::optional<std::string> conclusion_override;
    // May stand alone here: validate_report asks for no rectification beside it.
    std::optional<Uuid> supersedes_report_id;
    std::optional<Uuid> clinic_id;
    static Decoded<ValidateReportInput> decode(const Json& value);
};

struct GenerateReportInput {
    static constexpr std::string_view kRecord = "GenerateReportInput";
    Uuid emission_id;
    Json context;
    Json extracted;
    // Must come together with extraction_proof, or generate_report refuses the request.
    std::optional<Json> extracted_original;
    std::optional<std::string> extraction_proof;
    std::optional<std::string> conclusion_override;
    std::optional<Uuid> supersedes_report_id;
    // Must come together with supersedes_report_id, under the same rule.
    std::optional<std::string> rectification;
    std::optional<Uuid> clinic_id;
    static Decoded<GenerateReportInput> decode(const Json& value);
};

CommandOutcome validate_report(AppState& state, const ValidateReportInput& input);
CommandOutcome recalculate_report(AppState& state, const ReportDataInput& input);
CommandOutcome builder_conclusion(AppState& state, const Json& input);
CommandOutcome builder_measurements(AppState& state, const Json& input);
CommandOutcome generate_report(AppState& state, const GenerateReportInput& input);
CommandOutcome open_report_pdf(AppState& state, const Uuid& id);
// The handle names a PDF in state.pdf_store, whereas open_report_pdf takes a report id.
CommandOutcome save_report_pdf(AppState& state, const Uuid& handle);
CommandOutcome get_report_history(AppState& state);
CommandOutcome get_report_revision(AppState& state, const Uuid& id);
CommandOutcome discard_report_pdf(AppState& state, const Uuid& handle);

}  // namespace sormavine::commands
