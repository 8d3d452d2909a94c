/*
 * On a worker thread, sends a requested number of numbered records through a channel, ends it and
 * replies with that number; compiled only when SORMAVINE_AUTOMATION is non-zero.
 */
#include "app/automation_probe.h"

#if SORMAVINE_AUTOMATION
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "util/runtime.h"

namespace sormavine {

bool run_channel_probe(CommandCall call) {
    WorkerPool::shared().spawn([call = std::move(call)] {
        Args args(call.name, call.args);
        auto id = args.channel("events");
        auto count = args.value("count");
        // The order matters: each test guards the dereference in the next. A count of 0 is valid
        // and sends no records.
        if (!id || !count || !json_as_u64(*count) || *json_as_u64(*count) > 10000) {
            call.reply(reply_from_outcome(reject(ArgumentRefusal{"invalid probe arguments"})));
            return;
        }
        auto channel = call.open_channel(*id);
        std::uint64_t n = *json_as_u64(*count);
        for (std::uint64_t i = 0; i < n; ++i) channel->send(Json{{"n", i}});
        channel->end();
        call.reply(CommandReply{true, std::to_string(n)});
    });
    return true;
}

}  // namespace sormavine
#endif
