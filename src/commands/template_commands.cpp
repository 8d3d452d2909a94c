/*
 * Carries out the page's commands on report templates and training samples. Template edits go out
 * as JSON, while photo imports and training uploads first exchange staged file ids for the files
 * and go out as multipart. A report kind is checked before it becomes part of a path. A training
 * file comes back whole, as base64 with its type.
 */
#include "commands/template_commands.h"

#include "files/exam_files.h"
#include "error/messages.h"
#include "util/base64.h"

namespace sormavine::commands {

namespace {

constexpr const char* kInvalidFile = "invalid_file";
constexpr const char* kInvalidKindMessage = "Tipo de laudo inválido.";
constexpr const char* kTemplatesPath = "me/report-templates";
// 12 MiB, that is 12 × 1024 × 1024. training_file applies it both when sending the request and
// when reading the body.
constexpr std::size_t kMaxTrainingFileBytes = 12582912;

CommandOutcome invalid_file(std::string_view message) { return reject(CommandError::make(kInvalidFile, message)); }

// Inserts the kind unescaped, so a caller must have passed it through is_valid_report_kind first.
std::string training_path(std::string_view report_kind) { return "me/training/" + std::string(report_kind); }

std::string sample_path(const Uuid& id, std::string_view action) {
    return "me/training-samples/" + id.to_string() + "/" + std::string(action);
}

// The Content-Type as sent when every byte is visible ASCII or a tab.
std::string sample_mime_type(const HttpResponse& response) {
    auto value = response.header("Content-Type");
    if (!value) return "application/octet-stream";
    for (unsigned char c : *value) {
        // One byte outside the range discards the whole value. "text/plain; charset=utf-8" passes,
        // its space being 0x20, while a value holding the byte 0xE9 becomes
        // application/octet-stream.
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return "application/octet-stream";
    }
    return std::string(*value);
}

}  // namespace

// id and revision may be left out; save_report_template looks at id alone to choose between
// updating and creating.
Decoded<TemplateInput> TemplateInput::decode(const Json& value) {
    TemplateInput out;
    RecordReader reader(value, kRecord);
    reader.optional("id", out.id, decode::uuid)
        .optional("revision", out.revision, decode::i32)
        .read("name", out.name, decode::text)
        .read("report_kind", out.report_kind, decode::text)
        .read("body", out.body, decode::text);
    return reader.finish(std::move(out));
}

// The size counts bytes. "kind_2" passes, while "Kind", "a/b" and ".." fail, so an accepted kind
// cannot add or climb a path segment.
bool is_valid_report_kind(std::string_view kind) {
    if (kind.empty() || kind.size() > 80) return false;
    for (char c : kind) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

CommandOutcome list_report_templates(AppState& state, bool examples) {
    return to_outcome(
        state.api->request_json(HttpMethod::Get, examples ? "me/report-templates/examples" : kTemplatesPath));
}

CommandOutcome save_report_template(AppState& state, const TemplateInput& input) {
    Json body;
    // An exception while the body is built becomes a rejection here and does not leave the
    // command.
    try {
        body = Json{
            {"id", input.id ? Json(input.id->to_string()) : Json(nullptr)},
            {"revision", input.revision ? Json(*input.revision) : Json(nullptr)},
            {"name", input.name},
            {"report_kind", input.report_kind},
            {"body", input.body},
        };
    } catch (...) {
        return reject(CommandError::make("invalid_request", "Dados inválidos."));
    }
    // With an id the template is replaced by PUT at its own path; without one it is created by
    // POST on the collection. The body is the same and names id and revision either way, as null
    // when absent.
    if (input.id) {
        return to_outcome(
            state.api->request_json(HttpMethod::Put, std::string(kTemplatesPath) + "/" + input.id->to_string(), body));
    }
    return to_outcome(state.api->request_json(HttpMethod::Post, kTemplatesPath, body));
}

CommandOutcome delete_report_template(AppState& state, const Uuid& id) {
    // The DELETE carries an empty JSON object as its body.
    return to_outcome(state.api->send_json(HttpMethod::Delete, std::string(kTemplatesPath) + "/" + id.to_string(),
                                           Json::object()));
}

CommandOutcome import_report_template(AppState& state, const std::vector<Uuid>& ids, const std::string& report_kind) {
    // The count and the repeats are checked on the ids alone, before the staged files are looked
    // up.
    if (ids.empty() || ids.size() > kMaxStagedFiles || !all_distinct(ids)) {
        return invalid_file("Use de uma a cinco fotos distintas.");
    }
    auto files = resolve_staged_files(state.staged_files, ids);
    // Whatever the reason the ids did not resolve, the user is asked to choose the photos again.
    if (!files) return invalid_file("Selecione as fotos novamente.");
    for (const auto& file : *files) {
        // One file of another type refuses the whole import, so nothing is sent even if the other
        // four are photos.
        if (!file.mime.starts_with("image/")) return invalid_file("Selecione fotos do laudo de exemplo.");
    }
    // Here the kind travels as a form field, not in the path as in upload_training.
    return to_outcome(state.api->send_authorized_multipart("me/report-templates/import", *files,
                                                           TextPart{"report_kind", report_kind}));
}

CommandOutcome get_training(AppState& state, const std::string& report_kind) {
    if (!is_valid_report_kind(report_kind)) return reject(CommandError::make("invalid_request", kInvalidKindMessage));
    return to_outcome(state.api->request_json(HttpMethod::Get, training_path(report_kind)));
}

CommandOutcome upload_training(AppState& state, const std::vector<Uuid>& ids, const std::string& report_kind) {
    if (!is_valid_report_kind(report_kind)) return reject(CommandError::make("invalid_request", kInvalidKindMessage));
    if (ids.empty() || ids.size() > kMaxStagedFiles) return invalid_file("Envie até cinco arquivos.");
    auto files = resolve_staged_files(state.staged_files, ids);
    if (!files) return invalid_file("Selecione os arquivos novamente.");
    // The path already names the kind, so the text part is left empty.
    return to_outcome(state.api->send_authorized_multipart(training_path(report_kind), *files, TextPart{}));
}

CommandOutcome retry_training(AppState& state, const Uuid& id) {
    return to_outcome(state.api->request_json(HttpMethod::Post, sample_path(id, "retry")));
}

CommandOutcome training_file(AppState& state, const Uuid& id) {
    // The cap also stops an announced or endless body past 12 MiB + 1.
    auto response = state.api->send_authorized(HttpMethod::Get, sample_path(id, "file"), std::nullopt,
                                               kMaxTrainingFileBytes);
    if (!response) return reject(std::move(response.error()));
    // The status is tested before the body is read, so an error answer becomes a rejection and
    // never reaches the page as a file.
    if (!response->is_success()) return reject(error_from_response(*response));
    std::string mime_type = sample_mime_type(*response);
    auto body = response->read_body(kMaxTrainingFileBytes);
    if (!body) {
        // Only an oversized body gets its own message; other read failures count as network
        // errors.
        if (body.error() == BodyFailure::TooLarge) return invalid_file("Referência muito grande.");
        return reject(CommandError::of(errors::kNetworkError));
    }
    // A view into body, not a copy: body must stay alive until encode_base64 has run.
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(body->data()), body->size());
    // Base64 writes 4 characters for 3 bytes, so a file at the 12,582,912-byte cap gives a text of
    // 16,777,216 characters.
    return ReplyValue(TrainingFileReply{.base64 = encode_base64(bytes), .mime_type = std::move(mime_type)}.to_json());
}

}  // namespace sormavine::commands
