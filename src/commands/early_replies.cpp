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

// Why a reply asked ahead never reaches another session, with no rule for
// signing in or out: the profile and the schema are asked only for the
// session stored at start, and only the page's start-up takes them. Its first
// bootstrap_session takes the start-up answer, and its first load asks for
// both in the same turn of the page's event loop as that answer arrives,
// before the physician can do anything, so no sign-in or sign-out can come
// between. Every other way to a fresh start (a reloaded page, the error
// screen's retry) begins with a bootstrap_session answered anew, which drops
// what is left.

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
