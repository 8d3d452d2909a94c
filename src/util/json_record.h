#pragma once
// Strict reading of one record's members from a JSON value: an object with
// named members (unknown ones ignored), or an array holding the members by
// position. No conversion between JSON types; a failure is a short complaint
// naming the member, for the caller to wrap in its own error.
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/uuid.h"

namespace sormavine {

template <typename T>
using Field = std::expected<T, std::string>;

class JsonRecord {
public:
    // `members` lists the record's keys in declaration order (used to read
    // the positional form, which must hold exactly that many elements).
    static Field<JsonRecord> open(const Json& value, std::string_view record_name,
                                  std::initializer_list<std::string_view> members);

    Field<std::string> text(std::string_view key) const;
    // Missing and null are both absent.
    Field<std::optional<std::string>> optional_text(std::string_view key) const;
    Field<bool> boolean(std::string_view key) const;
    Field<std::int64_t> i64(std::string_view key) const;
    Field<std::uint32_t> u32(std::string_view key) const;
    // A text in one of the accepted UUID forms.
    Field<Uuid> uuid(std::string_view key) const;
    // The member itself, for a nested record.
    Field<const Json*> member(std::string_view key) const;
    // Any JSON value, null included; only a missing member fails.
    Field<Json> value(std::string_view key) const;
    // Missing and null are both absent.
    Field<std::optional<Json>> optional_value(std::string_view key) const;
    Field<std::optional<Uuid>> optional_uuid(std::string_view key) const;

private:
    explicit JsonRecord(Json members) : members_(std::move(members)) {}
    Field<const Json*> present(std::string_view key, std::string_view expected) const;

    Json members_;
};

}  // namespace sormavine
