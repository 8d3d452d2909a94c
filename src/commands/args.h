#pragma once
// Decoding of a call's top-level arguments. Each getter answers the value or
// a complaint; the dispatcher turns a complaint into the call's refusal,
// which names the key, the command and the complaint.
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "util/record.h"
#include "util/uuid.h"

namespace sormavine {

ArgumentRefusal refuse_argument(std::string_view key, std::string_view command, std::string_view complaint);

// The complaint for a value of the wrong JSON type where a record stands.
std::string expected_struct_complaint(const Json& value, std::string_view record);

// A record input the page sends: named for refusals, decoded strictly.
template <typename T>
concept PageRecord = requires(const Json& value) {
    { T::kRecord } -> std::convertible_to<std::string_view>;
    { T::decode(value) } -> std::same_as<Decoded<T>>;
};

// A name usable as a template argument: argument keys and record names.
template <std::size_t N>
struct FixedName {
    char text[N]{};
    consteval FixedName(const char (&name)[N]) { std::copy_n(name, N, text); }  // NOLINT(implicit)
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// A record whose members its body reads itself, as the page sent it (an
// object or an array).
template <FixedName Name>
struct RecordJson {
    static constexpr std::string_view kRecord = Name.view();
    Json json;
    static Decoded<RecordJson> decode(const Json& value) { return RecordJson{value}; }
};

class Args {
public:
    Args(std::string_view command, const Json& args) : command_(command), args_(args) {}

    Decoded<Uuid> uuid(std::string_view key) const;
    Decoded<std::vector<Uuid>> uuid_list(std::string_view key) const;
    Decoded<std::string> text(std::string_view key) const;
    Decoded<bool> boolean(std::string_view key) const;
    Decoded<Json> value(std::string_view key) const;
    // Missing and null both mean none.
    Decoded<std::optional<Json>> optional_value(std::string_view key) const;
    // The page's channel marker {"__channel": ID}.
    Decoded<std::uint64_t> channel(std::string_view key) const;

    // A record input: an object or an array (members by position).
    template <PageRecord T>
    Decoded<T> record(std::string_view key) const {
        auto v = lookup(key);
        if (!v) return std::unexpected(std::move(v.error()));
        if (!(*v)->is_object() && !(*v)->is_array()) {
            return std::unexpected(expected_struct_complaint(**v, T::kRecord));
        }
        return T::decode(**v);
    }

    // One argument of a body, by the type the body takes.
    template <typename T>
    Decoded<T> get(std::string_view key) const {
        if constexpr (std::same_as<T, Uuid>) {
            return uuid(key);
        } else if constexpr (std::same_as<T, std::vector<Uuid>>) {
            return uuid_list(key);
        } else if constexpr (std::same_as<T, std::string>) {
            return text(key);
        } else if constexpr (std::same_as<T, bool>) {
            return boolean(key);
        } else if constexpr (std::same_as<T, Json>) {
            return value(key);
        } else if constexpr (std::same_as<T, std::optional<Json>>) {
            return optional_value(key);
        } else {
            static_assert(PageRecord<T>, "a body argument is a UUID, UUID list, text, boolean, JSON value or record");
            return record<T>(key);
        }
    }

    std::string_view command() const { return command_; }

private:
    Decoded<const Json*> lookup(std::string_view key) const;

    std::string command_;
    const Json& args_;
};

}  // namespace sormavine
