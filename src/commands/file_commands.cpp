/*
 * Connects the page's worksheet calls to the staged-file store and the service. Picking and
 * discarding work on state.staged_files, and processing resolves ids against that same store, then
 * sends the files with the exam context in one multipart request.
 */
#include "commands/file_commands.h"

#include "commands/report_context.h"
#include "files/exam_files.h"

namespace sormavine::commands {

CommandOutcome pick_worksheet_files(AppState& state, const std::vector<Uuid>& current) {
    auto views = pick_exam_files(state.staged_files, state.file_dialog.get(), current);
    if (!views) return reject(std::move(views.error()));
    // Starts as an array, so an empty list of views is written as [] and not as null.
    nlohmann::ordered_json reply = nlohmann::ordered_json::array();
    for (const auto& view : *views) reply.push_back(view.to_json());
    return ReplyValue(reply);
}

CommandOutcome discard_worksheet_file(AppState& state, const Uuid& id) {
    discard_staged_file(state.staged_files, id);
    return ReplyValue::null();
}

CommandOutcome process_worksheet(AppState& state, const std::vector<Uuid>& ids, const Json& context) {
    if (auto checked = require_report_context(context); !checked) return reject(std::move(checked.error()));
    // Checked before any file is resolved or sent. Two equal ids fail here even though their
    // number is within the limit.
    if (ids.empty() || ids.size() > kMaxStagedFiles || !all_distinct(ids)) {
        return reject(CommandError::make("invalid_file", "Selecione entre 1 e " + std::to_string(kMaxStagedFiles) +
                                                             " arquivos distintos."));
    }
    auto files = resolve_staged_files(state.staged_files, ids);
    // A failed lookup refuses the whole call, so no partial set is sent.
    if (!files) return reject(CommandError::make(kStagedFileNotFound, kStagedFileNotFoundMessage));
    std::string context_text;
    try {
        // Compact, members in key order as held; text that is not UTF-8
        // cannot be written and is refused rather than altered.
        context_text = context.dump();
    } catch (...) {
        return reject(CommandError::make("invalid_request", "Dados do exame inválidos."));
    }
    return to_outcome(state.api->send_authorized_multipart("process-worksheet", *files, TextPart{"context", context_text}));
}

}  // namespace sormavine::commands
