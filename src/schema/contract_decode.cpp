#include "schema/contract_decode.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace sormavine::schema {

namespace {

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename T>
using Decoder = Decoded<T> (*)(const Json&);

std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

struct Member {
    std::string_view name;
    // Whether the object form may leave the key out (meaning none).
    bool may_be_absent = false;
};

// Walks one record's members in member order, whichever of the two forms the
// record was written in, and stops at the first member that does not decode.
class RecordReader {
public:
    RecordReader(const Json& value, std::span<const Member> members, std::string_view record)
        : value_(value), members_(members), record_(record) {
        if (value.is_array()) {
            if (value.size() != members.size()) {
                error_ = std::string(record) + " as a list needs " + std::to_string(members.size()) + " elements";
            }
        } else if (!value.is_object()) {
            error_ = std::string(record) + " must be an object or a list";
        }
    }

    template <typename T>
    RecordReader& read(T& out, std::type_identity_t<Decoder<T>> decode) {
        if (!error_.empty()) return *this;
        const Member& member = members_[next_];
        const Json* item = nullptr;
        if (value_.is_array()) {
            item = &value_[next_];
        } else if (auto it = value_.find(member.name); it != value_.end()) {
            item = &*it;
        }
        ++next_;
        if (item == nullptr) {
            if constexpr (is_optional<T>::value) {
                if (member.may_be_absent) {
                    out.reset();
                    return *this;
                }
            }
            error_ = std::string(record_) + " lacks `" + std::string(member.name) + "`";
            return *this;
        }
        auto decoded = decode(*item);
        if (!decoded) {
            error_ = std::string(record_) + "." + std::string(member.name) + ": " + decoded.error();
        } else {
            out = std::move(*decoded);
        }
        return *this;
    }

    template <typename T>
    Decoded<T> finish(T&& record) {
        if (!error_.empty()) return failure(std::move(error_));
        return std::forward<T>(record);
    }

private:
    const Json& value_;
    std::span<const Member> members_;
    std::string_view record_;
    std::size_t next_ = 0;
    std::string error_;
};

Decoded<std::string> text(const Json& value) {
    if (!value.is_string()) return failure("expected a string, found " + describe_json_value(value));
    return value.get<std::string>();
}

Decoded<bool> boolean(const Json& value) {
    if (!value.is_boolean()) return failure("expected a boolean, found " + describe_json_value(value));
    return value.get<bool>();
}

// A number written without fraction or exponent: the reader holds exactly
// those as integers, and everything else (2.0 included) as floating point.
Decoded<std::uint8_t> u8(const Json& value) {
    auto number = json_as_u64(value);
    if (!number || *number > 255) return failure("expected a whole number 0 to 255, found " + describe_json_value(value));
    return static_cast<std::uint8_t>(*number);
}

Decoded<std::int64_t> i64(const Json& value) {
    auto number = json_as_i64(value);
    if (!number) return failure("expected a signed 64-bit whole number, found " + describe_json_value(value));
    return *number;
}

Decoded<double> f64(const Json& value) {
    if (!value.is_number()) return failure("expected a number, found " + describe_json_value(value));
    return value.get<double>();
}

Decoded<std::pair<std::int64_t, std::int64_t>> i64_pair(const Json& value) {
    if (!value.is_array() || value.size() != 2) return failure("expected a list of two whole numbers");
    auto first = i64(value[0]);
    if (!first) return failure(first.error());
    auto second = i64(value[1]);
    if (!second) return failure(second.error());
    return std::pair{*first, *second};
}

Decoded<Json> any(const Json& value) { return value; }

template <typename T, Decoder<T> Element>
Decoded<std::vector<T>> list_of(const Json& value) {
    if (!value.is_array()) return failure("expected a list, found " + describe_json_value(value));
    std::vector<T> out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto element = Element(value[i]);
        if (!element) return failure("[" + std::to_string(i) + "] " + element.error());
        out.push_back(std::move(*element));
    }
    return out;
}

template <typename T, Decoder<T> Inner>
Decoded<std::optional<T>> or_null(const Json& value) {
    if (value.is_null()) return std::optional<T>{};
    auto inner = Inner(value);
    if (!inner) return failure(inner.error());
    return std::optional<T>{std::move(*inner)};
}

