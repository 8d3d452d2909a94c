#pragma once
// The page's first questions, answered ahead: as the program starts, while the
// window and the page load, it asks what the page asks first (whether a
// session is stored and, when one is, the profile and the report schema of
// the first load). The first call of each such command takes the reply worked
// out for it, waiting for it if it is still on its way; later calls, such as
// the error screen's retry, are answered anew.
#include <chrono>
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
    // command already started is left as it is.
    void start(std::string_view command, std::function<CommandReply()> work);
    // The reply worked out for `command`, once; nothing when none was started,
    // it was taken or dropped already, or it is in but was started too long
    // ago (it would be stale).
    std::optional<CommandReply> take(std::string_view command);
    // Drops every reply not taken yet: signing in or out makes them another
    // session's.
    void drop_untaken();

private:
    struct Early {
        std::shared_future<CommandReply> reply;
        std::chrono::steady_clock::time_point started;
    };
    std::mutex mutex_;
    std::map<std::string, Early, std::less<>> replies_;
};

// Starts the start-up questions: bootstrap_session, then, when it holds a
// session, get_me and get_report_schema.
void answer_start_up_ahead(AppState& state);

}  // namespace sormavine
