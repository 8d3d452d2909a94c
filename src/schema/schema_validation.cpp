/*
 * Decides whether a fetched schema may replace the embedded one. Both documents are decoded first;
 * the embedded one then serves only as a baseline for the version and the report kinds that must
 * survive. The keys of the fetched records are gathered into sets, their uniqueness is
 * established, and only then are references between records followed, because the later lookups
 * rely on it. The last step runs the other way and looks for records that nothing refers to. The
 * first broken rule ends the work with false and no reason.
 */
#include "schema/schema_validation.h"

#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "schema/contract_decode.h"
#include "schema/schema_version.h"
#include "util/text.h"

namespace sormavine::schema {

namespace {

using TextSet = std::unordered_set<std::string_view>;

// Duplicates collapse in the set, which lets the caller detect them by comparing sizes. The
// projection must return a view of text owned by the item, not of a temporary string.
template <typename Range, typename Project>
TextSet collect(const Range& items, Project project) {
    TextSet out;
    for (const auto& item : items) out.insert(project(item));
    return out;
}

template <typename Range, typename Project>
bool distinct(const Range& items, Project project) {
    TextSet seen;
    for (const auto& item : items) {
        // insert reports false in second when the value is already there. An empty range counts as
        // distinct.
        if (!seen.insert(project(item)).second) return false;
    }
    return true;
}

bool distinct(const std::vector<std::string>& texts) {
    return distinct(texts, [](const std::string& t) -> std::string_view { return t; });
}

// An empty list passes, so callers that need at least one entry test for that separately.
bool all_known(const std::vector<std::string>& texts, const TextSet& known) {
    for (const auto& t : texts) {
        if (!known.contains(t)) return false;
    }
    return true;
}

bool distinct_and_known(const std::vector<std::string>& texts, const TextSet& known) {
    return distinct(texts) && all_known(texts, known);
}

std::string_view option_value(const OptionItem& option) { return option.value; }

// Compares exactly, including case and spaces, and finds nothing in an empty list.
bool offers(const std::vector<OptionItem>& options, std::string_view value) {
    for (const auto& option : options) {
        if (option.value == value) return true;
    }
    return false;
}

// Absence is acceptable and gives false; only a value that is there but blank gives true.
bool present_but_blank(const std::optional<std::string>& text) { return text && !is_non_blank(*text); }

// Holds views into the strings of the decoded contract, so that contract must stay in place and
// unchanged for as long as these sets are used.
struct WorkingSets {
    TextSet report_kinds;
    TextSet group_ids;
    TextSet field_keys;
    TextSet reference_setting_keys;
    TextSet route_values;
    TextSet transducer_values;
};

// Relies on group ids being unique already: emplace keeps the first entry for an id, so a
// duplicate group would go unnoticed here.
bool validate_reports(const SchemaContract& schema, const WorkingSets& sets) {
    std::unordered_map<std::string_view, const std::vector<std::string>*> group_fields;
    for (const auto& group : schema.groups) group_fields.emplace(group.id, &group.field_keys);

    for (const auto& report : schema.reports) {
        if (!is_non_blank(report.title) || !is_non_blank(report.subtitle) || !is_non_blank(report.symbol) ||
            !is_non_blank(report.window_label)) {
            return false;
        }
        const auto& indication = report.technical_indication;
        if (!is_non_blank(indication.label)) return false;
        // A visible indication needs help text and something to choose from. A hidden one may lack
        // both but cannot be required, as the user could never fill it in.
        if (indication.visible) {
            if (!is_non_blank(indication.help) || indication.options.empty()) return false;
        } else if (indication.required) {
            return false;
        }
        if (!distinct(indication.options, option_value)) return false;
        // Applies to hidden indications too: with an empty option list, the default has to be
        // absent.
        if (indication.default_value && !offers(indication.options, *indication.default_value)) return false;

        // Must come before the group lookup below, where at() throws for an unknown id.
        if (report.group_ids.empty() || !distinct_and_known(report.group_ids, sets.group_ids)) return false;
        if (!distinct_and_known(report.reference_setting_keys, sets.reference_setting_keys)) return false;
        if (!distinct_and_known(report.technical_defaults.route, sets.route_values)) return false;
        if (!distinct_and_known(report.technical_defaults.transducer, sets.transducer_values)) return false;

        // Collects the fields of this report's groups and refuses a field that appears twice.
        // Groups with {a, b} and {b, c} in one report fail on b, while two different reports may
        // share a group.
        TextSet own_fields;
        for (const auto& group_id : report.group_ids) {
            for (const auto& key : *group_fields.at(group_id)) {
                if (!own_fields.insert(key).second) return false;
            }
        }
        // Checked against the report's own fields and not the schema's, so a primary field must
        // belong to one of the report's groups.
        if (!distinct_and_known(report.primary_field_keys, own_fields)) return false;
    }
    return true;
}

// Extra display digits that a power-of-ten scale earns; any other scale,
// however odd, simply earns none.
unsigned scale_digits(const std::optional<double>& scale) {
    // The negated comparisons need a finite value of at least 1; a scale of 0.01 therefore earns
    // no digits.
    if (!scale || !std::isfinite(*scale) || *scale < 1.0) return 0;
    const double exponent = std::log10(*scale);
    const double rounded = std::round(exponent);
    // The logarithm may miss a whole number by a rounding error, hence the tolerance. A scale of
    // 100 gives 2 and earns two digits; 250 gives about 2.398 and earns none.
    if (std::fabs(exponent - rounded) > 1e-6) return 0;
    if (rounded < 0) return 0;
    // A double can reach about 1e308, so a scale of 1e300 is capped at 255 here.
    if (rounded > 255) return 255;
    return static_cast<unsigned>(rounded);
}

// Checks one field by itself, apart from reason_for, which needs the keys of the whole schema.
bool validate_field(const Field& field, const TextSet& field_keys) {
    if (!is_non_blank(field.key) || !is_non_blank(field.label)) return false;
    if (present_but_blank(field.unit) || present_but_blank(field.help)) return false;

    if (!distinct(field.options, option_value)) return false;
    for (const auto& option : field.options) {
        if (!is_non_blank(option.label)) return false;
    }
    // The two sides must differ. An options field with no options compares true with true and
    // fails; a text field with options compares false with false and fails as well.
    if (field.options.empty() == (field.input == FieldInputKind::options)) return false;

    if (field.input == FieldInputKind::decimal) {
        if (!field.max_fraction_digits || *field.max_fraction_digits > 6) return false;
        // Scaling by a power of ten moves the decimal point, so more digits may be shown than
        // stored. With max_fraction_digits 2 and a scale of 100 the limit is 2 + 2 = 4; without a
        // scale it stays 2.
        if (!field.display_fraction_digits ||
            *field.display_fraction_digits > *field.max_fraction_digits + scale_digits(field.display_scale)) {
            return false;
        }
        if (field.integer_bounds) return false;
    } else {
        if (field.max_fraction_digits || field.display_fraction_digits) return false;
        if (field.integer_bounds) {
            if (field.input != FieldInputKind::integer) return false;
            // Equal bounds are allowed and leave a single permitted value.
            if (field.integer_bounds->first > field.integer_bounds->second) return false;
        }
    }

    // The reason must point to another field that exists in the schema.
    if (field.reason_for && (*field.reason_for == field.key || !field_keys.contains(*field.reason_for))) return false;

    if (field.display_unit) {
        if (field.input != FieldInputKind::decimal || !is_non_blank(*field.display_unit)) return false;
    }
    // A scale needs a display unit, but a unit may stand without a scale. Values between 0 and 1
    // are valid scales even though they earn no extra digits.
    if (field.display_scale) {
        if (field.input != FieldInputKind::decimal || !field.display_unit) return false;
        if (!std::isfinite(*field.display_scale) || *field.display_scale <= 0) return false;
    }

    // Must be readable as a 64-bit integer whatever the input kind is.
    if (field.default_value && !json_as_i64(*field.default_value)) return false;

    if (field.visible_when) {
        // Only the outer form of a condition is checked; its contents are not interpreted, and an
        // empty list passes.
        for (const auto& condition : *field.visible_when) {
            if (!condition.is_object()) return false;
        }
    }

    // Both labels or neither. With that settled, testing one below is enough to dereference both.
    if (field.boolean_true_label.has_value() != field.boolean_false_label.has_value()) return false;
    if (field.boolean_true_label) {
        if (field.input != FieldInputKind::boolean || !is_non_blank(*field.boolean_true_label) ||
            !is_non_blank(*field.boolean_false_label)) {
            return false;
        }
    }
    return true;
}

bool validate_fields(const SchemaContract& schema, const TextSet& field_keys) {
    for (const auto& field : schema.fields) {
        if (!validate_field(field, field_keys)) return false;
    }
    return true;
}

bool validate_reference_settings(const SchemaContract& schema, const TextSet& setting_keys) {
    // Points into the contract's own settings. setting_keys was collected from the same list, so a
    // key found there is also found by at() below.
    std::unordered_map<std::string_view, const ReferenceSetting*> by_key;
    for (const auto& setting : schema.reference_settings) by_key.emplace(setting.key, &setting);

    for (const auto& setting : schema.reference_settings) {
        if (!is_non_blank(setting.label) || !is_non_blank(setting.help)) return false;
        if (setting.options.empty() || !distinct(setting.options, option_value)) return false;
        if (!offers(setting.options, setting.default_value)) return false;
        // The default is stored twice, in the setting and in default_references, and the two must
        // agree.
        auto stored = schema.default_references.find(setting.key);
        if (stored == schema.default_references.end() || stored->second != setting.default_value) return false;
        for (const auto& option : setting.options) {
            // The record format makes detail optional, but options of a reference setting must
            // have one that is not blank.
            if (!is_non_blank(option.label) || !option.detail || !is_non_blank(*option.detail)) return false;
        }
        if (setting.depends_on) {
            const auto& dependency = *setting.depends_on;
            // A setting cannot depend on itself, and the value it waits for must be one that the
            // other setting offers. Longer cycles between settings are not looked for.
            if (dependency.setting_key == setting.key || !setting_keys.contains(dependency.setting_key)) return false;
            if (!offers(by_key.at(dependency.setting_key)->options, dependency.value)) return false;
        }
    }
    return true;
}

bool validate_option_items(const std::vector<OptionItem>& options) {
    if (!distinct(options, option_value)) return false;
    for (const auto& option : options) {
        // Unlike the option checks for fields and settings, this also refuses a blank value.
        if (!is_non_blank(option.value) || !is_non_blank(option.label)) return false;
    }
    return true;
}

bool validate_exam_technical(const ExamTechnical& technical) {
    return !technical.routes.empty() && !technical.transducers.empty() && is_non_blank(technical.transducer_help) &&
           validate_option_items(technical.routes) && validate_option_items(technical.transducers);
}

// The inner function must return a reference to the record's own list. Returning a copy would
// leave the set with views of strings that are already destroyed.
template <typename Outer, typename Inner>
TextSet named_by(const std::vector<Outer>& records, Inner inner) {
    TextSet out;
    for (const auto& record : records) {
        for (const auto& name : inner(record)) out.insert(name);
    }
    return out;
}

// Compares whole sets, so it also catches what the earlier checks cannot: a report without a
// category, a group that no report uses, or a field that no group holds.
bool validate_coverage(const SchemaContract& schema, const WorkingSets& sets) {
    if (named_by(schema.categories, [](const Category& c) -> const auto& { return c.report_kinds; }) !=
        sets.report_kinds) {
        return false;
    }
    if (named_by(schema.reports, [](const Report& r) -> const auto& { return r.group_ids; }) != sets.group_ids) {
        return false;
    }
    if (named_by(schema.groups, [](const Group& g) -> const auto& { return g.field_keys; }) != sets.field_keys) {
        return false;
    }
    TextSet reference_keys;
    for (const auto& [key, value] : schema.default_references) reference_keys.insert(key);
    // Each setting is already known to have a stored default, so a difference here means a default
    // for a setting that does not exist.
    return reference_keys == sets.reference_setting_keys;
}

}  // namespace

bool validate_network_schema(const Json& fetched, const Json& embedded) {
    // Owns the text that the sets below refer to, so it has to live until the last check returns.
    auto ours = decode_schema_contract(fetched);
    if (!ours) return false;
    auto baseline = decode_schema_contract(embedded);
    if (!baseline) return false;
    const SchemaContract& schema = *ours;

    if (!version_not_older(schema.schema_version, baseline->schema_version)) return false;

    WorkingSets sets{
        .report_kinds = collect(schema.reports, [](const Report& r) -> std::string_view { return r.report_kind; }),
        .group_ids = collect(schema.groups, [](const Group& g) -> std::string_view { return g.id; }),
        .field_keys = collect(schema.fields, [](const Field& f) -> std::string_view { return f.key; }),
        .reference_setting_keys =
            collect(schema.reference_settings, [](const ReferenceSetting& s) -> std::string_view { return s.key; }),
        .route_values = collect(schema.exam_technical.routes, option_value),
        .transducer_values = collect(schema.exam_technical.transducers, option_value),
    };

    // Report kinds of the embedded schema may not disappear; the fetched one is free to add more.
    for (const auto& report : baseline->reports) {
        if (!sets.report_kinds.contains(report.report_kind)) return false;
    }
    if (!is_non_blank(schema.schema_version)) return false;

    // A set smaller than its list reveals a repeated key: two fields both named "a" give one entry
    // for two records. Categories have no set of their own, so they are checked directly.
    if (!distinct(schema.categories, [](const Category& c) -> std::string_view { return c.id; }) ||
        sets.report_kinds.size() != schema.reports.size() || sets.group_ids.size() != schema.groups.size() ||
        sets.field_keys.size() != schema.fields.size() ||
        sets.reference_setting_keys.size() != schema.reference_settings.size()) {
        return false;
    }

    for (const auto& category : schema.categories) {
        if (!is_non_blank(category.title) || !is_non_blank(category.subtitle)) return false;
        if (category.report_kinds.empty() || !distinct_and_known(category.report_kinds, sets.report_kinds)) {
            return false;
        }
    }
    for (const auto& group : schema.groups) {
        if (!is_non_blank(group.title) || !is_non_blank(group.symbol)) return false;
        if (group.field_keys.empty() || !distinct_and_known(group.field_keys, sets.field_keys)) return false;
    }

    // Runs after the uniqueness tests above, which the lookups inside depend on. Coverage comes
    // last and completes the one-way reference checks before it.
    return validate_reports(schema, sets) && validate_fields(schema, sets.field_keys) &&
           validate_reference_settings(schema, sets.reference_setting_keys) &&
           validate_exam_technical(schema.exam_technical) && validate_coverage(schema, sets);
}

}  // namespace sormavine::schema
