#include "util/json.h"

#include <set>
#include <vector>

namespace sormavine {

namespace {

struct ParseAbort {
    std::string reason;
};

}  // namespace

JsonParseResult parse_json(std::string_view text, const JsonParseOptions& options) {
    JsonParseResult result;
    std::vector<std::set<std::string>> keys;
    std::string abort_reason;
    auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) -> bool {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                if (static_cast<std::size_t>(depth) >= options.max_depth) {
                    throw ParseAbort{"nesting exceeds the depth limit"};
                }
                if (event == Json::parse_event_t::object_start) keys.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                if (!keys.empty()) keys.pop_back();
                break;
            case Json::parse_event_t::key:
                if (!options.allow_duplicate_keys && !keys.empty()) {
                    const auto& key = parsed.get_ref<const std::string&>();
                    if (!keys.back().insert(key).second) {
                        throw ParseAbort{"duplicate field `" + key + "`"};
                    }
                }
                break;
            default:
                break;
        }
        return true;
    };
    try {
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
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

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
    if (value.is_number_integer()) {
        auto i = value.get<std::int64_t>();
        if (i < 0) return std::nullopt;
        return static_cast<std::uint64_t>(i);
    }
    return std::nullopt;
}

}  // namespace sormavine
