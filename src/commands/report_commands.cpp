#include "commands/report_commands.h"

#include "commands/not_implemented.h"
#include "pdf/save_pdf.h"

namespace sormavine::commands {

CommandOutcome validate_report(AppState&, const Json&) { return not_implemented(); }
CommandOutcome recalculate_report(AppState&, const Json&) { return not_implemented(); }
CommandOutcome builder_conclusion(AppState&, const Json&) { return not_implemented(); }
CommandOutcome builder_measurements(AppState&, const Json&) { return not_implemented(); }
CommandOutcome generate_report(AppState&, const Json&) { return not_implemented(); }
CommandOutcome open_report_pdf(AppState&, const Uuid&) { return not_implemented(); }
CommandOutcome save_report_pdf(AppState& state, const Uuid& handle) {
    auto saved = save_stored_pdf(state.pdf_store, *state.file_dialog, handle);
    if (!saved) return reject(std::move(saved.error()));
    return ReplyValue(Json(*saved));
}
CommandOutcome get_report_history(AppState&) { return not_implemented(); }
CommandOutcome get_report_revision(AppState&, const Uuid&) { return not_implemented(); }
CommandOutcome discard_report_pdf(AppState& state, const Uuid& handle) {
    return to_outcome(state.pdf_store.discard(handle));
}

}  // namespace sormavine::commands
