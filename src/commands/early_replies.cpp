#include "commands/early_replies.h"

#include <memory>

#include "api/session_restore.h"
#include "commands/app_state.h"
#include "commands/account_commands.h"
#include "commands/schema_commands.h"
#include "commands/session_commands.h"
#include "error/messages.h"
#include "util/runtime.h"

namespace sormavine {

namespace {

// A reply already in when its first call comes this long after it was started
// would be stale; that happens only when the page that was to ask went away
// first.
constexpr auto kKeptFor = std::chrono::seconds(30);

}  // namespace

void EarlyReplies::start(std::string_view command, std::function<CommandReply()> work) {
    std::lock_guard lock(mutex_);
    if (replies_.contains(command)) return;
    auto promise = std::make_shared<std::promise<CommandReply>>();
    Early early{promise->get_future().share(), std::chrono::steady_clock::now()};
    bool spawned = WorkerPool::shared().spawn([promise, work = std::move(work)] {
        try {
            promise->set_value(work());
        } catch (...) {
            promise->set_value(reply_from_outcome(reject(CommandError::of(errors::kInternalError))));
        }
    });
    // No worker: the command is answered when it is called.
    if (spawned) replies_.emplace(std::string(command), std::move(early));
}

std::optional<CommandReply> EarlyReplies::take(std::string_view command) {
    std::shared_future<CommandReply> reply;
    std::chrono::steady_clock::time_point started;
    {
        std::lock_guard lock(mutex_);
        auto found = replies_.find(command);
        if (found == replies_.end() || !found->second.reply.valid()) return std::nullopt;
        reply = std::move(found->second.reply);
        started = found->second.started;
        found->second.reply = {};  // taken: the entry stays so that it is never started again
    }
    bool ready = reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (ready && std::chrono::steady_clock::now() - started > kKeptFor) return std::nullopt;
    return reply.get();
}

void EarlyReplies::drop_untaken() {
    std::lock_guard lock(mutex_);
    for (auto& [command, early] : replies_) early.reply = {};
}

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
