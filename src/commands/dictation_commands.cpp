#include "commands/dictation_commands.h"

#include "api/dictation/dictation_connection.h"
#include "error/messages.h"
#include "util/identity.h"

namespace sormavine::commands {

namespace {

CommandError dictation_failed_error() { return CommandError::of(errors::kDictationFailed); }

// On every way out of the session, an escaping fault included, before the
// reply is written: the session's end of the watch closes (a later signal
// changes nothing and wakes nothing), then the slot empties.
class SessionEnd {
public:
    SessionEnd(DictationSlot& slot, Uuid id, std::shared_ptr<ControlWatch> control)
        : slot_(slot), id_(id), control_(std::move(control)) {}
    ~SessionEnd() {
        control_->close_receiver();
        slot_.release(id_);
    }
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

private:
    DictationSlot& slot_;
    Uuid id_;
    std::shared_ptr<ControlWatch> control_;
};

}  // namespace

CommandOutcome start_dictation(AppState& state, std::shared_ptr<EventChannel> events, std::optional<Json> builder,
                               const std::string& window_label, std::uint64_t page) {
    if (window_label != kMainWindowLabel) return reject(dictation_failed_error());
    Uuid id = Uuid::new_v4();
    auto control = std::make_shared<ControlWatch>();
    switch (state.dictation.claim(DictationHandle{id, control})) {
        case ClaimResult::Broken: return reject(dictation_failed_error());
        case ClaimResult::Active:
            return reject(CommandError::of(errors::kDictationActive));
        case ClaimResult::Claimed: break;
    }
    Result<void> result;
    {
        SessionEnd session_end(state.dictation, id, control);
        // The page died between its call and this claim: its cancel found the
        // slot empty, and nobody would hear what this session records. Read
        // after the claim, so that a page gone after it is the cancel's.
        if (page == state.main_page.load()) {
            DictationEventSink sink{
                .send = [&events](const Json& event) { return events->send(event); },
                .wait_room = [&events](std::function<void()> wake) { return events->wait_room(std::move(wake)); },
            };
            result = connect_dictation(*state.api, sink, builder, control, state.dictation_settings);
        }
    }
    // The events went into the same ordered outbox as the reply, ahead of it.
    events->end();
    return to_outcome(std::move(result));
}

void main_page_gone(AppState& state) {
    // Counted before the cancel: a start that claims the slot after the
    // cancel found it empty then sees its page is gone.
    state.main_page.fetch_add(1);
    signal_dictation(state.dictation, true);
}

}  // namespace sormavine::commands
