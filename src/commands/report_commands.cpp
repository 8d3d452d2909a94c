#include "commands/report_commands.h"

#include "api/documents/report_pdf_requests.h"
#include "commands/args.h"
#include "commands/report_context.h"
#include "error/messages.h"
#include "pdf/save_pdf.h"
#include "util/json_record.h"

namespace sormavine::commands {

namespace {

constexpr const char* kIncompleteEmissionMessage =
    "A tentativa de emissão está incompleta. Volte à conferência e tente novamente.";

// Unwraps a member of the `input` record, or refuses the call as the shell
// refuses arguments that do not decode.
#define MEMBER(var, command, expr)                                                         \
    auto var##_field = (expr);                                                             \
    if (!var##_field) return reject(refuse_argument("input", command, var##_field.error())); \
    auto var = std::move(*var##_field)

Json uuid_or_null(const std::optional<Uuid>& id) { return id ? Json(id->to_string()) : Json(nullptr); }
Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
Json value_or_null(const std::optional<Json>& value) { return value ? *value : Json(nullptr); }

CommandOutcome reply_json(Result<Json> result) { return to_outcome(std::move(result)); }

CommandOutcome reply_handle(Result<ReportPdfHandle> result) {
    if (!result) return reject(std::move(result.error()));
    return ReplyValue(result->to_json());
}

}  // namespace

CommandOutcome recalculate_report(AppState& state, const Json& input) {
    constexpr const char* kCommand = "recalculate_report";
    MEMBER(record, kCommand, JsonRecord::open(input, "ReportDataInput", {"context", "extracted"}));
    MEMBER(context, kCommand, record.value("context"));
    MEMBER(extracted, kCommand, record.value("extracted"));
    if (auto checked = require_report_context(context); !checked) return reject(std::move(checked.error()));
    Json body = {{"context", std::move(context)}, {"extracted", std::move(extracted)}};
    return reply_json(state.api->request_json(HttpMethod::Post, "recalculate", body));
}

CommandOutcome validate_report(AppState& state, const Json& input) {
    constexpr const char* kCommand = "validate_report";
    MEMBER(record, kCommand,
           JsonRecord::open(input, "ValidateReportInput",
                            {"context", "extracted", "conclusion_override", "supersedes_report_id", "clinic_id"}));
    MEMBER(context, kCommand, record.value("context"));
    MEMBER(extracted, kCommand, record.value("extracted"));
    MEMBER(conclusion_override, kCommand, record.optional_text("conclusion_override"));
    MEMBER(supersedes_report_id, kCommand, record.optional_uuid("supersedes_report_id"));
    MEMBER(clinic_id, kCommand, record.optional_uuid("clinic_id"));
    if (auto checked = require_report_context(context); !checked) return reject(std::move(checked.error()));
    Json body = {
        {"context", std::move(context)},
        {"extracted", std::move(extracted)},
        {"conclusion_override", text_or_null(conclusion_override)},
        {"supersedes_report_id", uuid_or_null(supersedes_report_id)},
        {"clinic_id", uuid_or_null(clinic_id)},
    };
    return reply_json(state.api->request_json(HttpMethod::Post, "validate-report", body));
}

CommandOutcome builder_conclusion(AppState& state, const Json& input) {
    return reply_json(state.api->send_json(HttpMethod::Post, "me/report-builder/conclusion", input));
}

CommandOutcome builder_measurements(AppState& state, const Json& input) {
    return reply_json(state.api->send_json(HttpMethod::Post, "me/report-builder/measurements", input));
}

CommandOutcome generate_report(AppState& state, const Json& input) {
    constexpr const char* kCommand = "generate_report";
    MEMBER(record, kCommand,
           JsonRecord::open(input, "GenerateReportInput",
                            {"emission_id", "context", "extracted", "extracted_original", "extraction_proof",
                             "conclusion_override", "supersedes_report_id", "rectification", "clinic_id"}));
    MEMBER(emission_id, kCommand, record.uuid("emission_id"));
    MEMBER(context, kCommand, record.value("context"));
    MEMBER(extracted, kCommand, record.value("extracted"));
    MEMBER(extracted_original, kCommand, record.optional_value("extracted_original"));
    MEMBER(extraction_proof, kCommand, record.optional_text("extraction_proof"));
    MEMBER(conclusion_override, kCommand, record.optional_text("conclusion_override"));
    MEMBER(supersedes_report_id, kCommand, record.optional_uuid("supersedes_report_id"));
    MEMBER(rectification, kCommand, record.optional_text("rectification"));
    MEMBER(clinic_id, kCommand, record.optional_uuid("clinic_id"));

    if (auto checked = require_report_context(context); !checked) return reject(std::move(checked.error()));
    // Each pair vouches for its other half: one without the other is an
    // attempt the page did not finish assembling.
    if (extracted_original.has_value() != extraction_proof.has_value() ||
        rectification.has_value() != supersedes_report_id.has_value()) {
        return reject(CommandError::make(errors::kBadRequest, kIncompleteEmissionMessage));
    }
    Json body = {
        {"emission_id", emission_id.to_string()},
        {"context", std::move(context)},
        {"extracted", std::move(extracted)},
        {"extracted_original", value_or_null(extracted_original)},
        {"extraction_proof", text_or_null(extraction_proof)},
        {"conclusion_override", text_or_null(conclusion_override)},
        {"supersedes_report_id", uuid_or_null(supersedes_report_id)},
        {"rectification", text_or_null(rectification)},
        {"clinic_id", uuid_or_null(clinic_id)},
    };
    return reply_handle(emit_report_pdf(*state.api, state.pdf_store, body));
}

CommandOutcome open_report_pdf(AppState& state, const Uuid& id) {
    return reply_handle(fetch_report_pdf(*state.api, state.pdf_store, id));
}

CommandOutcome save_report_pdf(AppState& state, const Uuid& handle) {
    auto saved = save_stored_pdf(state.pdf_store, *state.file_dialog, handle);
    if (!saved) return reject(std::move(saved.error()));
    return ReplyValue(Json(*saved));
}

CommandOutcome get_report_history(AppState& state) {
    return reply_json(state.api->request_json(HttpMethod::Get, "me/reports"));
}

CommandOutcome get_report_revision(AppState& state, const Uuid& id) {
    return reply_json(
        state.api->request_json(HttpMethod::Get, "reports/" + id.to_string() + "/revision?include_clinic=true"));
}

CommandOutcome discard_report_pdf(AppState& state, const Uuid& handle) {
    return to_outcome(state.pdf_store.discard(handle));
}

#undef MEMBER

}  // namespace sormavine::commands
