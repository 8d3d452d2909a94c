// Dictation sessions whose network stops answering: in every state a cancel
// ends the session at once with null, and the time limits end it with
// dictation_failed, however long the service would hold on; the slot is then
// free at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>

#include "commands/dictation_harness.h"

namespace sormavine::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Stall {
    // The upgrade request reaches the service, which never answers it.
    Upgrade,
    // A wss connection is accepted and the TLS handshake never answered.
    Tls,
    // Upgraded; the service reads nothing, so the builder frame is stuck.
    BuilderUnread,
    // "ready", then the service reads nothing: an audio frame is stuck.
    RecordingUnread,
    // As above, then a finish: the queued audio and "finish" cannot go out.
    FinishingUnread,
    // "finish" went out; the service never answers "done".
    FinishSentNoDone,
};

// Limits far beyond the test's own bounds: only a cancel can end the session
// in time.
constexpr DictationTimings kNoLimits{.connect = 120s, .ready = 120s, .recording = 120s, .done_wait = 120s,
                                     .done_wait_with_builder = 120s};

class DictationStall : public Dictation {
public:
    // Sets up the service side of `stall` and starts a session against it.
    std::future<CommandOutcome> begin(Stall stall) {
        reached = std::make_shared<std::promise<void>>();
        auto reached_now = reached;
        switch (stall) {
            case Stall::Upgrade: service.hold_upgrade("me/dictation"); return start();
            case Stall::Tls: return start_tls();
            case Stall::BuilderUnread:
                serve([reached_now](FakeWebSocket& ws) {
                    reached_now->set_value();
                    ws.stall(90s);
                }, false);
                return start(Json{{"type", "builder"}, {"body", std::string(127'000, 'x')}});
            case Stall::RecordingUnread:
            case Stall::FinishingUnread:
                serve([](FakeWebSocket& ws) {
                    ws.send_json({{"type", "ready"}});
                    ws.stop_reading();
                    ws.stall(90s);
                });
                return start();
            case Stall::FinishSentNoDone:
                serve([reached_now](FakeWebSocket& ws) {
                    ws.send_json({{"type", "ready"}});
                    if (ws.read_until_text("finish")) reached_now->set_value();
                    ws.stall(90s);
                });
                return start();
        }
        return {};
    }

    // Waits until the session is in `stall`.
    void reach(Stall stall) {
        switch (stall) {
            case Stall::Upgrade: ASSERT_TRUE(service.wait_for("GET", "me/dictation", 1, 10s)); return;
            case Stall::Tls: ASSERT_TRUE(service.wait_silent_connections(++tls_connections, 10s)); return;
            case Stall::BuilderUnread:
                ASSERT_EQ(reached->get_future().wait_for(10s), std::future_status::ready);
                return;
            case Stall::RecordingUnread:
            case Stall::FinishingUnread:
                ASSERT_TRUE(channel->wait_for(1, 10s));
                ASSERT_TRUE(capture_gave_up());
                if (stall == Stall::FinishingUnread) signal(false);
                return;
            case Stall::FinishSentNoDone:
                ASSERT_TRUE(channel->wait_for(1, 10s));
                signal(false);
                ASSERT_EQ(reached->get_future().wait_for(10s), std::future_status::ready);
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
    std::shared_ptr<ControlWatch> tls_control;
    std::size_t tls_connections = 0;
};

TEST_F(DictationStall, EveryStalledStateEndsOnCancelAndOnItsLimits) {
    struct Case {
        const char* name;
        Stall stall;
        // The limit under test, shortened.
        void (*shorten)(DictationTimings&);
    };
    const Case cases[] = {
        {"upgrade never answered", Stall::Upgrade, [](DictationTimings& t) { t.connect = 1s; }},
        {"TLS never answered", Stall::Tls, [](DictationTimings& t) { t.connect = 1s; }},
        {"no ready, the builder frame unread", Stall::BuilderUnread, [](DictationTimings& t) { t.ready = 1s; }},
        // The recording limit begins a finish; the done-wait then ends it.
        {"recording, the service reads nothing", Stall::RecordingUnread,
         [](DictationTimings& t) {
             t.recording = 3s;
             t.done_wait = 500ms;
         }},
        {"finishing, the service reads nothing", Stall::FinishingUnread, [](DictationTimings& t) { t.done_wait = 500ms; }},
        {"finish sent, no done", Stall::FinishSentNoDone, [](DictationTimings& t) { t.done_wait = 500ms; }},
    };
    for (const auto& c : cases) {
        for (bool cancel : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (cancel ? ", cancelled" : ", limits"));
            service.clear_requests();
            channel = std::make_shared<RecordingChannel>();
            microphone = std::make_shared<FakeMicrophone>();
            tls_control = nullptr;
            DictationTimings limits = kNoLimits;
            if (!cancel) c.shorten(limits);
            state->dictation_settings = DictationSettings{microphone, limits};

            auto call = begin(c.stall);
            reach(c.stall);
            auto asked = Clock::now();
            if (cancel) signal(true);
            // Far sooner than the service (90 s) or the other limits would
            // end it.
            ASSERT_EQ(call.wait_for(30s), std::future_status::ready);
            auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
            EXPECT_EQ(reply_text(call.get()), cancel ? "null" : kFailed);
            if (cancel) {
                RecordProperty(std::string("cancel_to_reply_ms: ") + c.name, static_cast<int>(took.count()));
                std::printf("cancel to reply, %s: %lld ms\n", c.name, static_cast<long long>(took.count()));
            }

            // The slot is free at once: a new session runs.
            EXPECT_FALSE(state->dictation.occupied());
            channel = std::make_shared<RecordingChannel>();
            serve([](FakeWebSocket& ws) {
                ws.send_json({{"type", "done"}});
                ws.drain(2s);
            });
            EXPECT_EQ(reply_text(start().get()), "null");
        }
    }
}

TEST_F(DictationStall, ACloseFrameEndsTheSessionAtOnceBehindAStuckWrite) {
    state->dictation_settings.timings = kNoLimits;
    auto stuck = std::make_shared<std::promise<void>>();
    serve([stuck](FakeWebSocket& ws) {
        ws.send_json({{"type", "ready"}});
        ws.stop_reading();
        stuck->get_future().wait();
        ws.send_frame(kWsClose, "");
        ws.stall(90s);
    });
    auto call = start();
    ASSERT_TRUE(channel->wait_for(1, 10s));
    ASSERT_TRUE(capture_gave_up());
    stuck->set_value();
    ASSERT_EQ(call.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(reply_text(call.get()), kFailed);
    EXPECT_FALSE(state->dictation.occupied());
}

}  // namespace
}  // namespace sormavine::test
