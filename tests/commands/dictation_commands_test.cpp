// Dictation sessions against the fake service's WebSocket: the slot, the
// connection, the loop's states with scaled time limits, the frames the
// service sees and the events the page receives.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "api/dictation/dictation_messages.h"
#include "commands/dictation_harness.h"
#include "fake_service/demo_dictation.h"

namespace sormavine::test {
namespace {

using namespace std::chrono_literals;

// From here on, getrandom fails with `error` on this thread and on the
// threads it starts, as under a sandbox that forbids it or on a kernel
// without it.
bool refuse_getrandom(int error) {
    // The filter loads the system call number and compares it with getrandom. On a match it falls
    // through to the ERRNO return, otherwise it skips one instruction to ALLOW. The two jump
    // offsets count instructions, so a line added between the jump and the last return means
    // adjusting them. The low 16 bits of the ERRNO value carry the code that the caller finds in
    // errno.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // `len` counts instructions, not bytes; here it is 4.
    sock_fprog program{.len = static_cast<unsigned short>(std::size(filter)), .filter = filter};
    // Without privileges the kernel accepts a filter only after no_new_privs is set, so the order
    // of the two calls matters. False means the filter is not in place and getrandom still works.
    // Threads that were already running keep the call; threads started later inherit the filter.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The fixture replaces these limits with short_timings(), so the session tests would not notice a
// changed default. This test pins the values by default-constructing the struct.
TEST(DictationDefaults, AreTheRealLimits) {
    DictationTimings timings;
    EXPECT_EQ(timings.connect, 20s);
    EXPECT_EQ(timings.ready, 20s);
    EXPECT_EQ(timings.recording, 290s);
    EXPECT_EQ(timings.done_wait, 25s);
    EXPECT_EQ(timings.done_wait_with_builder, 60s);
    EXPECT_EQ(kBuilderMaxBytes, 128'000u);
}

// Runs raw frame text through read_service_message alone, without a socket or a session. The
// session tests below then need just a few of these shapes to show that the loop acts on the
// result.
TEST(DictationMessages, MapServiceFramesToEvents) {
    struct Case {
        const char* frame;
        const char* event;  // "" ignored, "FAIL" ends with dictation_failed, "READY"
        // Compared for emitted events only; Ready, Ignore and Fail rows leave it at false.
        bool ends = false;
    };
    const std::string failed_text =
        "O ditado foi interrompido. O texto confirmado foi preservado. Toque no microfone para retomar.";
    // The rows fix how lenient the reader is. A text field that is missing or not a string becomes
    // "", as `confirmed: 5` shows, while the display fields and cursors pass through with whatever
    // type they have and default to null. A document's body is the exception: "" is accepted, but
    // null or a missing body fails. Valid JSON of an unknown shape is ignored, whereas text that
    // does not parse ends the session.
    const Case cases[] = {
        {R"({"type":"ready"})", "READY"},
        {R"({"type":"status","phase":"editing"})", R"({"phase":"editing","type":"status"})"},
        {R"({"type":"status","phase":"transcribing"})", R"({"phase":"transcribing","type":"status"})"},
        {R"({"type":"status","phase":"connecting"})", ""},
        {R"({"type":"status"})", ""},
        {R"({"type":"transcript"})",
         R"({"confirmed":"","cursor_utf16":null,"display_body":null,"display_cursor_utf16":null,"provisional":"","type":"transcript"})"},
        {R"({"type":"transcript","confirmed":5,"provisional":"em curso","display_body":{"b":1,"a":[2]},"cursor_utf16":3,"display_cursor_utf16":"x"})",
         R"({"confirmed":"","cursor_utf16":3,"display_body":{"a":[2],"b":1},"display_cursor_utf16":"x","provisional":"em curso","type":"transcript"})"},
        {R"({"type":"document","body":""})",
         R"({"body":"","captured_speech":"","cursor_utf16":null,"display_body":null,"display_cursor_utf16":null,"instruction":"","provisional":"","type":"document"})"},
        {R"({"type":"document","body":"Fígado normal.","captured_speech":"fígado","instruction":"inserir","cursor_utf16":14})",
         R"({"body":"Fígado normal.","captured_speech":"fígado","cursor_utf16":14,"display_body":null,"display_cursor_utf16":null,"instruction":"inserir","provisional":"","type":"document"})"},
        {R"({"type":"document","body":null})", "FAIL"},
        {R"({"type":"document"})", "FAIL"},
        {R"({"type":"edit_confirmation","removed":"texto"})",
         R"({"added":null,"original_body":null,"proposed_body":null,"removed":"texto","type":"edit_confirmation"})"},
        {R"({"type":"error","message":"Sem créditos."})", R"({"message":"Sem créditos.","type":"error"})", true},
        {R"({"type":"error","message":null})", nullptr, true},
        {R"({"type":"done","extra":1})", R"({"type":"done"})", true},
        {R"({"type":"other"})", ""},
        {R"({"type":7})", ""},
        {R"({"kind":"ready"})", ""},
        {"[1,2]", ""},
        {"\"ready\"", ""},
        {"finish", "FAIL"},
        {"{\"type\":\"done\"", "FAIL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        auto message = read_service_message(c.frame);
        // A null `event` stands for the error event with the general failure text, which is what
        // an error frame without a usable message turns into. It can't be written as "", since
        // that already means ignored.
        std::string expected = c.event ? c.event : R"({"message":")" + failed_text + R"(","type":"error"})";
        if (expected == "READY") {
            EXPECT_TRUE(std::holds_alternative<service_message::Ready>(message));
        } else if (expected == "FAIL") {
            EXPECT_TRUE(std::holds_alternative<service_message::Fail>(message));
        } else if (expected.empty()) {
            EXPECT_TRUE(std::holds_alternative<service_message::Ignore>(message));
        } else {
            auto* emit = std::get_if<service_message::Emit>(&message);
            // ASSERT rather than EXPECT, because the next two lines dereference the pointer.
            ASSERT_NE(emit, nullptr);
            // Compared as text, so the key order counts too: the expected strings list their keys
            // alphabetically.
            EXPECT_EQ(dump_json(emit->event), expected);
            EXPECT_EQ(emit->ends, c.ends);
        }
    }
}

TEST(DictationMessages, BuilderIsCompactSortedAndCapped) {
    // Keys are out of order at three depths, including an object inside an array, and there is
    // spare white space. The output must sort at each depth, keep the control character and the
    // quote escaped, and leave é as plain UTF-8.
    auto builder = parse_json(R"({"b": {"z": 1, "y": [ {"d":1, "c":"\u0001\"é"} ]}, "a": true})");
    ASSERT_TRUE(builder);
    EXPECT_EQ(render_builder(*builder.value), R"({"a":true,"b":{"y":[{"c":"\u0001\"é","d":1}],"z":1}})");
    // {"body":"xxx..."} is 11 bytes around the text.
    EXPECT_EQ(render_builder(Json{{"body", std::string(128'000 - 11, 'x')}})->size(), 128'000u);
    // The limit is inclusive: 127,989 letters plus 11 give 128,000 bytes and pass, one letter more
    // gives 128,001 and yields no text at all.
    EXPECT_FALSE(render_builder(Json{{"body", std::string(128'001 - 11, 'x')}}));
}

TEST(DictationSlot, OneSessionAtATimeAndTheLatestSignal) {
    DictationSlot slot;
    // The test keeps its own reference to the watch, so it can still inspect it after the slot has
    // let go.
    auto first = std::make_shared<ControlWatch>();
    Uuid a = Uuid::new_v4();
    Uuid b = Uuid::new_v4();
    EXPECT_EQ(slot.claim({a, first}), ClaimResult::Claimed);
    // A refused claim must not replace the holder's watch; the signals that follow are expected to
    // land in `first`.
    EXPECT_EQ(slot.claim({b, std::make_shared<ControlWatch>()}), ClaimResult::Active);
    signal_dictation(slot, false);
    signal_dictation(slot, true);
    // A later signal overwrites an earlier one, in either direction: Finish then Cancel reads as
    // Cancel here, and the Finish below replaces that Cancel again.
    EXPECT_EQ(first->current(), DictationControl::Cancel);
    signal_dictation(slot, false);
    EXPECT_EQ(first->current(), DictationControl::Finish);
    // Three signals give version 3. A reader can thus tell that something new came in even when
    // the value is the same as before.
    EXPECT_EQ(first->version(), 3u);
    // Another session's id leaves the slot alone.
    slot.release(b);
    // Still Active, which proves that the release with b's id did not free a's slot.
    EXPECT_EQ(slot.claim({b, std::make_shared<ControlWatch>()}), ClaimResult::Active);
    // A session that ended (no receiver) is not signalled.
    first->close_receiver();
    signal_dictation(slot, true);
    EXPECT_EQ(first->version(), 3u);
    slot.release(a);
    // A release with the right id also drops the sender's side of the watch, so a session still
    // holding it can see that no more signals will come.
    EXPECT_FALSE(first->sender_open());
    auto second = std::make_shared<ControlWatch>();
    EXPECT_EQ(slot.claim({b, second}), ClaimResult::Claimed);
    // A fault while the lock is held breaks the slot: it keeps what it holds.
    second->set_waker([] { throw std::runtime_error("waker"); });
    // The waker runs inside signal_dictation, and its exception reaches the caller.
    EXPECT_THROW(signal_dictation(slot, true), std::runtime_error);
    slot.release(b);
    EXPECT_TRUE(slot.occupied());
    // Broken, not Active: the release above had the right id and still did not empty the slot. The
    // state is permanent as far as these calls go, so a waker must not throw.
    EXPECT_EQ(slot.claim({a, std::make_shared<ControlWatch>()}), ClaimResult::Broken);
}

// The complete conversation: the fake announces itself, collects audio, sends a transcript, and
// answers "finish" with a status and done. The test thread follows through a promise and the
// channel's message count, then checks both sides, the page's events and the frames the service
// received.
TEST_F(Dictation, NormalRunSendsAudioThenFinishAndRepliesAfterEveryEvent) {
    std::promise<void> got_audio;
    serve([&](FakeWebSocket& ws) {
        ws.send_json({{"type", "ready"}});
        ws.send_frame(kWsPing, "p-1");
        int binary = 0;
        // Five frames show that audio keeps flowing instead of stopping after the first chunk. A
        // closed connection ends the script early; the promise then stays unset and the wait below
        // fails.
        while (binary < 5) {
            auto frame = ws.read_frame();
            if (!frame) return;
            if (frame->opcode == kWsBinary) ++binary;
        }
        ws.send_json({{"type", "transcript"}, {"confirmed", "fígado"}});
        got_audio.set_value();
        if (!ws.read_until_text("finish")) return;
        ws.send_json({{"type", "status"}, {"phase", "formatting"}});
        ws.send_json({{"type", "done"}});
        ws.drain(2s);
    });
    auto call = start();
    ASSERT_EQ(got_audio.get_future().wait_for(5s), std::future_status::ready);
    // The promise says the transcript was sent, not that the page has it. Waiting for two events,
    // ready and the transcript, before signalling keeps the order of the list below certain.
    ASSERT_TRUE(channel->wait_for(2));
    signal_dictation(state->dictation, false);
    auto outcome = call.get();
    EXPECT_EQ(reply_text(outcome), "null");
    EXPECT_EQ(
        channel->seen(),
        (std::vector<std::string>{
            R"({"type":"ready"})",
            R"({"confirmed":"fígado","cursor_utf16":null,"display_body":null,"display_cursor_utf16":null,"provisional":"","type":"transcript"})",
            R"({"phase":"formatting","type":"status"})",
            R"({"type":"done"})",
        }));
    // end() ran before the command returned, and the channel refuses what is sent after that, so
    // no event can follow the reply.
    EXPECT_TRUE(channel->ended);
    EXPECT_FALSE(state->dictation.occupied());

    // peer_frames() waits for the script to finish, and the same block that stores the frames also
    // stores `upgrade`. Reading `upgrade` before this call could find the value of an earlier
    // session or none.
    auto seen = peer_frames();
    // The upgrade: the handshake's own headers and Authorization, nothing else.
    std::vector<std::string> names;
    // Sorted before comparing, because the set of headers matters here and not the order they are
    // sent in.
    for (const auto& [name, value] : upgrade.headers) names.push_back(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Authorization", "Connection", "Host", "Sec-WebSocket-Key",
                                               "Sec-WebSocket-Version", "Upgrade"}));
    EXPECT_EQ(upgrade.bearer(), "old");
    EXPECT_EQ(upgrade.header("Sec-WebSocket-Version"), "13");
    // The pong echoes the ping; audio frames are whole, even and at most
    // 100 ms; "finish" once, after the last of them, and nothing after it.
    int pongs = 0;
    // seen.size() means "not found yet". A second "finish" trips the equality check in the loop,
    // and a missing one trips the ASSERT after it.
    std::size_t finish_at = seen.size();
    std::size_t last_binary = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const auto& f = seen[i];
        EXPECT_TRUE(f.fin);
        EXPECT_TRUE(f.masked);
        if (f.opcode == kWsPong) {
            ++pongs;
            EXPECT_EQ(f.payload, "p-1");
        } else if (f.opcode == kWsBinary) {
            last_binary = i;
            EXPECT_GT(f.payload.size(), 0u);
            // 24,000 samples a second for 0.1 s at 2 bytes a sample make 4,800 bytes. The even
            // size means no 16-bit sample is split across two frames.
            EXPECT_LE(f.payload.size(), 4'800u);
            EXPECT_EQ(f.payload.size() % 2, 0u);
        } else if (f.opcode == kWsText) {
            EXPECT_EQ(f.payload, "finish");
            EXPECT_EQ(finish_at, seen.size()) << "finish sent twice";
            finish_at = i;
        } else {
            // A Close frame lands here too: a session that ends with the service's done must not
            // send one.
            ADD_FAILURE() << "unexpected opcode " << int(f.opcode);
        }
    }
    EXPECT_EQ(pongs, 1);
    ASSERT_LT(finish_at, seen.size());
    EXPECT_LT(last_binary, finish_at);
    // The capture thread let go of the microphone.
    for (int i = 0; i < 100 && microphone->streams_open > 0; ++i) std::this_thread::sleep_for(10ms);
    // The stream lowers this counter in its destructor, after joining its delivery thread. That
    // may come later than the reply, hence the polling above for up to a second.
    EXPECT_EQ(microphone->streams_open, 0);
}

TEST_F(Dictation, EndsWithoutReadyFinishBeforeReadyAndCancels) {
    struct Case {
        const char* name;
        bool send_ready;
        std::optional<bool> signal_cancel;  // none: no signal
        std::string reply;
        std::vector<std::string> events;
    };
    // Before ready there is no text to complete, so a finish behaves like a cancel: reply null, no
    // events and a Close frame. Keep the row that sends ready last: the check on streams_built
    // below counts over the whole test, and that row opens the microphone.
    const Case cases[] = {
        {"no ready within the limit", false, std::nullopt, kFailed, {}},
        {"finish before ready", false, false, "null", {}},
        {"cancel before ready", false, true, "null", {}},
        {"cancel while recording", true, true, "null", {R"({"type":"ready"})"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new channel per case, since one that has ended refuses further events.
        channel = std::make_shared<RecordingChannel>();
        // Without this reset, peer_frames() would return the previous case's frames at once.
        served = false;
        std::promise<void> connected;
        serve([&](FakeWebSocket& ws) {
            if (c.send_ready) ws.send_json({{"type", "ready"}});
            // The pong comes once the session loop reads: the connection is
            // complete (a cancel before that ends it without a Close frame).
            ws.send_frame(kWsPing, "up");
            for (auto frame = ws.read_frame(); frame && frame->opcode != kWsPong; frame = ws.read_frame()) {}
            connected.set_value();
            ws.drain(3s);
        });
        auto call = start();
        ASSERT_EQ(connected.get_future().wait_for(5s), std::future_status::ready);
        if (c.send_ready) {
            // Waiting for the event makes sure the cancel arrives after the session has handled
            // ready, not while it is still waiting for it.
            ASSERT_TRUE(channel->wait_for(1));
        }
        if (c.signal_cancel) signal_dictation(state->dictation, *c.signal_cancel);
        EXPECT_EQ(reply_text(call.get()), c.reply);
        EXPECT_EQ(channel->seen(), c.events);
        auto seen = peer_frames();
        // The pong belongs to the test's own synchronisation. Audio frames may remain in the
        // recording case, which is why only the last frame is examined there.
        std::erase_if(seen, [](const WsFrame& frame) { return frame.opcode == kWsPong; });
        if (c.signal_cancel) {
            // A Close frame without payload closes the conversation.
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen.back().opcode, kWsClose);
            EXPECT_EQ(seen.back().payload, "");
        } else {
            // Running out of time is not a polite ending: the session drops the connection without
            // a Close frame.
            EXPECT_TRUE(seen.empty());
        }
        if (!c.send_ready) {
            // The microphone stays untouched until the service is ready; opening it earlier would
            // record speech nobody can receive.
            EXPECT_EQ(microphone->streams_built, 0);
        }
    }
}

TEST_F(Dictation, CancelWhileFinishingAndTheDoneWaits) {
    struct Case {
        const char* name;
        std::optional<Json> builder;
        bool cancel_after_finish;
        std::string reply;
        std::chrono::milliseconds at_least;
    };
    // The lower bounds are done_wait (400 ms) and done_wait_with_builder (1500 ms) from
    // short_timings(). Passing a builder is what selects the longer one.
    const Case cases[] = {
        {"cancel while finishing", std::nullopt, true, "null", 0ms},
        {"no done within the short wait", std::nullopt, false, kFailed, 400ms},
        {"no done within the long wait of a builder", Json{{"type", "builder"}}, false, kFailed, 1500ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        channel = std::make_shared<RecordingChannel>();
        served = false;
        std::promise<void> finished;
        serve([&](FakeWebSocket& ws) {
            ws.send_json({{"type", "ready"}});
            if (ws.read_until_text("finish")) finished.set_value();
            ws.drain(4s);
        });
        auto call = start(c.builder);
        // A finish before ready would end the session without sending "finish", and the script
        // would wait in vain.
        ASSERT_TRUE(channel->wait_for(1));
        // Taken before the signal, so the measured span includes the whole wait for done. Only a
        // minimum is checked, since a busy machine can make it longer but not shorter.
        auto asked = std::chrono::steady_clock::now();
        signal_dictation(state->dictation, false);
        // Once "finish" has reached the service, the session is known to be in its finishing
        // state, and the cancel that may follow tests that state and no other.
        ASSERT_EQ(finished.get_future().wait_for(5s), std::future_status::ready);
        if (c.cancel_after_finish) signal_dictation(state->dictation, true);
        EXPECT_EQ(reply_text(call.get()), c.reply);
        EXPECT_GE(std::chrono::steady_clock::now() - asked, c.at_least);
        EXPECT_EQ(channel->seen(), (std::vector<std::string>{R"({"type":"ready"})"}));
        auto seen = peer_frames();
        ASSERT_FALSE(seen.empty());
        if (c.builder) {
            // The builder is the first frame of the conversation, ahead of the audio.
            EXPECT_EQ(seen.front().payload, R"({"type":"builder"})");
        }
        // A cancel adds a Close frame even after "finish". When the wait runs out nothing is
        // added, so the "finish" text remains the last frame.
        EXPECT_EQ(seen.back().opcode, c.cancel_after_finish ? kWsClose : kWsText);
    }
}

TEST_F(Dictation, ServiceFramesThatEndTheSession) {
    struct Case {
        const char* name;
        std::function<void(FakeWebSocket&)> send;
        std::vector<std::string> events;
    };
    const std::vector<std::string> ready{R"({"type":"ready"})"};
    // Whatever ends these sessions, the reply is the same dictation_failed; the rows differ in the
    // events the page gets first. The frame cut in the middle has a header announcing 16 payload
    // bytes (0x10), but just 7 follow before the connection goes.
    const Case cases[] = {
        {"binary frame", [](FakeWebSocket& ws) { ws.send_frame(kWsBinary, "abcd"); }, {}},
        {"close frame", [](FakeWebSocket& ws) { ws.send_frame(kWsClose, ""); }, {}},
        // The session does not wait for the service to drop the connection.
        {"close frame, the connection held open",
         [](FakeWebSocket& ws) {
             ws.send_json({{"type", "ready"}});
             ws.send_frame(kWsClose, "");
             ws.stall(60s);
         },
         ready},
        {"text that is not JSON", [](FakeWebSocket& ws) { ws.send_text("{oops"); }, {}},
        {"document without body",
         [](FakeWebSocket& ws) {
             ws.send_json({{"type", "document"}});
         },
         {}},
        {"frame cut in the middle", [](FakeWebSocket& ws) { ws.send_raw(std::string("\x81\x10{\"type\"", 9)); }, {}},
        {"connection closed", [](FakeWebSocket&) {}, {}},
        {"second ready ignored, then binary",
         [](FakeWebSocket& ws) {
             // Everything before the binary frame must pass unnoticed apart from the first ready.
             // A repeated ready that was forwarded would show up as a second event.
             ws.send_json({{"type", "ready"}});
             ws.send_json({{"type", "ready"}});
             ws.send_json({{"type", "status"}, {"phase", "connecting"}});
             ws.send_text("[1,2]");
             ws.send_frame(kWsBinary, "x");
         },
         ready},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        channel = std::make_shared<RecordingChannel>();
        served = false;
        // The script gets its own copy of the function, because it runs on a connection thread and
        // not within this loop.
        serve([send = c.send](FakeWebSocket& ws) { send(ws); });
        auto call = start();
        // Far sooner than any fake script or time limit would end it.
        ASSERT_EQ(call.wait_for(20s), std::future_status::ready);
        EXPECT_EQ(reply_text(call.get()), kFailed);
        EXPECT_EQ(channel->seen(), c.events);
        EXPECT_FALSE(state->dictation.occupied());
    }
    // Two rows send ready, and the repeated ready must not open another stream. It is an upper
    // bound because those sessions end right after ready.
    EXPECT_LE(microphone->streams_built, 2);
}

TEST_F(Dictation, ErrorAndDoneBeforeAnyFinishEndNormally) {
    for (const char* last : {R"({"type":"error","message":"Sem créditos."})", R"({"type":"done"})"}) {
        SCOPED_TRACE(last);
        channel = std::make_shared<RecordingChannel>();
        serve([&](FakeWebSocket& ws) {
            ws.send_json({{"type", "ready"}});
            // Reading a frame first places the ending in the recording state, with audio already
            // on its way.
            ws.read_frame();  // some audio first
            ws.send_text(last);
            ws.drain(2s);
        });
        // An error reported by the service still counts as a normal end: the page learns of it
        // through the event, and the reply is null just as for done.
        EXPECT_EQ(reply_text(start().get()), "null");
        auto seen = channel->seen();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1], dump_json(*parse_json(last).value));
    }
}

TEST_F(Dictation, MissingMicrophoneAndRefusedEmits) {
    // This backend returns no input device, so the session fails when it turns to the microphone
    // after ready.
    state->dictation_settings.audio_backend = std::make_shared<FakeMicrophone>(false);
    serve([](FakeWebSocket& ws) {
        ws.send_json({{"type", "ready"}});
        ws.drain(3s);
    });
    // The missing device has its own code, which lets the page point at the microphone instead of
    // showing the general failure.
    EXPECT_EQ(reply_text(start().get()), kMicrophoneUnavailable);

    // The page is gone: the first event cannot be written.
    state->dictation_settings.audio_backend = microphone;
    channel = std::make_shared<RecordingChannel>();
    channel->refuse = true;
    // A refused send ends the session with the general failure, even though the service and the
    // microphone are both in order.
    EXPECT_EQ(reply_text(start().get()), kFailed);
}

TEST_F(Dictation, ACaptureFailureWhileFinishingIsTheMicrophones) {
    // The queue has closed by the time the loop looks; the failure still wins
    // and no "finish" goes out.
    microphone->fail_on_stop = true;
    std::promise<void> got_audio;
    serve([&](FakeWebSocket& ws) {
        ws.send_json({{"type", "ready"}});
        for (auto frame = ws.read_frame(); frame; frame = ws.read_frame()) {
            if (frame->opcode == kWsBinary) break;
        }
        got_audio.set_value();
        ws.drain(3s);
    });
    auto call = start();
    ASSERT_EQ(got_audio.get_future().wait_for(5s), std::future_status::ready);
    // Finishing stops the stream, and the fake reports its error from the destructor after the
    // last delivery. That puts the failure exactly between the end of the audio and the "finish"
    // that would follow it.
    signal_dictation(state->dictation, false);
    EXPECT_EQ(reply_text(call.get()), kMicrophoneUnavailable);
    EXPECT_EQ(channel->seen(), (std::vector<std::string>{R"({"type":"ready"})"}));
    // No builder was passed, so a text frame could only be "finish". Sending it would ask the
    // service to complete a recording that broke off.
    for (const auto& frame : peer_frames()) EXPECT_NE(frame.opcode, kWsText);
    EXPECT_EQ(microphone->streams_open, 0);
}

TEST_F(Dictation, AFloodOfTranscriptsWaitsForThePage) {
    // Far more than the socket buffers hold, so the service is held back.
    constexpr int kFlood = 8'000;
    // 8,000 transcripts of some 4,000 bytes each come to about 32 MB.
    const std::string padding(4'000, 'x');
    std::atomic<bool> flooded{false};
    serve([&](FakeWebSocket& ws) {
        ws.send_json({{"type", "ready"}});
        for (int i = 0; i < kFlood; ++i) {
            // send_json blocks while the connection is full; that is how the service is held back.
            // False ends the script if the client has gone.
            if (!ws.send_json({{"type", "transcript"}, {"confirmed", std::to_string(i)}, {"provisional", padding}}))
                return;
        }
        flooded = true;
        ws.send_json({{"type", "done"}});
        ws.drain(5s);
    });
    // Delivering the whole flood takes longer than the short recording limit
    // under a sanitizer; the limit is not what this test is about.
    state->dictation_settings.timings.recording = 120s;
    // Set before the session starts. From the sixteenth message on, wait_room() answers false and
    // keeps the session's wake function until resume() calls it.
    channel->stalled = true;
    auto call = start();
    ASSERT_TRUE(channel->wait_for(RecordingChannel::kBacklog));
    // Time for a session that ignores the full channel to overrun it; without the pause the count
    // below could be right by chance.
    std::this_thread::sleep_for(300ms);
    // The reader stopped: the page holds a bounded backlog, the service waits
    // and the session goes on.
    EXPECT_EQ(channel->seen().size(), RecordingChannel::kBacklog);
    // Still false because the script is stuck in one of its sends.
    EXPECT_FALSE(flooded);
    EXPECT_EQ(call.wait_for(0s), std::future_status::timeout);

    // resume() calls the kept wake function once and clears `stalled`, so later calls to
    // wait_room() find room straight away.
    channel->resume();
    EXPECT_EQ(reply_text(call.get()), "null");
    auto seen = channel->seen();
    // One ready, 8,000 transcripts and one done: 8,002 events, so none was dropped or merged while
    // the page stood still.
    ASSERT_EQ(seen.size(), kFlood + 2u);
    EXPECT_EQ(seen.front(), R"({"type":"ready"})");
    for (int i = 0; i < kFlood; ++i) {
        // Shifted by one because ready comes first. ASSERT stops at the first gap instead of
        // reporting thousands of follow-on mismatches.
        ASSERT_EQ((*parse_json(seen[i + 1]).value)["confirmed"], std::to_string(i));
    }
    EXPECT_EQ(seen.back(), R"({"type":"done"})");
}

TEST_F(Dictation, BuilderFrameLimitAndOrder) {
    std::string body(128'000 - 11, 'x');
    serve([](FakeWebSocket& ws) {
        // The fake reads before it has sent anything, which shows that the builder goes out
        // without waiting for ready.
        ws.read_frame(2s);
        ws.send_json({{"type", "done"}});
        ws.drain(2s);
    });
    EXPECT_EQ(reply_text(start(Json{{"body", body}}).get()), "null");
    auto seen = peer_frames();
    // The service never said ready, so neither audio nor "finish" may accompany the builder.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].opcode, kWsText);
    EXPECT_TRUE(seen[0].fin);
    EXPECT_EQ(seen[0].payload.size(), 128'000u);

    served = false;
    serve([](FakeWebSocket& ws) { ws.drain(2s); });
    EXPECT_EQ(reply_text(start(Json{{"body", body + "x"}}).get()), kFailed);
    // One byte over the limit and nothing is sent, not even a shortened builder. The count of two
    // below shows that the connection was opened all the same.
    EXPECT_TRUE(peer_frames().empty());
    EXPECT_EQ(service.count("GET", "me/dictation"), 2u);
}

TEST_F(Dictation, PreflightRefreshesTheTokenAndARefusedUpgradeFails) {
    store->set_token("refresh-old");
    // The answer depends on the bearer: the old token gets 401 and the refreshed one 200. The
    // preflight can only succeed if it refreshes and tries again.
    service.route("GET", "me", [](const RecordedRequest& request) {
        if (request.bearer() == "new") return FakeReply::json(200, {{"id", "u1"}});
        return FakeReply::error(401, "unauthorized", "Token expirado.");
    });
    service.reply("POST", "auth/refresh",
                  FakeReply::json(200, {{"access_token", "new"},
                                        {"refresh_token", "refresh-new"},
                                        {"expires_in_seconds", 900},
                                        {"needs_onboarding", false},
                                        {"user", {{"id", "u1"}, {"role", "physician"}}}}));
    serve([](FakeWebSocket& ws) {
        ws.send_json({{"type", "done"}});
        ws.drain(2s);
    });
    EXPECT_EQ(reply_text(start().get()), "null");
    // Called for its wait alone: `upgrade` is filled in once the script has ended.
    peer_frames();
    EXPECT_EQ(upgrade.bearer(), "new");

    // Taking the socket away leaves the plain 401 below as the answer to the upgrade request.
    service.websocket("me/dictation", nullptr);
    service.reply("GET", "me/dictation", FakeReply::error(401, "unauthorized", "Token expirado."));
    EXPECT_EQ(reply_text(start().get()), kFailed);
    // A refused upgrade fails this one session and does not discard the access token.
    EXPECT_EQ(state->api->access_token(), "new");
}

TEST_F(Dictation, TheSlotAcrossCallsAndWindows) {
    // A stop during the preflight waits in the watch for the loop's first pass.
    FakeReply slow = FakeReply::json(200, {{"id", "u1"}});
    // Holds the first call in its preflight long enough for the refusals below to meet an occupied
    // slot.
    slow.delay = 300ms;
    service.reply("GET", "me", slow);
    serve([](FakeWebSocket& ws) { ws.drain(3s); });
    auto first = start();
    // Once the request has arrived, the first call is in its preflight and has already claimed the
    // slot.
    ASSERT_TRUE(service.wait_for("GET", "me", 1));
    // Concurrent starts and another window: refused, the session goes on.
    auto second = commands::start_dictation(*state, channel, std::nullopt, "main", state->main_page);
    EXPECT_EQ(reply_text(second), R"({"code":"dictation_active","message":"Encerre o ditado aberto."})");
    // The slot is still taken, yet this call gets the general failure and not dictation_active:
    // the window is checked before the slot.
    EXPECT_EQ(reply_text(commands::start_dictation(*state, channel, std::nullopt, "report-pdf", state->main_page)),
              kFailed);
    auto stop = find_command("stop_dictation");
    ASSERT_NE(stop, nullptr);
    CommandCall other;
    other.name = "stop_dictation";
    other.args = Json{{"cancel", true}};
    other.window_label = "report-pdf";
    // The refused cancel must leave the running session alone, and so must the two refused starts;
    // the finish signal below is what ends it.
    EXPECT_EQ(reply_text(stop->handler(*state, other)), kFailed);
    signal_dictation(state->dictation, false);
    EXPECT_EQ(reply_text(first.get()), "null");
    auto seen = peer_frames();
    // A single Close frame: the early stop did not cut the preflight short. The connection was
    // made, and the loop then acted on the waiting signal before anything else was sent.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].opcode, kWsClose);

    // The slot was cleared before the reply: a new start right away works.
    channel = std::make_shared<RecordingChannel>();
    served = false;
    // Replaces the delayed answer, so the next start is not slowed down.
    service.reply("GET", "me", FakeReply::json(200, {{"id", "u1"}}));
    serve([](FakeWebSocket& ws) {
        ws.send_json({{"type", "done"}});
        ws.drain(2s);
    });
    EXPECT_EQ(reply_text(start().get()), "null");
}

TEST_F(Dictation, TheTokenStaysOffPlainRemoteHostsAndHeaders) {
    // Written into the upgrade as it stands, the CR LF would end the Authorization line and begin
    // a second header. The token is turned down with the same code as a missing one.
    state->api->set_access_token("bad\r\nX-Injected: 1");
    EXPECT_EQ(dictation_target(*state->api).error().code, "unauthorized");
    state->api->set_access_token(std::nullopt);
    EXPECT_EQ(dictation_target(*state->api).error().code, "unauthorized");

    // A client for a plain-http remote service cannot even be made, so no
    // dictation target can carry the token there.
    EXPECT_FALSE(ApiClient::create("http://example.com/v1/", store));
    auto tls = ApiClient::create("https://api.example.com:8443/base/v1/", store);
    ASSERT_TRUE(tls);
    (*tls)->set_access_token("t");
    // The target is derived from the base address: the port stays in the Host header because it is
    // not the default for TLS, and "me/dictation" is appended to the base path "/base/v1/".
    auto target = dictation_target(**tls);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->tls);
    EXPECT_EQ(target->port, 8443);
    EXPECT_EQ(target->host_header, "api.example.com:8443");
    EXPECT_EQ(target->target, "/base/v1/me/dictation");
    EXPECT_EQ(target->authorization, "Bearer t");
}

TEST_F(Dictation, TheDemoServiceConversesWithTheRealClient) {
    install_demo_dictation(service, [](const RecordedRequest& request) { return request.bearer() == "old"; });
    auto call = start(Json{{"type", "builder"}, {"body", "Útero normal."}});
    // ready, the transcribing status and two transcripts: a second of audio.
    ASSERT_TRUE(channel->wait_for(4));
    signal_dictation(state->dictation, false);
    EXPECT_EQ(reply_text(call.get()), "null");
    EXPECT_TRUE(channel->ended);

    std::vector<Json> events;
    for (const auto& text : channel->seen()) events.push_back(*parse_json(text).value);
    // Seven is the minimum: ready, the transcribing status, two transcripts, the formatting
    // status, the document and done. The check comes first because the lines below index into the
    // list.
    ASSERT_GE(events.size(), 7u);
    EXPECT_EQ(events[0], (Json{{"type", "ready"}}));
    EXPECT_EQ(events[1], (Json{{"phase", "transcribing"}, {"type", "status"}}));
    // Each transcript settles one word more, in order.
    std::string confirmed;
    std::size_t i = 2;
    // With i = 2 the text is the first word, with i = 3 the first two. The loop stops at the first
    // event that is not a transcript and leaves i there for the checks on the closing events.
    for (; events[i]["type"] == "transcript"; ++i) {
        confirmed += (confirmed.empty() ? "" : " ") + std::string(kDemoDictationWords[i - 2]);
        EXPECT_EQ(events[i]["confirmed"], confirmed);
    }
    EXPECT_GE(i, 4u);
    // Exactly three events follow the transcripts, so nothing comes after done.
    ASSERT_EQ(events.size(), i + 3);
    EXPECT_EQ(events[i], (Json{{"phase", "formatting"}, {"type", "status"}}));
    EXPECT_EQ(events[i + 1]["type"], "document");
    // The demo puts the dictated words on a new line after the builder's body, which shows that
    // the builder reached it intact.
    EXPECT_EQ(events[i + 1]["body"], "Útero normal.\n" + confirmed);
    EXPECT_EQ(events[i + 1]["captured_speech"], confirmed);
    EXPECT_EQ(events[i + 2], (Json{{"type", "done"}}));

    // A token the demo does not know is turned away.
    state->api->set_access_token("stranger");
    channel = std::make_shared<RecordingChannel>();
    EXPECT_EQ(reply_text(start().get()), kFailed);
    EXPECT_TRUE(channel->seen().empty());
}

TEST_F(Dictation, EveryHandshakeKeyAndFrameMaskIsFresh) {
    // One session after another on the same thread, as a worker of the
    // pool runs them: each upgrade carries a new key, each frame a new mask.
    serve([](FakeWebSocket& ws) {
        // Reading the builder before sending done leaves exactly one masked frame per session to
        // compare.
        ws.read_frame(2s);
        ws.send_json({{"type", "done"}});
        ws.drain(2s);
    });
    // 40 sessions form 780 pairs. With 32-bit masks the chance that two agree by accident is about
    // 1 in 5.5 million, so a repeat points to a generator that starts over.
    constexpr std::size_t kSessions = 40;
    std::set<std::array<std::uint8_t, 4>> masks;
    for (std::size_t i = 0; i < kSessions; ++i) {
        channel = std::make_shared<RecordingChannel>();
        served = false;
        // Called directly, since start() would put each session on a thread of its own and hide
        // random state that is kept per thread.
        auto outcome = commands::start_dictation(*state, channel, Json{{"type", "builder"}}, "main", state->main_page);
        ASSERT_EQ(reply_text(outcome), "null");
        auto seen = peer_frames();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].masked);
        masks.insert(seen[0].mask_key);
    }
    std::set<std::string> keys;
    for (const auto& request : service.requests_to("GET", "me/dictation")) {
        auto key = request.header("Sec-WebSocket-Key");
        ASSERT_TRUE(key);
        // A handshake key is 16 random bytes, and 16 bytes take 24 characters in base64.
        EXPECT_EQ(key->size(), 24u);
        keys.insert(*key);
    }
    EXPECT_EQ(keys.size(), kSessions);
    EXPECT_EQ(masks.size(), kSessions);
}

TEST_F(Dictation, AFaultEscapingTheSessionLeavesNothingBehind) {
    // The page's channel fails on the first event: the session ends as any
    // failed emit does.
    channel->throws = true;
    serve([](FakeWebSocket& ws) {
        ws.send_json({{"type", "ready"}});
        ws.drain(5s);
    });
    // The exception thrown by send() does not reach the caller; it becomes the ordinary failure
    // reply.
    EXPECT_EQ(reply_text(start().get()), kFailed);
    // The slot is free, and a signal (the window closing) wakes nothing:
    // the session's io_context is gone.
    EXPECT_FALSE(state->dictation.occupied());
    signal_dictation(state->dictation, true);
    // The capture was told to stop.
    for (int i = 0; i < 500 && microphone->streams_open > 0; ++i) std::this_thread::sleep_for(10ms);
    // Polled for up to five seconds, as the capture may let go of its stream after the reply.
    EXPECT_EQ(microphone->streams_open, 0);
    // The next session runs.
    channel = std::make_shared<RecordingChannel>();
    serve([](FakeWebSocket& ws) {
        ws.send_json({{"type", "done"}});
        ws.drain(2s);
    });
    // A normal reply here shows that the fault left the slot usable, not broken as when a waker
    // throws.
    EXPECT_EQ(reply_text(start().get()), "null");
}

TEST_F(Dictation, ARandomSourceTheSystemRefusesFailsTheSession) {
    // The handshake key and the frames' masks need the kernel's random
    // source. Each case runs in a process of its own, since the filter
    // cannot be lifted.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style the child process starts the test again from the top, so the fixture
    // and this script exist there as well.
    serve([](FakeWebSocket& ws) {
        ws.send_json({{"type", "done"}});
        ws.drain(2s);
    });
    // ENOSYS is what a kernel without the call returns, EPERM what a sandbox may return. Both must
    // fail the session instead of leading to a weaker source of randomness.
    for (int error : {ENOSYS, EPERM}) {
        SCOPED_TRACE(error);
        // The exit code tells the outcomes apart: 0 when the session failed and freed the slot, 1
        // when either is not so, 2 when the filter could not be installed. start() comes after the
        // filter so that its new thread inherits it. _Exit leaves at once, without running
        // destructors in the restricted process.
        EXPECT_EXIT(
            {
                if (!refuse_getrandom(error)) std::_Exit(2);
                const bool failed = reply_text(start().get()) == kFailed;
                std::_Exit(failed && !state->dictation.occupied() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace sormavine::test
