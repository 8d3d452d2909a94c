/*
 * Turns decoded report requests into service calls, and their results into replies for the page.
 * Requests that carry a context must name a report kind and a patient, or they are refused before
 * a call is made. JSON answers pass through as they come. Emitting or fetching a PDF works with
 * state.pdf_store and replies with a handle record, while saving and discarding take a handle into
 * that same store.
 */
#include "commands/report_commands.h"

#include "api/documents/report_pdf_requests.h"
#include "commands/report_context.h"
#include "error/messages.h"
#include "pdf/save_pdf.h"

namespace sormavine::commands {

namespace {

constexpr ErrorKind kIncompleteEmission{
    "bad_request", "A tentativa de emissão está incompleta. Volte à conferência e tente novamente."};

// An empty optional becomes an explicit null, so its key still appears in the body.
Json uuid_or_null(const std::optional<Uuid>& id) { return id ? Json(id->to_string()) : Json(nullptr); }
Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
Json value_or_null(const std::optional<Json>& value) { return value ? *value : Json(nullptr); }

CommandOutcome reply_json(Result<Json> result) { return to_outcome(std::move(result)); }

// The handle record writes its own JSON through to_json; a failure is moved out of the result into
// the rejection.
CommandOutcome reply_handle(Result<ReportPdfHandle> result) {
    if (!result) return reject(std::move(result.error()));
    return ReplyValue(result->to_json());
}

}  // namespace

// decode::any takes a context of whatever shape, even a number; require_report_context judges it
// later, when the command runs.
Decoded<ReportDataInput> ReportDataInput::decode(const Json& value) {
    ReportDataInput out;
    RecordReader reader(value, kRecord);
    reader.read("context", out.context, decode::any).read("extracted", out.extracted, decode::any);
    return reader.finish(std::move(out));
}

// read is for members that must be there, optional for those that may be absent or null. finish
// then returns either the filled record or the complaint, so no half-read record gets out.
Decoded<ValidateReportInput> ValidateReportInput::decode(const Json& value) {
    ValidateReportInput out;
    RecordReader reader(value, kRecord);
    reader.read("context", out.context, decode::any)
        .read("extracted", out.extracted, decode::any)
        .optional("conclusion_override", out.conclusion_override, decode::text)
        .optional("supersedes_report_id", out.supersedes_report_id, decode::uuid)
        .optional("clinic_id", out.clinic_id, decode::uuid);
    return reader.finish(std::move(out));
}

// The members that belong in pairs are not compared here: an input with extraction_proof but no
// extracted_original decodes well and is refused by generate_report.
Decoded<GenerateReportInput> GenerateReportInput::decode(const Json& value) {
    GenerateReportInput out;
    RecordReader reader(value, kRecord);
    reader.read("emission_id", out.emission_id, decode::uuid)
        .read("context", out.context, decode::any)
        .read("extracted", out.extracted, decode::any)
        .optional("extracted_original", out.extracted_original, decode::any)
        .optional("extraction_proof", out.extraction_proof, decode::text)
        .optional("conclusion_override", out.conclusion_override, decode::text)
        .optional("supersedes_report_id", out.supersedes_report_id, decode::uuid)
        .optional("rectification", out.rectification, decode::text)
        .optional("clinic_id", out.clinic_id, decode::uuid);
    return reader.finish(std::move(out));
}

CommandOutcome recalculate_report(AppState& state, const ReportDataInput& input) {
    if (auto checked = require_report_context(input.context); !checked) return reject(std::move(checked.error()));
    Json body = {{"context", input.context}, {"extracted", input.extracted}};
    return reply_json(state.api->request_json(HttpMethod::Post, "recalculate", body));
}

CommandOutcome validate_report(AppState& state, const ValidateReportInput& input) {
    if (auto checked = require_report_context(input.context); !checked) return reject(std::move(checked.error()));
    // With no clinic chosen the body still holds "clinic_id": null, and the same goes for the
    // other two optional members.
    Json body = {
        {"context", input.context},
        {"extracted", input.extracted},
        {"conclusion_override", text_or_null(input.conclusion_override)},
        {"supersedes_report_id", uuid_or_null(input.supersedes_report_id)},
        {"clinic_id", uuid_or_null(input.clinic_id)},
    };
    return reply_json(state.api->request_json(HttpMethod::Post, "validate-report", body));
}

// The page's JSON is forwarded untouched, and unlike the report commands above it needs no
// context.
CommandOutcome builder_conclusion(AppState& state, const Json& input) {
    return reply_json(state.api->send_json(HttpMethod::Post, "me/report-builder/conclusion", input));
}

CommandOutcome builder_measurements(AppState& state, const Json& input) {
    return reply_json(state.api->send_json(HttpMethod::Post, "me/report-builder/measurements", input));
}

CommandOutcome generate_report(AppState& state, const GenerateReportInput& input) {
    if (auto checked = require_report_context(input.context); !checked) return reject(std::move(checked.error()));
    // Each pair vouches for its other half: one without the other is an
    // attempt the page did not finish assembling.
    if (input.extracted_original.has_value() != input.extraction_proof.has_value() ||
        input.rectification.has_value() != input.supersedes_report_id.has_value()) {
        // A rectification without supersedes_report_id compares true with false and ends here;
        // both present or both absent go on. The two pairs are independent, so a request may carry
        // one pair and not the other.
        return reject(CommandError::of(kIncompleteEmission));
    }
    // emission_id is the page's own and none is made up here, so sending the same input again
    // carries the same id.
    Json body = {
        {"emission_id", input.emission_id.to_string()},
        {"context", input.context},
        {"extracted", input.extracted},
        {"extracted_original", value_or_null(input.extracted_original)},
        {"extraction_proof", text_or_null(input.extraction_proof)},
        {"conclusion_override", text_or_null(input.conclusion_override)},
        {"supersedes_report_id", uuid_or_null(input.supersedes_report_id)},
        {"rectification", text_or_null(input.rectification)},
        {"clinic_id", uuid_or_null(input.clinic_id)},
    };
    return reply_handle(emit_report_pdf(*state.api, state.pdf_store, body));
}

// Takes a report's id, not a store handle; the handle to use afterwards comes in the reply.
CommandOutcome open_report_pdf(AppState& state, const Uuid& id) {
    return reply_handle(fetch_report_pdf(*state.api, state.pdf_store, id));
}

CommandOutcome save_report_pdf(AppState& state, const Uuid& handle) {
    auto saved = save_stored_pdf(state.pdf_store, *state.file_dialog, handle);
    if (!saved) return reject(std::move(saved.error()));
    // Success replies with the value save_stored_pdf gave, as JSON.
    return ReplyValue(Json(*saved));
}

CommandOutcome get_report_history(AppState& state) {
    return reply_json(state.api->request_json(HttpMethod::Get, "me/reports"));
}

CommandOutcome get_report_revision(AppState& state, const Uuid& id) {
    // The id was parsed into a Uuid, so its text form has nothing to escape and can be joined into
    // the path.
    return reply_json(
        state.api->request_json(HttpMethod::Get, "reports/" + id.to_string() + "/revision?include_clinic=true"));
}

// Works on the local store alone and makes no service call.
CommandOutcome discard_report_pdf(AppState& state, const Uuid& handle) {
    return to_outcome(state.pdf_store.discard(handle));
}

}  // namespace sormavine::commands
