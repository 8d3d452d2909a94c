// Dictation sessions whose network stops answering: in every state a cancel
// ends the session at once with null, the time limits end it with
// dictation_failed and a full audio queue with microphone_unavailable,
// however long the service would hold on; the slot is then free at once. A
// start whose page went away before it claimed the slot ends at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include "commands/dictation_harness.h"

namespace sormavine::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Stall {
    // The preflight request reaches the service, which never answers it.
    Preflight,
    // The upgrade request reaches the service, which never answers it.
    Upgrade,
    // A wss connection is accepted and the TLS handshake never answered.
    Tls,
    // Upgraded; the service reads nothing, so the builder frame is stuck.
    BuilderUnread,
    // "ready", then the service reads nothing: an audio frame is stuck. The
    // microphone (a slow one, so that the queue takes seconds to fill) then
    // falls silent, so the audio queue never fills.
    RecordingUnread,
    // As above, then a finish: the queued audio and "finish" cannot go out.
    FinishingUnread,
    // "finish" went out; the service never answers "done".
    FinishSentNoDone,
    // "ready", then the service reads nothing while the microphone goes on:
    // the audio queue fills behind the stuck write.
    UplinkDead,
    // The builder frame is stuck when "ready" comes; the microphone goes on,
    // and the audio queue fills behind the builder's write.
    ReadyBehindStuckBuilder,
    // The page's web process ended after its call was dispatched and before
    // the call claimed the slot.
    PageGoneBeforeClaim,
    // The builder frame is stuck; the service sends a text frame that is not
    // UTF-8, which Beast answers by closing the connection itself (its read
    // then waits for our write), and reads again once the page cancelled.
    RejectedFrameBehindStuckWrite,
};

// Limits far beyond the test's own bounds: only a cancel, or the capture
// giving up, can end the session in time.
constexpr DictationTimings kNoLimits{
    .connect = 120s, .ready = 120s, .recording = 120s, .done_wait = 120s, .done_wait_with_builder = 120s};

// The same for the API client's requests (the preflight): a silent service
// would answer nothing in time, so only giving the request up can.
ApiClientOptions no_client_limits() {
    ApiClientOptions options;
    options.limits = HttpLimits{.connect = 120s, .read_idle = 120s, .total = 120s};
    options.short_request_limit = 120s;
    return options;
}

void real_limits(DictationTimings& timings) { timings = DictationTimings{}; }

// A session that never ended would hold the test forever in the destructor
// of its future: the whole run fails at once instead.
CommandOutcome await_end(std::future<CommandOutcome>& call, std::chrono::seconds limit) {
    if (call.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: the dictation session did not end within %lld s\n",
                     static_cast<long long>(limit.count()));
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return call.get();
}

class DictationStall : public Dictation {
public:
    void SetUp() override {
        Dictation::SetUp();
        reconnect(no_client_limits());
    }

