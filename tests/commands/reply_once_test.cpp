/*
 * Checks that a wrapped reply callback is answered exactly once, whatever happens to its copies.
 * The copies share one answer: the first call gets through and later calls are dropped. If the
 * last copy goes away uncalled, the internal error is sent in its place, which also covers a task
 * that a worker pool refuses and destroys.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "commands/reply_once.h"
#include "util/runtime.h"

namespace sormavine {
namespace {

const char* kLost = R"({"code":"internal_error","message":"O aplicativo não conseguiu concluir esta ação."})";

TEST(ReplyExactlyOnce, FirstReplyWinsAndLaterOnesAreDropped) {
    std::vector<CommandReply> got;
    {
        auto reply = reply_exactly_once([&](CommandReply r) { got.push_back(std::move(r)); });
        auto copy = reply;
        reply(CommandReply{true, "1"});
        copy(CommandReply{true, "2"});
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].json_text, "1");
}

TEST(ReplyExactlyOnce, DroppedUnansweredAnswersInternalError) {
    std::vector<CommandReply> got;
    {
        auto reply = reply_exactly_once([&](CommandReply r) { got.push_back(std::move(r)); });
        auto copy = reply;  // the last copy going away is what counts
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].ok);
    EXPECT_EQ(got[0].json_text, kLost);
}

TEST(ReplyExactlyOnce, AWorkerThatCannotStartAnswersInternalError) {
    // The launcher returns false without running the task, so the pool sees a thread that could
    // not start.
    WorkerPool pool(std::chrono::seconds(1), [](std::function<void()>) { return false; });
    std::promise<CommandReply> answered;
    bool ran = false;
    auto reply = reply_exactly_once([&](CommandReply r) { answered.set_value(std::move(r)); });
    // The reply is moved into the task, so no copy stays in the test to hold the answer back.
    EXPECT_FALSE(pool.spawn([&ran, reply = std::move(reply)] {
        ran = true;
        reply(CommandReply{true, "null"});
    }));
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_FALSE(ran);
    EXPECT_EQ(future.get().json_text, kLost);
}

}  // namespace
}  // namespace sormavine
