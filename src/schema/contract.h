/*
 * Plain value records without behaviour, rooted in SchemaContract, which holds the lists of
 * categories, reports, groups and fields side by side. Records refer to one another by strings,
 * such as the group ids in a report or the field keys in a group, and these types do not check
 * that such a key resolves. Optional members keep an absent value apart from an empty or zero one.
 */
#pragma once
// The typed report-schema contract. These records exist only to judge a
// fetched schema against the embedded one; the page always receives the JSON
// document itself, keys outside these records included.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/json.h"

namespace sormavine::schema {

enum class FieldInputKind { boolean, date, decimal, integer, long_text, options, text };

enum class CapturePolicy { ocr_allowed, manual_only };

struct OptionItem {
    std::string value;
    std::string label;
    std::optional<std::string> detail;
};

struct ReferenceDependency {
    std::string setting_key;
    std::string value;
};

struct ReferenceSetting {
    std::string key;
    std::string label;
    std::string help;
    std::string default_value;
    std::vector<OptionItem> options;
    // Holds one dependency at most; a setting without one leaves it empty.
    std::optional<ReferenceDependency> depends_on;
};

struct Field {
    std::string key;
    std::string label;
    std::optional<std::string> unit;
    // The initial value keeps a default-constructed record from holding an indeterminate enum.
    FieldInputKind input = FieldInputKind::text;
    std::vector<OptionItem> options;
    CapturePolicy capture_policy = CapturePolicy::ocr_allowed;
    std::optional<std::string> help;
    // An explicit 0 differs from an unset count, and the type limits the value to 0 to 255.
    std::optional<std::uint8_t> max_fraction_digits;
    std::optional<std::uint8_t> display_fraction_digits;
    std::optional<std::string> display_unit;
    std::optional<double> display_scale;
    std::optional<std::string> boolean_true_label;
    std::optional<std::string> boolean_false_label;
    // One optional around the pair means both bounds are present or neither is.
    std::optional<std::pair<std::int64_t, std::int64_t>> integer_bounds;
    std::optional<std::string> reason_for;
    // Absent and null both mean none; any other JSON value is kept as written.
    std::optional<Json> default_value;
    // An absent list and an empty one are different values here and compare unequal.
    std::optional<std::vector<Json>> visible_when;
};

struct Category {
    std::string id;
    std::string title;
    std::string subtitle;
    std::vector<std::string> report_kinds;
};

struct Group {
    std::string id;
    std::string title;
    std::string symbol;
    std::vector<std::string> field_keys;
};

struct TechnicalIndication {
    bool visible = false;
    bool required = false;
    std::string label;
    std::string help;
    // Can be unset, unlike the default_value of ReferenceSetting, which is a plain string.
    std::optional<std::string> default_value;
    std::vector<OptionItem> options;
};

struct TechnicalDefaults {
    // Both lists can hold several defaults, and an empty vector means none.
    std::vector<std::string> route;
    std::vector<std::string> transducer;
};

struct Report {
    std::string report_kind;
    std::string title;
    std::string subtitle;
    std::string symbol;
    std::string window_label;
    std::vector<std::string> group_ids;
    std::vector<std::string> primary_field_keys;
    std::vector<std::string> reference_setting_keys;
    TechnicalIndication technical_indication;
    TechnicalDefaults technical_defaults;
};

struct ExamTechnical {
    std::vector<OptionItem> routes;
    std::vector<OptionItem> transducers;
    std::string transducer_help;
};

struct SchemaContract {
    std::string schema_version;
    std::vector<Category> categories;
    std::vector<Report> reports;
    std::vector<Group> groups;
    std::vector<Field> fields;
    // Holds one value per key and compares without regard to order, while the vectors around it
    // compare element by element in order.
    std::unordered_map<std::string, std::string> default_references;
    std::vector<ReferenceSetting> reference_settings;
    ExamTechnical exam_technical;
};

}  // namespace sormavine::schema
