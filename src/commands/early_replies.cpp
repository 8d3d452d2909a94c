#include "commands/early_replies.h"

#include <memory>
#include <utility>

#include "api/session_restore.h"
#include "commands/app_state.h"
#include "commands/account_commands.h"
#include "commands/schema_commands.h"
#include "commands/session_commands.h"
#include "error/messages.h"
#include "util/runtime.h"

namespace sormavine {

void EarlyReplies::start(std::string_view command, std::function<CommandReply()> work) {
    std::lock_guard lock(mutex_);
    if (dropped_ || replies_.contains(command)) return;
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto reply = promise->get_future();
    bool spawned = WorkerPool::shared().spawn([promise, work = std::move(work)] {
        try {
            promise->set_value(work());
        } catch (...) {
            promise->set_value(reply_from_outcome(reject(CommandError::of(errors::kInternalError))));
        }
    });
    // No worker: the command is answered when it is called.
    if (spawned) replies_.emplace(std::string(command), std::move(reply));
}

std::optional<CommandReply> EarlyReplies::take(std::string_view command) {
    std::future<CommandReply> reply;
    {
        std::lock_guard lock(mutex_);
        auto found = replies_.find(command);
        if (found == replies_.end() || !found->second.valid()) return std::nullopt;
        reply = std::exchange(found->second, {});
    }
    return reply.get();
}

void EarlyReplies::drop_untaken() {
    std::lock_guard lock(mutex_);
    dropped_ = true;
    for (auto& [command, reply] : replies_) reply = {};
}

// The profile and the schema are asked ahead only for the session stored at
// start, and the page's start-up takes them in the same turn of its event loop
// as the start-up answer arrives. That alone would keep them from another
// physician; the drop at every change of session (sign-in, sign-out, account
// deletion, a bootstrap_session answered anew) holds it whatever the page
// does.

void answer_start_up_ahead(AppState& state) {
    state.early_replies.start("bootstrap_session", [&state] {
        auto result = bootstrap_session(*state.api);
        if (result && result->status == BootstrapStatus::Authenticated) {
            state.early_replies.start("get_me", [&state] { return reply_from_outcome(commands::get_me(state)); });
            state.early_replies.start("get_report_schema",
                                      [&state] { return reply_from_outcome(commands::get_report_schema(state)); });
        }
        return reply_from_outcome(commands::bootstrap_reply(std::move(result)));
    });
}

}  // namespace sormavine
