/*
 * Decodes single JSON values and whole records, reporting the first problem as text. A decode
 * function takes one value and returns the result or a complaint; RecordReader finds a record's
 * members one after another, hands them to such functions and keeps the first complaint in error_.
 * Its reads go through next, which counts members and looks them up by name or by position, and
 * failure gives the verdict at the end. The count is complete only after the last read, so finish
 * has to come last, and the order of the reads fixes the positions in the array form.
 */
#include "util/record.h"

#include <limits>

namespace sormavine {

namespace {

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

std::unexpected<std::string> out_of_range(const Json& value, std::string_view expected) {
    return std::unexpected("invalid value: " + kind_of(value) + " out of range, expected " + std::string(expected));
}

// Returns the error wrapper rather than a Decoded, so decoders with different result types can all
// return it directly.
std::unexpected<std::string> wrong_type(const Json& value, std::string_view expected) {
    return std::unexpected(decode::invalid_type(value, expected));
}

}  // namespace

namespace decode {

std::string invalid_type(const Json& value, std::string_view expected) {
    return "invalid type: " + kind_of(value) + ", expected " + std::string(expected);
}

Decoded<std::string> text(const Json& value) {
    if (!value.is_string()) return wrong_type(value, "a string");
    return value.get<std::string>();
}

Decoded<bool> boolean(const Json& value) {
    if (!value.is_boolean()) return wrong_type(value, "a boolean");
    return value.get<bool>();
}

Decoded<std::uint8_t> u8(const Json& value) {
    if (!value.is_number_integer()) return wrong_type(value, "u8");
    auto number = json_as_u64(value);
    // 300 is an integer but above 255, so it is refused here; the cast alone would turn it into
    // 44.
    if (!number || *number > std::numeric_limits<std::uint8_t>::max()) return out_of_range(value, "u8");
    return static_cast<std::uint8_t>(*number);
}

Decoded<std::uint32_t> u32(const Json& value) {
    if (!value.is_number_integer()) return wrong_type(value, "u32");
    auto number = json_as_u64(value);
    if (!number || *number > std::numeric_limits<std::uint32_t>::max()) return out_of_range(value, "u32");
    return static_cast<std::uint32_t>(*number);
}

Decoded<std::int32_t> i32(const Json& value) {
    if (!value.is_number_integer()) return wrong_type(value, "i32");
    auto number = json_as_i64(value);
    // The comparison is made in 64 bits, before narrowing, so 2147483648 is refused instead of
    // coming out negative.
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max()) {
        return out_of_range(value, "i32");
    }
    return static_cast<std::int32_t>(*number);
}

Decoded<std::int64_t> i64(const Json& value) {
    if (!value.is_number_integer()) return wrong_type(value, "i64");
    auto number = json_as_i64(value);
    if (!number) return out_of_range(value, "i64");
    return *number;
}

Decoded<double> f64(const Json& value) {
    // Integers are accepted too, so 2 reads as 2.0; whole numbers beyond 2^53 may be rounded to a
    // nearby double.
    if (!value.is_number()) return wrong_type(value, "f64");
    return value.get<double>();
}

Decoded<Uuid> uuid(const Json& value) {
    if (!value.is_string()) return wrong_type(value, "UUID");
    auto id = Uuid::parse(value.get_ref<const std::string&>());
    if (!id) return std::unexpected("UUID parsing failed: the text is not a UUID");
    return *id;
}

Decoded<Json> any(const Json& value) { return value; }

Decoded<std::pair<std::int64_t, std::int64_t>> i64_pair(const Json& value) {
    // Makes sure that elements 0 and 1 exist. A list of three numbers is reported as `invalid
    // type: sequence, expected a pair of i64`.
    if (!value.is_array() || value.size() != 2) return wrong_type(value, "a pair of i64");
    auto first = i64(value[0]);
    if (!first) return std::unexpected(std::move(first.error()));
    auto second = i64(value[1]);
    if (!second) return std::unexpected(std::move(second.error()));
    return std::pair{*first, *second};
}

Decoded<std::unordered_map<std::string, std::string>> text_map(const Json& value) {
    if (!value.is_object()) return wrong_type(value, "a map");
    std::unordered_map<std::string, std::string> out;
    for (const auto& [key, item] : value.items()) {
        // One non-string item fails the whole map; its key goes in front to show which one.
        if (!item.is_string()) return std::unexpected("`" + key + "`: " + invalid_type(item, "a string"));
        out.emplace(key, item.get<std::string>());
    }
    return out;
}

}  // namespace decode

// Keeps a reference to the value and a view of the name, so both must outlive the reader. A value
// that is neither array nor object gets its complaint here, which stops next from searching it.
RecordReader::RecordReader(const Json& value, std::string_view record) : value_(value), record_(record) {
    if (!value.is_array() && !value.is_object()) error_ = decode::invalid_type(value, "struct " + std::string(record));
}

const Json* RecordReader::next(std::string_view name, bool may_be_absent) {
    // Counts even when a complaint is already kept, because failure compares the total with the
    // array's length.
    const std::size_t index = count_++;
    if (!error_.empty()) return nullptr;
    // A position past the end gives nullptr without a complaint, even for a required member, since
    // failure reports the length. With two elements and three reads, the third gets nullptr and
    // the result is `invalid length 2`.
    if (value_.is_array()) return index < value_.size() ? &value_[index] : nullptr;
    if (auto it = value_.find(name); it != value_.end()) return &*it;
    if (!may_be_absent) error_ = "missing field `" + std::string(name) + "`";
    return nullptr;
}

std::optional<std::string> RecordReader::failure() const {
    // A list of the wrong length is refused as such, whatever its elements.
    if (value_.is_array() && value_.size() != count_) {
        return "invalid length " + std::to_string(value_.size()) + ", expected struct " + std::string(record_) +
               " with " + std::to_string(count_) + " elements";
    }
    if (!error_.empty()) return error_;
    return std::nullopt;
}

}  // namespace sormavine
