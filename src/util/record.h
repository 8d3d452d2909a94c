#pragma once
// The one strict reader of records from JSON: the page's inputs, the
// service's replies and the report schema all decode through it. A record is
// an object with named members (unknown ones ignored) or an array holding
// every member by position. Nothing is converted between JSON types, trimmed
// or defaulted. A failure is a short complaint naming the member and the kind
// of value, never the value: a member may hold a code or a token.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/json.h"
#include "util/uuid.h"

namespace sormavine {

template <typename T>
using Decoded = std::expected<T, std::string>;

namespace decode {

template <typename T>
using Decoder = Decoded<T> (*)(const Json&);

// `invalid type: string, expected a boolean`.
std::string invalid_type(const Json& value, std::string_view expected);

Decoded<std::string> text(const Json& value);
Decoded<bool> boolean(const Json& value);
// Whole numbers written without fraction or exponent; 2.0 is not one.
Decoded<std::uint8_t> u8(const Json& value);
Decoded<std::uint32_t> u32(const Json& value);
Decoded<std::int32_t> i32(const Json& value);
Decoded<std::int64_t> i64(const Json& value);
Decoded<double> f64(const Json& value);
// A text in one of the accepted UUID forms.
Decoded<Uuid> uuid(const Json& value);
// Any value, null included.
Decoded<Json> any(const Json& value);
Decoded<std::pair<std::int64_t, std::int64_t>> i64_pair(const Json& value);
Decoded<std::unordered_map<std::string, std::string>> text_map(const Json& value);

// Null is none; anything else decodes as `Inner`.
template <typename T, Decoder<T> Inner>
Decoded<std::optional<T>> or_null(const Json& value) {
    if (value.is_null()) return std::optional<T>{};
    auto inner = Inner(value);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>{std::move(*inner)};
}

template <typename T, Decoder<T> Element>
Decoded<std::vector<T>> list_of(const Json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<T> out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto element = Element(value[i]);
        if (!element) return std::unexpected("[" + std::to_string(i) + "] " + element.error());
        out.push_back(std::move(*element));
    }
    return out;
}

inline Decoded<std::optional<std::string>> optional_text(const Json& value) {
    return or_null<std::string, text>(value);
}
inline Decoded<std::vector<std::string>> texts(const Json& value) { return list_of<std::string, text>(value); }

}  // namespace decode

// Reads one record's members in declaration order, whichever of the two
// forms the record was written in, and keeps the first complaint.
//
//     RecordReader reader(value, "ProfileInput");
//     reader.read("crm", out.crm, decode::text).optional("rqe", out.rqe, decode::text);
//     return reader.finish(std::move(out));
//
// `read` needs the member present (null reaches the decoder); `optional`
// reads a missing or null member as none. An array must hold exactly the
// members read.
class RecordReader {
public:
    RecordReader(const Json& value, std::string_view record);

    template <typename T>
    RecordReader& read(std::string_view name, T& out, std::type_identity_t<decode::Decoder<T>> decoder) {
        const Json* item = next(name, false);
        if (item != nullptr) keep(decoder(*item), out);
        return *this;
    }

    template <typename T>
    RecordReader& optional(std::string_view name, std::optional<T>& out,
                           std::type_identity_t<decode::Decoder<T>> decoder) {
        const Json* item = next(name, true);
        if (item == nullptr || item->is_null()) {
            out.reset();
        } else {
            keep(decoder(*item), out);
        }
        return *this;
    }

    template <typename T>
    Decoded<T> finish(T&& record) {
        if (auto complaint = failure()) return std::unexpected(std::move(*complaint));
        return std::forward<T>(record);
    }

private:
    template <typename T, typename Out>
    void keep(Decoded<T>&& decoded, Out& out) {
        if (decoded) {
            out = std::move(*decoded);
        } else {
            error_ = std::move(decoded.error());
        }
    }

    // The member's value; nullptr when it is missing (a complaint unless
    // `may_be_absent`) or a complaint is already kept.
    const Json* next(std::string_view name, bool may_be_absent);
    std::optional<std::string> failure() const;

    const Json& value_;
    std::string_view record_;
    std::size_t count_ = 0;
    std::string error_;
};

}  // namespace sormavine
