#pragma once
// Record inputs that the native side only forwards: decoded strictly from the
// page's camelCase object (or the array of its members in declaration order)
// straight into the snake_case body the service reads. Every member is
// written, a none member as null and an id in lower-case hyphenated form, so
// the service never has to tell "left out" from "cleared". One table of
// members per record drives both the reading and the writing.
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "util/record.h"

namespace sormavine {

enum class WireKind {
    Text,              // a string
    OptionalText,      // a string; absent or null is none
    Uuid,              // a text in an accepted UUID form
    OptionalAny,       // any JSON value; absent or null is none
    FlagFalseIfAbsent,  // a boolean; absent is false, null is refused
    OptionalInt32,     // a JSON integer in the signed 32-bit range; absent or null is none
    TextMap,           // an object whose every value is a string
};

struct WireMember {
    std::string_view key;       // as the page sends it
    std::string_view body_key;  // as the service reads it
    WireKind kind;
};

struct WireRecordSpec {
    std::string_view name;
    std::span<const WireMember> members;
};

// The body of `value` read by `spec`, or the first member's complaint.
Decoded<Json> decode_wire_record(const Json& value, const WireRecordSpec& spec);

template <const WireRecordSpec& Spec>
struct WireRecord {
    static constexpr std::string_view kRecord = Spec.name;
    // A JSON object: every member of the table under its body key.
    Json body;

    static Decoded<WireRecord> decode(const Json& value) {
        auto body = decode_wire_record(value, Spec);
        if (!body) return std::unexpected(std::move(body.error()));
        return WireRecord{std::move(*body)};
    }
};

}  // namespace sormavine