    // Sets up the service side of `stall` and starts a session against it.
    std::future<CommandOutcome> begin(Stall stall) {
        reached = std::make_shared<std::promise<void>>();
        resume = std::make_shared<std::promise<void>>();
        auto reached_now = reached;
        auto resume_now = resume;
        auto mic = microphone;
        auto offered = [mic] { return mic->delivered.load(); };
        switch (stall) {
            case Stall::Preflight: {
                FakeReply never;
                never.stall = true;
                service.reply("GET", "me", never);
                return start();
            }
            case Stall::Upgrade: service.hold_upgrade("me/dictation"); return start();
            case Stall::Tls: return start_tls();
            case Stall::BuilderUnread:
                serve(
                    [reached_now](FakeWebSocket& ws) {
                        if (ws.wait_client_stuck()) reached_now->set_value();
                        ws.stall(90s);
                    },
                    false);
                return start(Json{{"type", "builder"}, {"body", std::string(127'000, 'x')}});
            case Stall::RecordingUnread:
            case Stall::FinishingUnread:
                serve(
                    [reached_now, mic, offered](FakeWebSocket& ws) {
                        ws.send_json({{"type", "ready"}});
                        if (ws.wait_client_stuck(offered)) {
                            mic->paused = true;
                            reached_now->set_value();
                        }
                        ws.stall(90s);
                    },
                    false);
                return start();
            case Stall::FinishSentNoDone:
                serve([reached_now](FakeWebSocket& ws) {
                    ws.send_json({{"type", "ready"}});
                    if (ws.read_until_text("finish")) reached_now->set_value();
                    ws.stall(90s);
                });
                return start();
            case Stall::UplinkDead:
                serve([](FakeWebSocket& ws) {
                    ws.send_json({{"type", "ready"}});
                    ws.stop_reading();
                    ws.stall(90s);
                });
                return start();
            case Stall::ReadyBehindStuckBuilder:
                serve(
                    [](FakeWebSocket& ws) {
                        if (ws.wait_client_stuck()) ws.send_json({{"type", "ready"}});
                        ws.stall(90s);
                    },
                    false);
                return start(Json{{"type", "builder"}, {"body", std::string(127'000, 'x')}});
            case Stall::PageGoneBeforeClaim: {
                // Dispatched on the main thread, which then sees the page go.
                std::uint64_t page = state->main_page.load();
                commands::main_page_gone(*state);
                return start(std::nullopt, "main", page);
            }
            case Stall::RejectedFrameBehindStuckWrite:
                // The stuck write is let go only once the session has taken
                // the cancel, so that its Close meets Beast's own.
                state->dictation_settings.cancel_taken = [resume_now, once = std::make_shared<std::once_flag>()] {
                    std::call_once(*once, [&] { resume_now->set_value(); });
                };
                serve(
                    [reached_now, resume_now](FakeWebSocket& ws) {
                        if (!ws.wait_client_stuck()) return;
                        ws.send_frame(kWsText, "\xff\xfe not UTF-8");
                        reached_now->set_value();
                        if (resume_now->get_future().wait_for(30s) != std::future_status::ready) return;
                        ws.widen_buffers();
                        ws.drain(10s);
                    },
                    false);
                return start(Json{{"type", "builder"}, {"body", std::string(127'000, 'x')}});
        }
        return {};
    }

    // Waits until the session is in `stall`.
    void reach(Stall stall) {
        switch (stall) {
            case Stall::Preflight: ASSERT_TRUE(service.wait_for("GET", "me", 1, 10s)); return;
            case Stall::Upgrade: ASSERT_TRUE(service.wait_for("GET", "me/dictation", 1, 10s)); return;
            case Stall::PageGoneBeforeClaim: return;
            case Stall::Tls: ASSERT_TRUE(service.wait_silent_connections(++tls_connections, 10s)); return;
            case Stall::BuilderUnread:
            case Stall::RejectedFrameBehindStuckWrite:
            case Stall::RecordingUnread:
            case Stall::FinishingUnread:
                ASSERT_EQ(reached->get_future().wait_for(60s), std::future_status::ready);
                if (stall == Stall::FinishingUnread) signal(false);
                return;
            case Stall::FinishSentNoDone:
                ASSERT_TRUE(channel->wait_for(1, 10s));
                signal(false);
                ASSERT_EQ(reached->get_future().wait_for(10s), std::future_status::ready);
                return;
            case Stall::UplinkDead:
            case Stall::ReadyBehindStuckBuilder:
                ASSERT_TRUE(channel->wait_for(1, 60s));
                ASSERT_TRUE(capture_gave_up());
                return;
        }
    }

    // The capture gives up once the audio queue is full, which happens only
    // when the session has stopped taking audio: its write is stuck. Waits
    // (bounded) for that.
    bool capture_gave_up() {
        for (int i = 0; i < 3000; ++i) {
            if (microphone->streams_built > 0 && microphone->streams_open == 0) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    void signal(bool cancel) {
        if (tls_control) {
            tls_control->send(cancel ? DictationControl::Cancel : DictationControl::Finish);
        } else {
            signal_dictation(state->dictation, cancel);
        }
    }

    // The TLS session goes to a wss target directly (the fake serves only
    // plain HTTP); its outcome is given as start_dictation's would be.
    std::future<CommandOutcome> start_tls() {
        tls_control = std::make_shared<ControlWatch>();
        DictationTarget target;
        target.tls = true;
        target.host = "127.0.0.1";
        target.port = service.silent_port();
        target.host_header = "127.0.0.1:" + std::to_string(target.port);
        target.target = "/v1/me/dictation";
        target.authorization = "Bearer old";
        return std::async(std::launch::async, [this, target, control = tls_control] {
            DictationEventSink sink{.send = [this](const Json& event) { return channel->send(event); }};
            return to_outcome(open_dictation(target, sink, std::nullopt, control, state->dictation_settings));
        });
    }

    std::shared_ptr<std::promise<void>> reached;
    std::shared_ptr<std::promise<void>> resume;
    std::shared_ptr<ControlWatch> tls_control;
    std::size_t tls_connections = 0;
};

TEST_F(DictationStall, EveryStalledStateEnds) {
    using Shorten = void (*)(DictationTimings&);
    struct Case {
        const char* name;
        Stall stall;
        // Cancelled once the stall is reached; otherwise left to `shorten`'s
        // limit (nothing shortened: the real limits) to end with `expected`.
        bool cancel;
        Shorten shorten = nullptr;
        std::string expected = "null";
        // Rows that need the audio queue not to fill while the stall is
        // reached and looked at.
        bool slow_microphone = false;
    };
    // A few seconds: far below the test's bounds, and long enough that a
    // loaded machine reaches the stall before the limit passes.
    const Case cases[] = {
        {"preflight never answered, cancelled", Stall::Preflight, true},
        {"upgrade never answered, cancelled", Stall::Upgrade, true},
        {"upgrade never answered, its limit", Stall::Upgrade, false, [](DictationTimings& t) { t.connect = 3s; },
         kFailed},
        {"TLS never answered, cancelled", Stall::Tls, true},
        {"TLS never answered, its limit", Stall::Tls, false, [](DictationTimings& t) { t.connect = 3s; }, kFailed},
        {"no ready, the builder frame unread, cancelled", Stall::BuilderUnread, true},
        {"no ready, the builder frame unread, its limit", Stall::BuilderUnread, false,
         [](DictationTimings& t) { t.ready = 3s; }, kFailed},
        {"recording, the service reads nothing, cancelled", Stall::RecordingUnread, true, nullptr, "null", true},
        // The recording limit begins a finish; the done-wait then ends it.
        {"recording, the service reads nothing, its limits", Stall::RecordingUnread, false,
         [](DictationTimings& t) {
             t.recording = 3s;
             t.done_wait = 3s;
         },
         kFailed, true},
        {"finishing, the service reads nothing, cancelled", Stall::FinishingUnread, true, nullptr, "null", true},
        {"finishing, the service reads nothing, its limit", Stall::FinishingUnread, false,
         [](DictationTimings& t) { t.done_wait = 3s; }, kFailed, true},
        {"finish sent, no done, cancelled", Stall::FinishSentNoDone, true},
        {"finish sent, no done, its limit", Stall::FinishSentNoDone, false,
         [](DictationTimings& t) { t.done_wait = 3s; }, kFailed},
        // The real 30-chunk queue and the real limits: the full queue ends it.
        {"the uplink dead while recording", Stall::UplinkDead, false, real_limits, kMicrophoneUnavailable},
        {"ready behind the stuck builder, the uplink dead", Stall::ReadyBehindStuckBuilder, false, real_limits,
         kMicrophoneUnavailable},
        {"a frame Beast rejects behind a stuck write, cancelled", Stall::RejectedFrameBehindStuckWrite, true},
        {"the page gone between its call and the claim", Stall::PageGoneBeforeClaim, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_requests();
        service.reply("GET", "me", FakeReply::json(200, {{"id", "u1"}}));
        channel = std::make_shared<RecordingChannel>();
        microphone = c.slow_microphone ? FakeMicrophone::slow() : std::make_shared<FakeMicrophone>();
        tls_control = nullptr;
        DictationTimings limits = kNoLimits;
        if (c.shorten) c.shorten(limits);
        state->dictation_settings = DictationSettings{microphone, limits};

        auto call = begin(c.stall);
        reach(c.stall);
        if (HasFatalFailure()) {
            // Whatever the state, a cancel ends it; the case has failed.
            signal(true);
            await_end(call, 30s);
            return;
        }
        auto asked = Clock::now();
        if (c.cancel) signal(true);
        // Far sooner than the service (90 s) or the other limits would end it.
        auto outcome = await_end(call, 30s);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
        EXPECT_EQ(reply_text(outcome), c.cancel ? "null" : c.expected);
        // Nothing of the session began.
        if (c.stall == Stall::PageGoneBeforeClaim) {
            EXPECT_EQ(service.count("GET", "me"), 0u);
        }
        RecordProperty(std::string("stall_to_reply_ms: ") + c.name, static_cast<int>(took.count()));
        std::printf("%s: reply %lld ms after the %s\n", c.name, static_cast<long long>(took.count()),
                    c.cancel ? "cancel" : "stall was reached");

        // The slot is free at once: a new session runs.
        EXPECT_FALSE(state->dictation.occupied());
        service.reply("GET", "me", FakeReply::json(200, {{"id", "u1"}}));
        channel = std::make_shared<RecordingChannel>();
        serve([](FakeWebSocket& ws) {
            ws.send_json({{"type", "done"}});
            ws.drain(2s);
        });
        auto next = start();
        EXPECT_EQ(reply_text(await_end(next, 30s)), "null");
    }
}

TEST_F(DictationStall, ACloseFrameEndsTheSessionAtOnceBehindAStuckWrite) {
    microphone = FakeMicrophone::slow();
    state->dictation_settings = DictationSettings{microphone, kNoLimits};
    auto stuck = std::make_shared<std::promise<void>>();
    auto mic = microphone;
    serve(
        [stuck, mic](FakeWebSocket& ws) {
            ws.send_json({{"type", "ready"}});
            if (!ws.wait_client_stuck([mic] { return mic->delivered.load(); })) return;
            // The queue must not fill meanwhile: that would end the session too.
            mic->paused = true;
            if (stuck->get_future().wait_for(30s) != std::future_status::ready) return;
            ws.send_frame(kWsClose, "");
            ws.stall(90s);
        },
        false);
    auto call = start();
    ASSERT_TRUE(channel->wait_for(1, 10s));
    stuck->set_value();
    EXPECT_EQ(reply_text(await_end(call, 30s)), kFailed);
    EXPECT_FALSE(state->dictation.occupied());
}

}  // namespace
}  // namespace sormavine::test
