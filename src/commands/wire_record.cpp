/*
 * Rebuilds a page record as the service's body in one walk over the member table: each member is
 * read under its page key, checked by its kind and stored under its body key. The loop does not
 * stop at a bad member; the reader remembers the complaint, and finish chooses between the body
 * and the error.
 */
#include "commands/wire_record.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace sormavine {

namespace {

// Works in 64 bits so that the range test can see what does not fit: 2147483647 passes and
// 2147483648 is refused. A number written as 1.0 is a float to the JSON library and fails the type
// test.
Decoded<std::int64_t> i32(const Json& value) {
    if (!value.is_number_integer()) return std::unexpected(decode::invalid_type(value, "i32"));
    auto number = json_as_i64(value);
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max()) {
        return std::unexpected("invalid value: integer out of range, expected i32");
    }
    return *number;
}

template <typename T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

Decoded<Json> decode_wire_record(const Json& value, const WireRecordSpec& spec) {
    RecordReader reader(value, spec.name);
    Json body = Json::object();
    for (const auto& member : spec.members) {
        // Creates the key before the member is read. After a failed read it holds a placeholder,
        // which does no harm because finish then returns the complaint, not the body.
        Json& out = body[std::string(member.body_key)];
        switch (member.kind) {
            case WireKind::Text: {
                std::string text;
                reader.read(member.key, text, decode::text);
                out = std::move(text);
                break;
            }
            case WireKind::OptionalText: {
                std::optional<std::string> text;
                reader.optional(member.key, text, decode::text);
                out = or_null(text);
                break;
            }
            case WireKind::Uuid: {
                Uuid id;
                reader.read(member.key, id, decode::uuid);
                out = id.to_string();
                break;
            }
            case WireKind::OptionalAny: {
                std::optional<Json> any;
                reader.optional(member.key, any, decode::any);
                out = any ? std::move(*any) : Json(nullptr);
                break;
            }
            case WireKind::FlagFalseIfAbsent: {
                // Only a member left out means false; a null one is refused.
                std::optional<bool> flag;
                // {} takes the optional path and gives false, while an object whose flag is null
                // goes to read and is refused. An array has no keys to look up, so it goes to read
                // too.
                if (value.is_object() && !value.contains(std::string(member.key))) {
                    reader.optional(member.key, flag, decode::boolean);
                } else {
                    bool present = false;
                    reader.read(member.key, present, decode::boolean);
                    flag = present;
                }
                out = flag.value_or(false);
                break;
            }
            case WireKind::OptionalInt32: {
                std::optional<std::int64_t> number;
                reader.optional(member.key, number, i32);
                out = or_null(number);
                break;
            }
            case WireKind::TextMap: {
                std::unordered_map<std::string, std::string> map;
                reader.read(member.key, map, decode::text_map);
                // Copied into a generic object, so the keys go out in ascending order.
                out = Json::object();
                // The map is local, so its texts can be moved out; the keys are const and are
                // copied.
                for (auto& [key, text] : map) out[key] = std::move(text);
                break;
            }
        }
    }
    return reader.finish(std::move(body));
}

}  // namespace sormavine
