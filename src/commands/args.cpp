/*
 * Turns a call's JSON arguments into typed values, or into a complaint text. The required getters
 * go through lookup, which checks that the arguments are an object and that the key is there, and
 * then test the value's type themselves. optional_value does its own search, because a missing key
 * is no error there. refuse_argument wraps a complaint with the key and the command.
 */
#include "commands/args.h"

namespace sormavine {

ArgumentRefusal refuse_argument(std::string_view key, std::string_view command, std::string_view complaint) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += complaint;
    return ArgumentRefusal{std::move(text)};
}

std::string expected_struct_complaint(const Json& value, std::string_view record) {
    return "invalid type: " + describe_json_value(value) + ", expected struct " + std::string(record);
}

Decoded<const Json*> Args::lookup(std::string_view key) const {
    if (!args_.is_object()) {
        return std::unexpected("invalid type: " + describe_json_value(args_) + ", expected a map of arguments");
    }
    auto it = args_.find(std::string(key));
    // A key set to null counts as present: the typed getters then refuse it by its type, while
    // value passes it on.
    if (it == args_.end()) {
        return std::unexpected("command " + command_ + " missing required key " + std::string(key));
    }
    // Points into the JSON that Args holds by reference, so it is good only while the caller's
    // JSON lives unchanged; the getters return copies.
    return &*it;
}

namespace {

std::string uuid_complaint(const Json& value) {
    if (!value.is_string()) return "invalid type: " + describe_json_value(value) + ", expected UUID";
    // Reached only for strings that did not parse, so the text shows the value itself instead of
    // its type.
    return "UUID parsing failed: " + dump_json(value) + " is not a UUID";
}

}  // namespace

Decoded<Uuid> Args::uuid(std::string_view key) const {
    auto v = lookup(key);
    if (!v) return std::unexpected(std::move(v.error()));
    if ((*v)->is_string()) {
        if (auto id = Uuid::parse((*v)->get_ref<const std::string&>())) return *id;
    }
    return std::unexpected(uuid_complaint(**v));
}

Decoded<std::vector<Uuid>> Args::uuid_list(std::string_view key) const {
    auto v = lookup(key);
    if (!v) return std::unexpected(std::move(v.error()));
    if (!(*v)->is_array()) {
        return std::unexpected("invalid type: " + describe_json_value(**v) + ", expected a sequence");
    }
    std::vector<Uuid> out;
    out.reserve((*v)->size());
    for (const auto& element : **v) {
        std::optional<Uuid> id;
        if (element.is_string()) id = Uuid::parse(element.get_ref<const std::string&>());
        // One bad element refuses the whole list, and the complaint shows that element but not its
        // position; an empty array gives an empty list.
        if (!id) return std::unexpected(uuid_complaint(element));
        out.push_back(*id);
    }
    return out;
}

Decoded<std::string> Args::text(std::string_view key) const {
    auto v = lookup(key);
    if (!v) return std::unexpected(std::move(v.error()));
    if (!(*v)->is_string()) {
        return std::unexpected("invalid type: " + describe_json_value(**v) + ", expected a string");
    }
    return (*v)->get<std::string>();
}

Decoded<bool> Args::boolean(std::string_view key) const {
    auto v = lookup(key);
    if (!v) return std::unexpected(std::move(v.error()));
    if (!(*v)->is_boolean()) {
        return std::unexpected("invalid type: " + describe_json_value(**v) + ", expected a boolean");
    }
    return (*v)->get<bool>();
}

Decoded<Json> Args::value(std::string_view key) const {
    auto v = lookup(key);
    if (!v) return std::unexpected(std::move(v.error()));
    return **v;
}

Decoded<std::optional<Json>> Args::optional_value(std::string_view key) const {
    if (!args_.is_object()) {
        return std::unexpected("invalid type: " + describe_json_value(args_) + ", expected a map of arguments");
    }
    auto it = args_.find(std::string(key));
    if (it == args_.end() || it->is_null()) return std::optional<Json>();
    return std::optional<Json>(*it);
}

Decoded<std::uint64_t> Args::channel(std::string_view key) const {
    auto v = lookup(key);
    if (!v) return std::unexpected(std::move(v.error()));
    const Json& value = **v;
    // Exactly one member is required: {"__channel": 3} gives 3, while the same object with a
    // second member is refused, as is an id that json_as_u64 does not accept.
    if (value.is_object() && value.size() == 1) {
        auto it = value.find("__channel");
        if (it != value.end()) {
            if (auto id = json_as_u64(*it)) return *id;
        }
    }
    return std::unexpected("invalid type: " + describe_json_value(value) + ", expected a channel");
}

}  // namespace sormavine
