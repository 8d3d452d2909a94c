/*
 * Plays the service side of a dictation over a fake WebSocket. The handler turns away clients that
 * are not signed in and otherwise runs converse, which takes an optional builder, says it is
 * ready, turns the amount of audio into transcripts and answers finish with the document.
 * Process-wide counters record how connections went.
 */
#include "fake_service/demo_dictation.h"

#include <atomic>
#include <iterator>
#include <string>

#include "fake_service/fake_websocket.h"

namespace sormavine::test {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kWordCount = std::size(kDemoDictationWords);

// Atomic and shared by the whole process, so installing the routes again does not reset them;
// tests should compare differences.
std::atomic<unsigned> opened{0};
std::atomic<unsigned> ended{0};
std::atomic<unsigned> closed_by_client{0};

// Joins the words in [from, to) and stops at the end of the list, so asking for the word after the
// last gives an empty string.
std::string words(std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to && i < kWordCount; ++i) {
        if (!text.empty()) text += ' ';
        text += kDemoDictationWords[i];
    }
    return text;
}

// UTF-16 length of the text, for the caret the page places after it.
std::size_t utf16_length(const std::string& text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        // Continuation bytes are skipped and four-byte characters count as two units, a surrogate
        // pair. Fígado has seven bytes but gives 6.
        if ((c & 0xc0) != 0x80) units += c >= 0xf0 ? 2 : 1;
    }
    return units;
}

void converse(FakeWebSocket& ws) {
    // The body the page started from, when it sent a builder first.
    std::string body;
    std::size_t audio_bytes = 0;
    std::size_t heard = 0;
    bool ready_sent = false;
    auto send_ready = [&] {
        ready_sent = true;
        return ws.send_json({{"type", "ready"}});
    };
    auto transcript = [&] {
        return ws.send_json(
            {{"type", "transcript"}, {"confirmed", words(0, heard)}, {"provisional", words(heard, heard + 1)}});
    };
    for (;;) {
        // A builder comes, if at all, before anything else is said.
        auto frame = ws.read_frame(ready_sent ? 60s : 300ms);
        if (!ready_sent) {
            if (frame && frame->opcode == kWsText) {
                auto builder = parse_json(frame->payload);
                if (builder.value && builder.value->is_object()) {
                    auto it = builder.value->find("body");
                    if (it != builder.value->end() && it->is_string()) body = it->get<std::string>();
                }
            }
            if (!send_ready() || !ws.send_json({{"type", "status"}, {"phase", "transcribing"}})) return;
            // After a silent 300 ms there is no frame to handle. A first frame that did arrive
            // goes on below, so audio sent without a builder is not lost.
            if (!frame) continue;
        }
        if (frame && frame->opcode == kWsClose) ++closed_by_client;
        if (!frame || frame->opcode == kWsClose) return;
        if (frame->opcode == kWsBinary) {
            audio_bytes += frame->payload.size();
            // One frame can cross several steps: 50,000 bytes at once pass 24,000 and 48,000 and
            // send two transcripts.
            while (heard < kWordCount && audio_bytes >= (heard + 1) * kDemoDictationStepBytes) {
                ++heard;
                if (!transcript()) return;
            }
        } else if (frame->opcode == kWsText && frame->payload == "finish") {
            std::string speech = words(0, heard);
            // The newline goes in only when both the builder's body and the speech have text.
            std::string text = body.empty() ? speech : speech.empty() ? body : body + "\n" + speech;
            if (!ws.send_json({{"type", "status"}, {"phase", "formatting"}}) ||
                !ws.send_json({{"type", "document"},
                               {"body", text},
                               {"captured_speech", speech},
                               {"instruction", "inserir"},
                               {"cursor_utf16", utf16_length(text)}}) ||
                !ws.send_json({{"type", "done"}})) {
                return;
            }
            ws.drain(5s);
            return;
        }
    }
}

}  // namespace

void install_demo_dictation(FakeService& service, std::function<bool(const RecordedRequest&)> signed_in) {
    service.websocket("me/dictation", [signed_in = std::move(signed_in)](FakeWebSocket& ws) {
        if (!signed_in(ws.upgrade())) {
            ws.send_frame(kWsClose, "");
            return;
        }
        ++opened;
        converse(ws);
        ++ended;
    });
}

Json demo_dictation_connections() {
    return Json{{"opened", opened.load()}, {"ended", ended.load()}, {"closed_by_client", closed_by_client.load()}};
}

}  // namespace sormavine::test