Decoded<std::unordered_map<std::string, std::string>> text_map(const Json& value) {
    if (!value.is_object()) return failure("expected an object, found " + describe_json_value(value));
    std::unordered_map<std::string, std::string> out;
    for (const auto& [key, item] : value.items()) {
        if (!item.is_string()) return failure("`" + key + "` must map to a string");
        out.emplace(key, item.get<std::string>());
    }
    return out;
}

// An enumeration is its variant name, or an object whose only key is that
// name with the value null.
template <typename E, std::size_t N>
Decoded<E> variant_of(const Json& value, const std::array<std::string_view, N>& names, std::string_view what) {
    const Json* name = nullptr;
    if (value.is_string()) {
        name = &value;
    } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
        for (std::size_t i = 0; i < N; ++i) {
            if (value.begin().key() == names[i]) return static_cast<E>(i);
        }
        return failure("unknown " + std::string(what));
    }
    if (name == nullptr) return failure("expected a " + std::string(what) + " variant");
    const auto& spelled = name->get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i) {
        if (spelled == names[i]) return static_cast<E>(i);
    }
    return failure("unknown " + std::string(what));
}

constexpr std::array<std::string_view, 7> kInputKindNames{"boolean", "date",    "decimal", "integer",
                                                          "long_text", "options", "text"};
constexpr std::array<std::string_view, 2> kCapturePolicyNames{"ocr_allowed", "manual_only"};

Decoded<std::optional<std::string>> text_or_null(const Json& value) { return or_null<std::string, text>(value); }
Decoded<std::vector<std::string>> texts(const Json& value) { return list_of<std::string, text>(value); }
Decoded<std::vector<OptionItem>> option_items(const Json& value) {
    return list_of<OptionItem, decode_option_item>(value);
}

Decoded<std::optional<Json>> any_or_null(const Json& value) {
    if (value.is_null()) return std::optional<Json>{};
    return std::optional<Json>{value};
}

}  // namespace

Decoded<FieldInputKind> decode_field_input_kind(const Json& value) {
    return variant_of<FieldInputKind>(value, kInputKindNames, "FieldInputKind");
}

Decoded<CapturePolicy> decode_capture_policy(const Json& value) {
    return variant_of<CapturePolicy>(value, kCapturePolicyNames, "CapturePolicy");
}

Decoded<OptionItem> decode_option_item(const Json& value) {
    static constexpr Member kMembers[] = {{"value"}, {"label"}, {"detail", true}};
    OptionItem out;
    RecordReader reader(value, kMembers, "OptionItem");
    reader.read(out.value, text).read(out.label, text).read(out.detail, text_or_null);
    return reader.finish(std::move(out));
}

Decoded<ReferenceDependency> decode_reference_dependency(const Json& value) {
    static constexpr Member kMembers[] = {{"setting_key"}, {"value"}};
    ReferenceDependency out;
    RecordReader reader(value, kMembers, "ReferenceDependency");
    reader.read(out.setting_key, text).read(out.value, text);
    return reader.finish(std::move(out));
}

Decoded<ReferenceSetting> decode_reference_setting(const Json& value) {
    static constexpr Member kMembers[] = {{"key"},           {"label"},   {"help"},
                                          {"default_value"}, {"options"}, {"depends_on"}};
    ReferenceSetting out;
    RecordReader reader(value, kMembers, "ReferenceSetting");
    reader.read(out.key, text)
        .read(out.label, text)
        .read(out.help, text)
        .read(out.default_value, text)
        .read(out.options, option_items)
        .read(out.depends_on, or_null<ReferenceDependency, decode_reference_dependency>);
    return reader.finish(std::move(out));
}

Decoded<Field> decode_field(const Json& value) {
    static constexpr Member kMembers[] = {
        {"key"},          {"label"},         {"unit"},
        {"input"},        {"options"},       {"capture_policy"},
        {"help"},         {"max_fraction_digits"}, {"display_fraction_digits"},
        {"display_unit"}, {"display_scale"}, {"boolean_true_label"},
        {"boolean_false_label"}, {"integer_bounds"}, {"reason_for"},
        {"default_value", true}, {"visible_when", true},
    };
    Field out;
    RecordReader reader(value, kMembers, "Field");
    reader.read(out.key, text)
        .read(out.label, text)
        .read(out.unit, text_or_null)
        .read(out.input, decode_field_input_kind)
        .read(out.options, option_items)
        .read(out.capture_policy, decode_capture_policy)
        .read(out.help, text_or_null)
        .read(out.max_fraction_digits, or_null<std::uint8_t, u8>)
        .read(out.display_fraction_digits, or_null<std::uint8_t, u8>)
        .read(out.display_unit, text_or_null)
        .read(out.display_scale, or_null<double, f64>)
        .read(out.boolean_true_label, text_or_null)
        .read(out.boolean_false_label, text_or_null)
        .read(out.integer_bounds, or_null<std::pair<std::int64_t, std::int64_t>, i64_pair>)
        .read(out.reason_for, text_or_null)
        .read(out.default_value, any_or_null)
        .read(out.visible_when, or_null<std::vector<Json>, list_of<Json, any>>);
    return reader.finish(std::move(out));
}

