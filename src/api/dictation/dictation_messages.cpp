/*
 * Turns each text frame of the service into one instruction for the session loop, and prepares the
 * builder text sent the other way. Events are built afresh from chosen members, so whatever else
 * the service puts in a frame does not reach the page. No state is kept between frames: whether a
 * frame comes at a fitting moment, such as a second "ready", is for the loop to judge.
 */
#include "api/dictation/dictation_messages.h"

#include <array>

#include "error/messages.h"

namespace sormavine {

namespace {

// Service messages may carry a whole report; deeper nesting than this is not
// a dictation message.
constexpr std::size_t kMessageMaxDepth = 64;

// A status with a phase outside this list is passed over and the session goes on. The array size
// has to grow with the list.
constexpr std::array<std::string_view, 4> kForwardedPhases{"editing", "formatting", "processing", "transcribing"};

// A missing member and one of another type give the same result: `phase` absent or 5 becomes "",
// which matches no forwarded phase.
std::string text_or_empty(const Json& message, const char* key) {
    auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Copies a value of whatever type unchecked; the page cannot tell an absent member from an
// explicit null.
Json value_or_null(const Json& message, const char* key) {
    auto it = message.find(key);
    return it != message.end() ? *it : Json();
}

Json event_of(std::string_view type) { return Json{{"type", type}}; }

void copy_values(Json& event, const Json& message, std::initializer_list<const char*> keys) {
    for (const char* key : keys) event[key] = value_or_null(message, key);
}

void copy_texts(Json& event, const Json& message, std::initializer_list<const char*> keys) {
    for (const char* key : keys) event[key] = text_or_empty(message, key);
}

}  // namespace

ServiceMessage read_service_message(std::string_view text) {
    using namespace service_message;
    auto parsed = parse_json(text, JsonParseOptions{.max_depth = kMessageMaxDepth});
    // Text that does not parse ends the session, while valid JSON of an unknown shape or type is
    // merely ignored.
    if (!parsed) return Fail{};
    const Json& message = *parsed.value;
    if (!message.is_object()) return Ignore{};
    auto type_it = message.find("type");
    if (type_it == message.end() || !type_it->is_string()) return Ignore{};
    // Refers into `parsed`, so it must not outlive this call; the events take copies.
    const std::string& type = type_it->get_ref<const std::string&>();

    if (type == "ready") return Ready{};
    if (type == "status") {
        std::string phase = text_or_empty(message, "phase");
        if (std::find(kForwardedPhases.begin(), kForwardedPhases.end(), phase) == kForwardedPhases.end()) {
            return Ignore{};
        }
        Json event = event_of(type);
        event["phase"] = phase;
        return Emit{std::move(event)};
    }
    if (type == "transcript") {
        Json event = event_of(type);
        copy_texts(event, message, {"confirmed", "provisional"});
        copy_values(event, message, {"display_body", "cursor_utf16", "display_cursor_utf16"});
        return Emit{std::move(event)};
    }
    if (type == "document") {
        auto body = message.find("body");
        // Unlike the other texts, the body has no default: an empty one is accepted, a missing one
        // fails the session.
        if (body == message.end() || !body->is_string()) return Fail{};
        Json event = event_of(type);
        event["body"] = *body;
        copy_texts(event, message, {"captured_speech", "instruction", "provisional"});
        copy_values(event, message, {"display_body", "cursor_utf16", "display_cursor_utf16"});
        return Emit{std::move(event)};
    }
    if (type == "edit_confirmation") {
        Json event = event_of(type);
        copy_values(event, message, {"original_body", "proposed_body", "removed", "added"});
        return Emit{std::move(event)};
    }
    if (type == "error") {
        Json event = event_of(type);
        auto text = message.find("message");
        event["message"] = text != message.end() && text->is_string() ? *text : Json(errors::kDictationFailed.message);
        // The session still ends with a success result, so this event is what tells the page of
        // the failure.
        return Emit{std::move(event), true};
    }
    if (type == "done") return Emit{event_of(type), true};
    return Ignore{};
}

std::optional<std::string> render_builder(const Json& builder) {
    std::string text = dump_json(builder);
    // Counts bytes of the serialised text, not characters: 128000 passes, 128001 gives none.
    if (text.size() > kBuilderMaxBytes) return std::nullopt;
    return text;
}

CommandError dictation_failed() { return CommandError::of(errors::kDictationFailed); }

CommandError dictation_send_failed() { return dictation_failed(); }

CommandError microphone_unavailable() {
    return CommandError::of(errors::kMicrophoneUnavailable);
}

}  // namespace sormavine
