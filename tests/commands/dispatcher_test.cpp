/*
 * Drives the command layer in process against a real AppState on a loopback address, with no
 * window or page. Most tests go through dispatch_command and look at both the reply and the thread
 * that sent it: synchronous commands must answer on the caller's thread before dispatch returns,
 * asynchronous ones from a worker. The others call run_command with handlers made on the spot, or
 * feed window events to handle_window_event. Dictation is never really started; tests claim the
 * slot in AppState with a ControlWatch of their own and read from it which signal arrived.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "app/main_window.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"

namespace sormavine {
namespace {

// Collects the replies of calls and the threads that sent them.
struct Replies {
    // Guards both vectors, which workers append to. They grow in step, so after clearing both, the
    // same index in each belongs to the same call.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<CommandReply> replies;
    std::vector<std::thread::id> threads;

    // The returned callback keeps a pointer to this object, so the object must stay alive and in
    // place until the last reply has come.
    std::function<void(CommandReply)> sink() {
        return [this](CommandReply r) {
            std::lock_guard lock(mutex);
            replies.push_back(std::move(r));
            threads.push_back(std::this_thread::get_id());
            // Notified on every reply; wait_for does its own counting.
            cv.notify_all();
        };
    }
    // Counts replies already received as well, so it may be called after they arrived. Gives up
    // after 10 s and returns false, which makes a lost reply fail the test instead of hanging it.
    bool wait_for(std::size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return replies.size() >= n; });
    }
};

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = AppState::create_with("http://127.0.0.1:9/", nullptr);
        ASSERT_TRUE(created.has_value());
        state = std::move(*created);
    }

    // Returns whether the name was known, not whether the command succeeded: refused arguments
    // still give true, and the refusal comes through the sink. For an asynchronous command the
    // reply may come after this returns, so wait on replies first.
    bool call(const std::string& name, Json args, const std::string& window = "main") {
        CommandCall c;
        c.name = name;
        c.args = std::move(args);
        c.window_label = window;
        c.reply = replies.sink();
        return dispatch_command(*state, std::move(c));
    }

    std::unique_ptr<AppState> state;
    Replies replies;
};

TEST_F(DispatcherTest, TableHoldsEveryCommandOnceWithThreeSyncOnes) {
    std::set<std::string_view> names;
    std::set<std::string_view> sync;
    for (const auto& spec : command_table()) {
        // insert reports false for a name already present, so a duplicate is named here instead of
        // only lowering the count below.
        EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
        if (spec.mode == CommandMode::Sync) sync.insert(spec.name);
    }
    // Adding or removing a command means changing this number, and a synchronous one must also be
    // listed in the set below.
    EXPECT_EQ(names.size(), 55u);
    EXPECT_EQ(sync, (std::set<std::string_view>{"runtime_info", "stop_dictation", "discard_report_pdf"}));
}

TEST_F(DispatcherTest, NamesAreMatchedExactly) {
    // Wrong case, a trailing space, an empty name and a hyphen for the underscore must all miss;
    // nothing is trimmed or folded.
    for (const char* name : {"Runtime_info", "RUNTIME_INFO", "runtime_info ", "", "get-me"}) {
        EXPECT_FALSE(call(name, Json::object())) << name;
    }
    EXPECT_EQ(command_not_found_text("nope"), "command nope not found");
    // An unknown name is reported by the return value alone; the sink gets no reply.
    EXPECT_TRUE(replies.replies.empty());
}

TEST_F(DispatcherTest, RuntimeInfoAnswersAtOnceWhateverTheArguments) {
    // Object, array, string and null all get the same answer, since this command does not decode
    // its arguments.
    for (Json args : {Json::object(), Json{{"x", 1}}, Json::array(), Json("text"), Json()}) {
        replies.replies.clear();
        ASSERT_TRUE(call("runtime_info", args));
        // Synchronous: answered before dispatch returned, on this thread.
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_TRUE(replies.replies[0].ok);
        EXPECT_EQ(replies.replies[0].json_text, R"({"version":"0.1.0","target":"linux"})");
        EXPECT_EQ(replies.threads[0], std::this_thread::get_id());
    }
}

TEST_F(DispatcherTest, AsyncCommandsDecodeOnAWorkerAndRefuseBadArguments) {
    struct Case {
        std::string name;
        Json args;
        std::string expected;
    };
    // Each row breaks one argument and pins the full text, which names the argument, the command
    // and the reason. The two delete_patient rows differ in kind: an object without the key gives
    // a missing key, while an array is refused as a whole even though it holds a well-formed UUID.
    const Case cases[] = {
        {"update_patient", Json{{"id", "not-a-uuid"}, {"input", Json::object()}},
         "invalid args `id` for command `update_patient`: UUID parsing failed: \"not-a-uuid\" is not a UUID"},
        {"get_training", Json{{"reportKind", 7}},
         "invalid args `reportKind` for command `get_training`: invalid type: integer `7`, expected a string"},
        {"login_crm", Json{{"input", "x"}},
         "invalid args `input` for command `login_crm`: invalid type: string \"x\", expected struct LoginInput"},
        {"delete_patient", Json::object(),
         "invalid args `id` for command `delete_patient`: command delete_patient missing required key id"},
        {"delete_patient", Json::array({"5f0c6a43-0000-4000-8000-000000000000"}),
         "invalid args `id` for command `delete_patient`: invalid type: sequence, expected a map of arguments"},
        {"start_dictation", Json{{"events", "x"}},
         "invalid args `events` for command `start_dictation`: invalid type: string \"x\", expected a channel"},
        {"process_worksheet", Json{{"ids", Json::array({"x"})}, {"context", Json::object()}},
         "invalid args `ids` for command `process_worksheet`: UUID parsing failed: \"x\" is not a UUID"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(call(c.name, c.args));
    }
    // Every call must have answered before the loop below, which reads the vectors without the
    // mutex.
    ASSERT_TRUE(replies.wait_for(std::size(cases)));
    // Workers may finish in any order, so replies are compared as a multiset, not row by row;
    // unlike a set, it would also notice a reply given twice in place of another.
    std::multiset<std::string> got;
    for (std::size_t i = 0; i < replies.replies.size(); ++i) {
        EXPECT_FALSE(replies.replies[i].ok);
        EXPECT_NE(replies.threads[i], std::this_thread::get_id());
        // The error is a bare JSON string; parsing removes its quotes and escapes so that it
        // compares with the plain text in the table.
        got.insert(Json::parse(replies.replies[i].json_text).get<std::string>());
    }
    std::multiset<std::string> expected;
    for (const auto& c : cases) expected.insert(c.expected);
    EXPECT_EQ(got, expected);
}

TEST_F(DispatcherTest, StopDictationChecksWindowThenSignals) {
    auto watch = std::make_shared<ControlWatch>();
    Uuid session = Uuid::new_v4();
    // Claims the slot by hand, so a signal lands in this watch with no session running.
    ASSERT_EQ(state->dictation.claim({session, watch}), ClaimResult::Claimed);

    // Without the cancel argument the call is refused before anything is signalled: the version
    // stays 0. The command is synchronous, so back() can be read straight away.
    ASSERT_TRUE(call("stop_dictation", Json::object()));
    EXPECT_FALSE(replies.replies.back().ok);
    EXPECT_EQ(watch->version(), 0u);

    // The arguments are valid here, so only the window label can cause the refusal; the running
    // session must not notice it.
    ASSERT_TRUE(call("stop_dictation", Json{{"cancel", true}}, "other"));
    EXPECT_EQ(
        replies.replies.back().json_text,
        R"({"code":"dictation_failed","message":"O ditado foi interrompido. O texto confirmado foi preservado. Toque no microfone para retomar."})");
    EXPECT_EQ(watch->version(), 0u);

    // From the main window, cancel false asks the session to finish and keep its text; the reply
    // is null whichever signal is sent.
    ASSERT_TRUE(call("stop_dictation", Json{{"cancel", false}}));
    EXPECT_TRUE(replies.replies.back().ok);
    EXPECT_EQ(replies.replies.back().json_text, "null");
    EXPECT_EQ(watch->current(), DictationControl::Finish);

    // With the slot empty, stopping is not an error and still answers null.
    state->dictation.release(session);
    ASSERT_TRUE(call("stop_dictation", Json{{"cancel", true}}));
    EXPECT_EQ(replies.replies.back().json_text, "null");
}

// A reply worked out ahead may still be on its way; only a worker may wait
// for it. A synchronous command answers at once on the calling (main) thread
// even while one is held under its own name, and leaves it untaken.
TEST_F(DispatcherTest, OnlyAsyncCommandsTakeTheRepliesWorkedOutAhead) {
    std::promise<void> release;
    // Shared, because three held replies wait on the same promise.
    std::shared_future<void> released = release.get_future().share();
    const std::string handle = Uuid::new_v4().to_string();
    struct Case {
        const char* name;
        Json args;
        const char* reply;
    };
    // The replies expected here are the ordinary ones, so any row answering "worked out ahead" has
    // taken the held reply.
    const Case sync_cases[] = {
        {"runtime_info", Json::object(), R"({"version":"0.1.0","target":"linux"})"},
        {"stop_dictation", Json{{"cancel", true}}, "null"},
        {"discard_report_pdf", Json{{"handle", handle}}, "null"},
    };
    for (const auto& c : sync_cases) {
        state->early_replies.start(c.name, [released] {
            // Bounded, so a held reply cannot block for good if the test never gets to release it.
            released.wait_for(std::chrono::seconds(20));
            return CommandReply{true, R"("worked out ahead")"};
        });
    }
    for (const auto& c : sync_cases) {
        SCOPED_TRACE(c.name);
        replies.replies.clear();
        replies.threads.clear();
        ASSERT_TRUE(call(c.name, c.args));
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].json_text, c.reply);
        EXPECT_EQ(replies.threads[0], std::this_thread::get_id());
    }
    // Released only after all the synchronous calls, so that each of them ran while its held reply
    // was still pending.
    release.set_value();
    for (const auto& c : sync_cases) {
        // Taking it succeeds only if the command left it in place.
        auto kept = state->early_replies.take(c.name);
        ASSERT_TRUE(kept) << c.name;
        EXPECT_EQ(kept->json_text, R"("worked out ahead")");
    }

    // An asynchronous one takes it on its worker, once.
    state->early_replies.start("get_ledger", [] { return CommandReply{true, R"("worked out ahead")"}; });
    replies.replies.clear();
    replies.threads.clear();
    ASSERT_TRUE(call("get_ledger", Json::object()));
    ASSERT_TRUE(replies.wait_for(1));
    EXPECT_EQ(replies.replies[0].json_text, R"("worked out ahead")");
    EXPECT_NE(replies.threads[0], std::this_thread::get_id());
    // The worker's take used the reply up, so a second take finds nothing.
    EXPECT_FALSE(state->early_replies.take("get_ledger"));
}

// Calls run_command directly, so no table entry or worker is involved and the reply is the return
// value. Both ways a body can fail must give a reply: a rejection keeps its own code and message,
// while an exception becomes the general internal_error and its text, "x", does not reach the
// page.
TEST(RunCommand, BodiesThatFailOrThrowAnswerTheirErrors) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        CommandOutcome (*handler)(AppState&, const CommandCall&);
        const char* reply;
    };
    const Case cases[] = {
        {"fails",
         [](AppState&, const CommandCall&) -> CommandOutcome {
             return reject(CommandError::make("bad_request", "Pedido inválido."));
         },
         R"({"code":"bad_request","message":"Pedido inválido."})"},
        {"throws", [](AppState&, const CommandCall&) -> CommandOutcome { throw std::runtime_error("x"); },
         R"({"code":"internal_error","message":"O aplicativo não conseguiu concluir esta ação."})"},
    };
    auto created = AppState::create_with("http://127.0.0.1:9/", nullptr);
    ASSERT_TRUE(created.has_value());
    for (const auto& c : cases) {
        CommandCall call;
        call.name = c.name;
        CommandReply reply = run_command(CommandSpec{c.name, CommandMode::Async, c.handler}, **created, call);
        EXPECT_FALSE(reply.ok) << c.name;
        EXPECT_EQ(reply.json_text, c.reply) << c.name;
    }
}

TEST(WindowEvents, DestroyedWindowOrTheMainPageGoneCancelsRunningDictation) {
    auto created = AppState::create_with("http://127.0.0.1:9/", nullptr);
    ASSERT_TRUE(created.has_value());
    AppState& state = **created;
    handle_window_event(state, WindowEvent{"main", WindowEventKind::Destroyed});  // nothing running: no effect

    struct Case {
        WindowEvent event;
        bool cancels;
        // The main page is counted anew, so that its earlier calls are stale.
        bool page_gone = false;
    };
    // Focus changes nothing, and a page lost in another window leaves the dictation alone. Losing
    // the main page both cancels and raises the page count by one; a destroyed window cancels,
    // even one not called main, but leaves the count as it was.
    const Case cases[] = {
        {{"main", WindowEventKind::Focused}, false},
        {{"report-pdf", WindowEventKind::PageGone}, false},
        {{"main", WindowEventKind::PageGone}, true, true},
        {{"other", WindowEventKind::Destroyed}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event.label);
        // A new watch for each row, so a Cancel from the row before cannot be mistaken for this
        // one's.
        auto watch = std::make_shared<ControlWatch>();
        auto id = Uuid::new_v4();
        ASSERT_EQ(state.dictation.claim({id, watch}), ClaimResult::Claimed);
        auto page = state.main_page.load();
        handle_window_event(state, c.event);
        EXPECT_EQ(watch->current(), c.cancels ? DictationControl::Cancel : DictationControl::None);
        EXPECT_EQ(state.main_page.load(), page + (c.page_gone ? 1 : 0));
        // Frees the slot, which the next row's claim needs.
        state.dictation.release(id);
    }

    auto watch = std::make_shared<ControlWatch>();
    ASSERT_EQ(state.dictation.claim({Uuid::new_v4(), watch}), ClaimResult::Claimed);

    // A session that no longer listens is left alone.
    watch->close_receiver();
    // Read after the receiver is closed, so only the event itself could change it.
    auto before = watch->version();
    handle_window_event(state, WindowEvent{"main", WindowEventKind::Destroyed});
    EXPECT_EQ(watch->version(), before);
}

}  // namespace
}  // namespace sormavine
