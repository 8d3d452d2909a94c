#pragma once
// Decoding of a call's top-level arguments. A failure names the key, the
// command and the complaint.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "util/uuid.h"

namespace sormavine {

template <typename T>
using Decoded = std::expected<T, ArgumentRefusal>;

ArgumentRefusal refuse_argument(std::string_view key, std::string_view command, std::string_view complaint);

// The complaint for a value of the wrong JSON type where a record stands.
std::string expected_struct_complaint(const Json& value, std::string_view record);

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
    // A record input: an object or an array (members by position); the body
    // decodes its members.
    Decoded<Json> record(std::string_view key, std::string_view record_name) const;
    // The page's channel marker {"__channel": ID}.
    Decoded<std::uint64_t> channel(std::string_view key) const;

    std::string_view command() const { return command_; }

private:
    Decoded<const Json*> lookup(std::string_view key) const;
    ArgumentRefusal refuse(std::string_view key, std::string_view complaint) const {
        return refuse_argument(key, command_, complaint);
    }

    std::string command_;
    const Json& args_;
};

}  // namespace sormavine
