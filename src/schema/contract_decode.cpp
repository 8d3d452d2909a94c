/*
 * Turns parsed JSON into the typed records of the schema contract, from the whole document down to
 * single options. A record decoder fills a local value through a RecordReader and hands it to
 * finish, which gives back either the record or a failure. Larger decoders pass the smaller ones
 * on as callbacks, so decode_schema_contract reaches the nested records by itself. The order of
 * the reads matters, because a record in array form is matched by position. Only shapes and types
 * are settled here; whether keys refer to existing records is left to validate_network_schema.
 */
#include "schema/contract_decode.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace sormavine::schema {

namespace {

using decode::any;
using decode::boolean;
using decode::f64;
using decode::i64_pair;
using decode::list_of;
using decode::or_null;
using decode::text;
using decode::text_map;
using decode::texts;
using decode::u8;

// The unexpected wrapper carries only the error text, so one helper serves functions that return
// different Decoded types.
std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

// An enumeration is its variant name, or an object whose only key is that
// name with the value null.
template <typename E, std::size_t N>
Decoded<E> variant_of(const Json& value, const std::array<std::string_view, N>& names, std::string_view what) {
    // Stays null unless the value is a string; the object form returns from inside its own branch.
    const Json* name = nullptr;
    if (value.is_string()) {
        name = &value;
    } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
        // The size test comes before begin() is read, since an empty object has no first member.
        // {"date": null} gives the same result as "date".
        for (std::size_t i = 0; i < N; ++i) {
            // The position in the names array becomes the enumerator by a plain cast, so the array
            // must list the names in the order of the enumerator values. Inserting a name in the
            // middle without doing the same in the enum would shift those after it.
            if (value.begin().key() == names[i]) return static_cast<E>(i);
        }
        return failure("unknown " + std::string(what));
    }
    // Wrong shapes end here: 3, {}, {"date": 1} or an object with two keys. A well-formed but
    // unlisted name gets the "unknown" text instead.
    if (name == nullptr) return failure("expected a " + std::string(what) + " variant");
    const auto& spelled = name->get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i) {
        if (spelled == names[i]) return static_cast<E>(i);
    }
    return failure("unknown " + std::string(what));
}

// Indexes are cast to FieldInputKind, so "decimal" at index 2 becomes the enumerator with value 2.
// The field shape in page_reading.cpp accepts the same seven spellings; a new kind has to be added
// in both places.
constexpr std::array<std::string_view, 7> kInputKindNames{"boolean", "date",    "decimal", "integer",
                                                          "long_text", "options", "text"};
// Bound by position to CapturePolicy in the same way, and also repeated in the page's field shape.
constexpr std::array<std::string_view, 2> kCapturePolicyNames{"ocr_allowed", "manual_only"};

Decoded<std::optional<std::string>> text_or_null(const Json& value) { return decode::optional_text(value); }
// Gives the list decoder a plain function name that several records can pass to read. The header's
// declaration of decode_option_item makes it usable here ahead of its definition.
Decoded<std::vector<OptionItem>> option_items(const Json& value) {
    return list_of<OptionItem, decode_option_item>(value);
}

}  // namespace

Decoded<FieldInputKind> decode_field_input_kind(const Json& value) {
    return variant_of<FieldInputKind>(value, kInputKindNames, "FieldInputKind");
}

Decoded<CapturePolicy> decode_capture_policy(const Json& value) {
    return variant_of<CapturePolicy>(value, kCapturePolicyNames, "CapturePolicy");
}

Decoded<OptionItem> decode_option_item(const Json& value) {
    OptionItem out;
    RecordReader reader(value, "OptionItem");
    // The result of a single read is not tested here; a failure in the chain comes out through
    // finish. In array form the positions are value, label, detail.
    reader.read("value", out.value, text).read("label", out.label, text).optional("detail", out.detail, text);
    return reader.finish(std::move(out));
}

Decoded<ReferenceDependency> decode_reference_dependency(const Json& value) {
    ReferenceDependency out;
    RecordReader reader(value, "ReferenceDependency");
    reader.read("setting_key", out.setting_key, text).read("value", out.value, text);
    return reader.finish(std::move(out));
}

Decoded<ReferenceSetting> decode_reference_setting(const Json& value) {
    ReferenceSetting out;
    RecordReader reader(value, "ReferenceSetting");
    // An empty depends_on means that the setting stands alone, and validate_reference_settings
    // then skips the dependency checks. Whether default_value is among the options is also tested
    // there.
    reader.read("key", out.key, text)
        .read("label", out.label, text)
        .read("help", out.help, text)
        .read("default_value", out.default_value, text)
        .read("options", out.options, option_items)
        .read("depends_on", out.depends_on, or_null<ReferenceDependency, decode_reference_dependency>);
    return reader.finish(std::move(out));
}

