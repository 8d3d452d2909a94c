/*
 * Opens one JSON value as a record and hands out its members by name, the typed accessors with
 * strict checks. An array is first turned into an object keyed by member name, so the accessors
 * have a single form to search whichever way the record was written. Typed accessors for a
 * required member go through present, which turns away a missing or null member before the type is
 * looked at; the optional ones do their own lookup, so that both cases give an empty result.
 * Reading changes nothing in the record, so members can be read in any order.
 */
#include "util/json_record.h"

#include <limits>

namespace sormavine {

namespace {

// Complaints name the kind of value, never the value: a member may hold a
// code or a token.
std::string kind_of(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer";
        case Json::value_t::number_float: return "floating point";
        case Json::value_t::string: return "string";
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

std::string invalid_type(const Json& value, std::string_view expected) {
    return "invalid type: " + kind_of(value) + ", expected " + std::string(expected);
}

// For a number of the right kind that does not fit: 4294967296 read by u32 gives `invalid value:
// integer out of range, expected u32`.
std::string invalid_value(const Json& value, std::string_view expected) {
    return "invalid value: " + kind_of(value) + " out of range, expected " + std::string(expected);
}

}  // namespace

// The record holds its own copy of the members, so `value` need not outlive it. An object's keys
// are not compared with `members`; a missing one is reported later, by the accessor that asks for
// it.
Field<JsonRecord> JsonRecord::open(const Json& value, std::string_view record_name,
                                   std::initializer_list<std::string_view> members) {
    if (value.is_object()) return JsonRecord(value);
    std::string expected = "struct " + std::string(record_name);
    if (!value.is_array()) return std::unexpected(invalid_type(value, expected));
    // The lengths must match before the loop below indexes by position, since operator[] on a
    // const array does no bounds check. An optional member therefore cannot be left off the end of
    // the positional form; it has to be written as null.
    if (value.size() != members.size()) {
        return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected " + expected +
                               " with " + std::to_string(members.size()) + " elements");
    }
    Json named = Json::object();
    std::size_t i = 0;
    // With members "a" and "b", the array ["x", 3] becomes {"a": "x", "b": 3}.
    for (auto key : members) named[std::string(key)] = value[i++];
    return JsonRecord(std::move(named));
}

// The pointer leads into members_, so it must not be used after this record is gone.
Field<const Json*> JsonRecord::present(std::string_view key, std::string_view expected) const {
    auto it = members_.find(std::string(key));
    if (it == members_.end()) return std::unexpected("missing field `" + std::string(key) + "`");
    // Null in a required member is a type complaint, not a missing field: i64 reports `invalid
    // type: null, expected i64`.
    if (it->is_null()) return std::unexpected(invalid_type(*it, expected));
    return &*it;
}

Field<const Json*> JsonRecord::member(std::string_view key) const { return present(key, "a record"); }

Field<std::string> JsonRecord::text(std::string_view key) const {
    auto v = present(key, "a string");
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_string()) return std::unexpected(invalid_type(**v, "a string"));
    return (*v)->get<std::string>();
}

Field<std::optional<std::string>> JsonRecord::optional_text(std::string_view key) const {
    auto it = members_.find(std::string(key));
    if (it == members_.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string()) return std::unexpected(invalid_type(*it, "a string"));
    return std::optional<std::string>(it->get<std::string>());
}

Field<bool> JsonRecord::boolean(std::string_view key) const {
    auto v = present(key, "a boolean");
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_boolean()) return std::unexpected(invalid_type(**v, "a boolean"));
    return (*v)->get<bool>();
}

Field<std::int64_t> JsonRecord::i64(std::string_view key) const {
    auto v = present(key, "i64");
    if (!v) return std::unexpected(v.error());
    // True for signed and unsigned storage but not for floats: 2.0 is a type complaint, while
    // 9223372036854775808 passes here and fails the range check below.
    if (!(*v)->is_number_integer()) return std::unexpected(invalid_type(**v, "i64"));
    auto out = json_as_i64(**v);
    if (!out) return std::unexpected(invalid_value(**v, "i64"));
    return *out;
}

Field<std::uint32_t> JsonRecord::u32(std::string_view key) const {
    auto v = present(key, "u32");
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_number_integer()) return std::unexpected(invalid_type(**v, "u32"));
    auto out = json_as_u64(**v);
    if (!out || *out > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(invalid_value(**v, "u32"));
    return static_cast<std::uint32_t>(*out);
}

Field<Uuid> JsonRecord::uuid(std::string_view key) const {
    auto v = present(key, "UUID");
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_string()) return std::unexpected(invalid_type(**v, "UUID"));
    auto id = Uuid::parse((*v)->get_ref<const std::string&>());
    if (!id) return std::unexpected("UUID parsing failed: the text is not a UUID");
    return *id;
}

// Does its own lookup because present would refuse null, which is a valid value here.
Field<Json> JsonRecord::value(std::string_view key) const {
    auto it = members_.find(std::string(key));
    if (it == members_.end()) return std::unexpected("missing field `" + std::string(key) + "`");
    return *it;
}

Field<std::optional<Json>> JsonRecord::optional_value(std::string_view key) const {
    auto it = members_.find(std::string(key));
    if (it == members_.end() || it->is_null()) return std::optional<Json>();
    return std::optional<Json>(*it);
}

Field<std::optional<Uuid>> JsonRecord::optional_uuid(std::string_view key) const {
    auto it = members_.find(std::string(key));
    if (it == members_.end() || it->is_null()) return std::optional<Uuid>();
    // Null is already ruled out, so what can still fail is a non-string or a malformed text, with
    // the same complaints as for a required UUID.
    auto id = uuid(key);
    if (!id) return std::unexpected(id.error());
    return std::optional<Uuid>(*id);
}

}  // namespace sormavine