Decoded<Category> decode_category(const Json& value) {
    static constexpr Member kMembers[] = {{"id"}, {"title"}, {"subtitle"}, {"report_kinds"}};
    Category out;
    RecordReader reader(value, kMembers, "Category");
    reader.read(out.id, text).read(out.title, text).read(out.subtitle, text).read(out.report_kinds, texts);
    return reader.finish(std::move(out));
}

Decoded<Group> decode_group(const Json& value) {
    static constexpr Member kMembers[] = {{"id"}, {"title"}, {"symbol"}, {"field_keys"}};
    Group out;
    RecordReader reader(value, kMembers, "Group");
    reader.read(out.id, text).read(out.title, text).read(out.symbol, text).read(out.field_keys, texts);
    return reader.finish(std::move(out));
}

Decoded<TechnicalIndication> decode_technical_indication(const Json& value) {
    static constexpr Member kMembers[] = {{"visible"}, {"required"},      {"label"},
                                          {"help"},    {"default_value"}, {"options"}};
    TechnicalIndication out;
    RecordReader reader(value, kMembers, "TechnicalIndication");
    reader.read(out.visible, boolean)
        .read(out.required, boolean)
        .read(out.label, text)
        .read(out.help, text)
        .read(out.default_value, text_or_null)
        .read(out.options, option_items);
    return reader.finish(std::move(out));
}

Decoded<TechnicalDefaults> decode_technical_defaults(const Json& value) {
    static constexpr Member kMembers[] = {{"route"}, {"transducer"}};
    TechnicalDefaults out;
    RecordReader reader(value, kMembers, "TechnicalDefaults");
    reader.read(out.route, texts).read(out.transducer, texts);
    return reader.finish(std::move(out));
}

Decoded<Report> decode_report(const Json& value) {
    static constexpr Member kMembers[] = {
        {"report_kind"}, {"title"},     {"subtitle"},           {"symbol"},
        {"window_label"}, {"group_ids"}, {"primary_field_keys"}, {"reference_setting_keys"},
        {"technical_indication"}, {"technical_defaults"},
    };
    Report out;
    RecordReader reader(value, kMembers, "Report");
    reader.read(out.report_kind, text)
        .read(out.title, text)
        .read(out.subtitle, text)
        .read(out.symbol, text)
        .read(out.window_label, text)
        .read(out.group_ids, texts)
        .read(out.primary_field_keys, texts)
        .read(out.reference_setting_keys, texts)
        .read(out.technical_indication, decode_technical_indication)
        .read(out.technical_defaults, decode_technical_defaults);
    return reader.finish(std::move(out));
}

Decoded<ExamTechnical> decode_exam_technical(const Json& value) {
    static constexpr Member kMembers[] = {{"routes"}, {"transducers"}, {"transducer_help"}};
    ExamTechnical out;
    RecordReader reader(value, kMembers, "ExamTechnical");
    reader.read(out.routes, option_items).read(out.transducers, option_items).read(out.transducer_help, text);
    return reader.finish(std::move(out));
}

Decoded<SchemaContract> decode_schema_contract(const Json& value) {
    static constexpr Member kMembers[] = {
        {"schema_version"}, {"categories"},         {"reports"},       {"groups"},
        {"fields"},         {"default_references"}, {"reference_settings"}, {"exam_technical"},
    };
    SchemaContract out;
    RecordReader reader(value, kMembers, "SchemaContract");
    reader.read(out.schema_version, text)
        .read(out.categories, list_of<Category, decode_category>)
        .read(out.reports, list_of<Report, decode_report>)
        .read(out.groups, list_of<Group, decode_group>)
        .read(out.fields, list_of<Field, decode_field>)
        .read(out.default_references, text_map)
        .read(out.reference_settings, list_of<ReferenceSetting, decode_reference_setting>)
        .read(out.exam_technical, decode_exam_technical);
    return reader.finish(std::move(out));
}

}  // namespace sormavine::schema