Decoded<Field> decode_field(const Json& value) {
    Field out;
    RecordReader reader(value, "Field");
    // Both digit counts are held in a std::uint8_t, so 255 is the largest they can express; the
    // tighter limit of 6 for decimals is applied in validate_field. The members are decoded
    // independently of input, so a text field with integer_bounds passes here and is refused
    // later.
    reader.read("key", out.key, text)
        .read("label", out.label, text)
        .read("unit", out.unit, text_or_null)
        .read("input", out.input, decode_field_input_kind)
        .read("options", out.options, option_items)
        .read("capture_policy", out.capture_policy, decode_capture_policy)
        .read("help", out.help, text_or_null)
        .read("max_fraction_digits", out.max_fraction_digits, or_null<std::uint8_t, u8>)
        .read("display_fraction_digits", out.display_fraction_digits, or_null<std::uint8_t, u8>)
        .read("display_unit", out.display_unit, text_or_null)
        .read("display_scale", out.display_scale, or_null<double, f64>)
        .read("boolean_true_label", out.boolean_true_label, text_or_null)
        .read("boolean_false_label", out.boolean_false_label, text_or_null)
        .read("integer_bounds", out.integer_bounds, or_null<std::pair<std::int64_t, std::int64_t>, i64_pair>)
        .read("reason_for", out.reason_for, text_or_null)
        .optional("default_value", out.default_value, any)
        .optional("visible_when", out.visible_when, list_of<Json, any>);
    return reader.finish(std::move(out));
}

Decoded<Category> decode_category(const Json& value) {
    Category out;
    RecordReader reader(value, "Category");
    // The report kinds are kept as plain strings; nothing here looks up the reports they name.
    reader.read("id", out.id, text)
        .read("title", out.title, text)
        .read("subtitle", out.subtitle, text)
        .read("report_kinds", out.report_kinds, texts);
    return reader.finish(std::move(out));
}

Decoded<Group> decode_group(const Json& value) {
    Group out;
    RecordReader reader(value, "Group");
    reader.read("id", out.id, text)
        .read("title", out.title, text)
        .read("symbol", out.symbol, text)
        .read("field_keys", out.field_keys, texts);
    return reader.finish(std::move(out));
}

Decoded<TechnicalIndication> decode_technical_indication(const Json& value) {
    TechnicalIndication out;
    RecordReader reader(value, "TechnicalIndication");
    // Combinations are not judged here: hidden yet required, or a default outside the options,
    // decodes and is then refused by validate_reports.
    reader.read("visible", out.visible, boolean)
        .read("required", out.required, boolean)
        .read("label", out.label, text)
        .read("help", out.help, text)
        .read("default_value", out.default_value, text_or_null)
        .read("options", out.options, option_items);
    return reader.finish(std::move(out));
}

Decoded<TechnicalDefaults> decode_technical_defaults(const Json& value) {
    TechnicalDefaults out;
    RecordReader reader(value, "TechnicalDefaults");
    reader.read("route", out.route, texts).read("transducer", out.transducer, texts);
    return reader.finish(std::move(out));
}

Decoded<Report> decode_report(const Json& value) {
    Report out;
    RecordReader reader(value, "Report");
    // Group, field and setting keys stay strings, while the two technical members are decoded in
    // place as nested records. Report members that only the page's shape lists, such as
    // clinical_defaults, have no place in this record and are skipped in object form.
    reader.read("report_kind", out.report_kind, text)
        .read("title", out.title, text)
        .read("subtitle", out.subtitle, text)
        .read("symbol", out.symbol, text)
        .read("window_label", out.window_label, text)
        .read("group_ids", out.group_ids, texts)
        .read("primary_field_keys", out.primary_field_keys, texts)
        .read("reference_setting_keys", out.reference_setting_keys, texts)
        .read("technical_indication", out.technical_indication, decode_technical_indication)
        .read("technical_defaults", out.technical_defaults, decode_technical_defaults);
    return reader.finish(std::move(out));
}

Decoded<ExamTechnical> decode_exam_technical(const Json& value) {
    ExamTechnical out;
    RecordReader reader(value, "ExamTechnical");
    reader.read("routes", out.routes, option_items).read("transducers", out.transducers, option_items).read("transducer_help", out.transducer_help, text);
    return reader.finish(std::move(out));
}

Decoded<SchemaContract> decode_schema_contract(const Json& value) {
    SchemaContract out;
    RecordReader reader(value, "SchemaContract");
    // The pathology catalogue is not part of this contract, so a document without it can still
    // decode; page_can_read_schema is what demands it. One bad element anywhere in the lists makes
    // the whole contract fail.
    reader.read("schema_version", out.schema_version, text)
        .read("categories", out.categories, list_of<Category, decode_category>)
        .read("reports", out.reports, list_of<Report, decode_report>)
        .read("groups", out.groups, list_of<Group, decode_group>)
        .read("fields", out.fields, list_of<Field, decode_field>)
        .read("default_references", out.default_references, text_map)
        .read("reference_settings", out.reference_settings, list_of<ReferenceSetting, decode_reference_setting>)
        .read("exam_technical", out.exam_technical, decode_exam_technical);
    return reader.finish(std::move(out));
}

}  // namespace sormavine::schema
