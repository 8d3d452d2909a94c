// Bodies of the clinic-logo commands; declared with the other account
// commands.
#include "commands/account_commands.h"
#include "logo/logo_pick.h"
#include "logo/logo_transfer.h"

namespace sormavine::commands {

CommandOutcome pick_clinic_logo(AppState& state) {
    auto picked = pick_and_stage_logo(state.staged_logos, state.file_dialog.get());
    // A failed pick is a rejection carrying its own error, kept apart from a pick that succeeds
    // without a logo.
    if (!picked) return reject(std::move(picked.error()));
    // The inner value is optional: when it is empty the call still succeeds and the page receives
    // null.
    if (!*picked) return ReplyValue::null();
    return ReplyValue(**picked);
}

CommandOutcome upload_clinic_logo(AppState& state, const Uuid& id) {
    return to_outcome(upload_staged_logo(*state.api, state.staged_logos, id));
}

CommandOutcome get_clinic_logo(AppState& state, const Uuid& clinic_id) {
    // The string is wrapped in Json below so that the page receives it quoted, as a JSON string.
    auto data_url = fetch_clinic_logo(*state.api, clinic_id);
    if (!data_url) return reject(std::move(data_url.error()));
    return ReplyValue(Json(std::move(*data_url)));
}

CommandOutcome delete_clinic_logo(AppState& state) { return to_outcome(remove_clinic_logo(*state.api)); }

}  // namespace sormavine::commands
