#pragma once
// The page's first questions, answered ahead: as the program starts, while the
// window and the page load, it asks what the page asks first (whether a
// session is stored and, when one is, the profile and the report schema of
// the first load). The first call of each such command takes the reply worked
// out for it, waiting for it if it is still on its way; later calls are
// answered anew. What was not taken is dropped at every change of session: a
// bootstrap_session answered anew (a reloaded page, the error screen's
// retry), a sign-in, a sign-out and an account deletion.
//
// Only a worker looks here: a reply may still be on its way, and the main
// thread must never wait for a request.
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command.h"

namespace sormavine {

struct AppState;

class EarlyReplies {
public:
    // Works the reply of `command` out on a worker, for its first call; a
    // command already started, or anything once the replies were dropped, is
    // left as it is.
    void start(std::string_view command, std::function<CommandReply()> work);
    // The reply worked out for `command`, once; nothing when none was started
    // or it was taken or dropped already.
    std::optional<CommandReply> take(std::string_view command);
    // Drops every reply not taken yet, and starts nothing after.
    void drop_untaken();

private:
    std::mutex mutex_;
    // A taken or dropped command keeps its entry, emptied, so that it is
    // never started again.
    std::map<std::string, std::future<CommandReply>, std::less<>> replies_;
    bool dropped_ = false;
};

// Starts the start-up questions: bootstrap_session, then, when it holds a
// session, get_me and get_report_schema.
void answer_start_up_ahead(AppState& state);

}  // namespace sormavine
