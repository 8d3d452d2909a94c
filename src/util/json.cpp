/*
 * Parses JSON under a depth limit and a rule on repeated keys, and turns values into text and
 * 64-bit integers. parse_json() follows the library's parse events with a stack of frames, one per
 * open container, and stops by throwing; the exception is caught inside, so the caller gets either
 * a value or an error text. The other functions are stateless and report a value that does not fit
 * as nullopt instead of changing it.
 */
#include "util/json.h"

#include <set>
#include <vector>

namespace sormavine {

namespace {

// Not derived from std::exception, so it has a catch of its own.
struct ParseAbort {
    std::string reason;
};

}  // namespace

JsonParseResult parse_json(std::string_view text, const JsonParseOptions& options) {
    JsonParseResult result;
    // One frame per open object or array.
    struct Frame {
        bool object = false;
        // The root has the empty path, and names are joined with "/": in `{"a":{"b":{}}}` the
        // innermost object is `a/b`. In `{"a":[{}]}` the array is `a` and the object inside it has
        // no path.
        std::optional<std::string> path;  // none below an array
        bool strict = false;
        std::set<std::string> keys;
        std::string last_key;
    };
    std::vector<Frame> frames;
    // Decides whether an object must have unique keys: every object when duplicates are not
    // allowed, otherwise only those whose path is listed. An object below an array then never
    // qualifies.
    auto is_record = [&](const std::optional<std::string>& path) {
        if (!options.allow_duplicate_keys) return true;
        if (!path) return false;
        for (const auto& record : options.record_paths) {
            if (record == *path) return true;
        }
        return false;
    };
    auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) -> bool {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start: {
                // The root has depth 0, so a limit of 2 accepts `[[]]` and refuses `[[[]]]`.
                // Throwing at the start event stops the parse before it goes deeper.
                if (static_cast<std::size_t>(depth) >= options.max_depth) {
                    throw ParseAbort{"nesting exceeds the depth limit"};
                }
                Frame frame;
                frame.object = event == Json::parse_event_t::object_start;
                if (frames.empty()) {
                    frame.path = std::string();
                } else if (frames.back().object && frames.back().path) {
                    const Frame& parent = frames.back();
                    frame.path = parent.path->empty() ? parent.last_key : *parent.path + "/" + parent.last_key;
                }
                frame.strict = frame.object && is_record(frame.path);
                frames.push_back(std::move(frame));
                break;
            }
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                if (!frames.empty()) frames.pop_back();
                break;
            case Json::parse_event_t::key:
                if (!frames.empty()) {
                    Frame& frame = frames.back();
                    // Remembered even when the object is not strict, because a container that
                    // follows builds its path from it.
                    frame.last_key = parsed.get_ref<const std::string&>();
                    // The key arrives already unescaped, so two spellings of the same name count
                    // as duplicates. In other objects a repeat is left to the library.
                    if (frame.strict && !frame.keys.insert(frame.last_key).second) {
                        throw ParseAbort{"duplicate field `" + frame.last_key + "`"};
                    }
                }
                break;
            default:
                break;
        }
        // The callback only watches: returning false would drop the value from the result.
        return true;
    };
    try {
        // The two flags make syntax errors throw and comments count as errors.
        result.value = Json::parse(text.begin(), text.end(), callback, true, false);
    } catch (const ParseAbort& abort) {
        result.value.reset();
        result.error = abort.reason;
    } catch (const std::exception& e) {
        result.value.reset();
        result.error = e.what();
    }
    return result;
}

std::string dump_json(const Json& value) {
    // Compact, with non-ASCII text kept as it is. Invalid UTF-8 is replaced with U+FFFD, where the
    // library's default would throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Names the kind of a value for messages, so 5 gives "integer `5`". Strings go through
// dump_json(), which quotes them and tolerates invalid UTF-8; arrays and objects show none of
// their content.
std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case Json::value_t::string: return "string " + dump_json(value);
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

std::optional<std::int64_t> json_as_i64(const Json& value) {
    // Has to come first, because is_number_integer() is true for unsigned values too.
    // 9223372036854775808 is one above INT64_MAX and gives nullopt instead of turning negative;
    // floating point values such as 1.0 give nullopt as well.
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::uint64_t> json_as_u64(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // Reached only by values stored as signed: -1 gives nullopt, while a signed 5 is converted.
    if (value.is_number_integer()) {
        auto i = value.get<std::int64_t>();
        if (i < 0) return std::nullopt;
        return static_cast<std::uint64_t>(i);
    }
    return std::nullopt;
}

}  // namespace sormavine
