/*
 * Answers two commands without calling the service: fixed facts about the program, and a dictation
 * stop that is refused unless it comes from the main window.
 */
#include "commands/runtime_commands.h"

#include "error/messages.h"
#include "util/identity.h"

namespace sormavine::commands {

CommandOutcome runtime_info() {
    // ordered_json keeps insertion order, so version is written before target.
    nlohmann::ordered_json info = nlohmann::ordered_json::object();
    info["version"] = kAppVersion;
    info["target"] = "linux";
    return ReplyValue(info);
}

CommandOutcome stop_dictation(AppState& state, bool cancel, const std::string& window_label) {
    if (window_label != kMainWindowLabel) {
        return reject(CommandError::of(errors::kDictationFailed));
    }
    signal_dictation(state.dictation, cancel);
    return ReplyValue::null();
}

}  // namespace sormavine::commands
