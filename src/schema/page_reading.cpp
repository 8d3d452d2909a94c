/*
 * Tests a JSON document against a declared shape and answers yes or no, without saying which
 * member failed. Small predicates on one value are combined into larger ones by functions that
 * return closures, and schema_shape assembles these into a single check for the whole document.
 * Running that check walks the document from the top and stops at the first mismatch. It looks at
 * shapes only: links between records and most rules about values are the business of
 * validate_network_schema, and load_report_schema requires both to pass.
 */
#include "schema/page_reading.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string_view>

namespace sormavine::schema {

namespace {

using Check = std::function<bool(const Json&)>;

// The page checks integers as JavaScript numbers: any whole value that a
// double holds exactly.
constexpr double kMaxSafeInteger = 9007199254740991.0;

bool is_text(const Json& v) { return v.is_string(); }
// Only the length counts, so a single space passes; the blank tests in schema_validation.cpp are
// stricter.
bool is_nonempty_text(const Json& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); }
bool is_boolean(const Json& v) { return v.is_boolean(); }
// Accepts null too. On a required member it therefore means that the key must exist, whatever it
// holds.
bool is_any(const Json&) { return true; }

// The type test must come first, because reading a double out of a string or an object would
// throw.
bool is_number(const Json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

// Judged by value and not by how the number is written: 3 and 3.0 pass, 3.5 fails.
// 9007199254740993 becomes 9007199254740992 as a double, which is above the limit, so it fails as
// well.
bool is_integer(const Json& v) {
    if (!is_number(v)) return false;
    const double d = v.get<double>();
    return std::trunc(d) == d && std::fabs(d) <= kMaxSafeInteger;
}
// The only upper bound is the exact-integer limit. A digit count of 300 passes here, though it
// does not fit the std::uint8_t that decode_field fills.
bool is_integer_at_least_0(const Json& v) { return is_integer(v) && v.get<double>() >= 0; }
bool is_integer_above_0(const Json& v) { return is_integer(v) && v.get<double>() > 0; }

// The inner check is moved into the closure, so the returned check owns it and does not depend on
// the caller's copy.
Check or_null(Check inner) {
    return [inner = std::move(inner)](const Json& v) { return v.is_null() || inner(v); };
}

// With the default minimum an empty array passes; a minimum of 1 makes at least one element
// compulsory.
Check list_of(Check element, std::size_t min_size = 0) {
    return [element = std::move(element), min_size](const Json& v) {
        if (!v.is_array() || v.size() < min_size) return false;
        for (const auto& item : v) {
            if (!element(item)) return false;
        }
        return true;
    };
}

// Keys are not restricted and an empty object passes; only the values are checked.
Check map_of(Check value_check) {
    return [value_check = std::move(value_check)](const Json& v) {
        if (!v.is_object()) return false;
        for (const auto& [key, item] : v.items()) {
            if (!value_check(item)) return false;
        }
        return true;
    };
}

Check one_of(std::initializer_list<std::string_view> names) {
    // Copied into owned strings, because the initializer list's own array is gone once the
    // caller's full expression ends.
    std::vector<std::string> allowed(names.begin(), names.end());
    return [allowed = std::move(allowed)](const Json& v) {
        if (!v.is_string()) return false;
        for (const auto& name : allowed) {
            if (v.get_ref<const std::string&>() == name) return true;
        }
        return false;
    };
}

// object_of tests only for required and absent_or_null. The other two share the remaining path,
// where an absent member passes and a present one must satisfy its check.
enum class Presence {
    required,        // present, not null (unless the check admits null)
    optional,        // may be absent; when present must pass
    absent_or_null,  // may be absent or null
    defaulted,       // may be absent; when present must pass (null fails)
};

// The name is a view and owns nothing, so it must point to text that outlives the check; the
// string literals used below do. Leaving out the presence makes the member required.
struct MemberCheck {
    std::string_view name;
    Check check;
    Presence presence = Presence::required;
};

// `refuses` rejects members the shape does not declare; other shapes keep them.
Check object_of(std::vector<MemberCheck> members, bool refuses = false) {
    return [members = std::move(members), refuses](const Json& v) {
        if (!v.is_object()) return false;
        for (const auto& member : members) {
            // A required member has to exist even when its check admits null: {"unit": null}
            // satisfies or_null, but leaving unit out does not.
            auto it = v.find(member.name);
            if (it == v.end()) {
                if (member.presence == Presence::required) return false;
                continue;
            }
            // Has to run before the member's check, since is_text on its own would reject the null
            // that this presence allows.
            if (member.presence == Presence::absent_or_null && it->is_null()) continue;
            if (!member.check(*it)) return false;
        }
        if (refuses) {
            for (const auto& [key, item] : v.items()) {
                // Compares the key with the declared names one by one; the first undeclared key
                // fails the object.
                bool declared = false;
                for (const auto& member : members) declared = declared || member.name == key;
                if (!declared) return false;
            }
        }
        return true;
    };
}

// The size is tested before the elements are indexed. The order of the two is not compared, so [5,
// 1] passes here and is refused by validate_field.
Check pair_of_integers() {
    return [](const Json& v) { return v.is_array() && v.size() == 2 && is_integer(v[0]) && is_integer(v[1]); };
}

// Built from the leaves up, since a shape copies the checks it is given. The result owns its whole
// tree and outlives these locals.
Check schema_shape() {
    const Check texts = list_of(is_text);
    const Check option_item = object_of({
        {"value", is_text},
        {"label", is_text},
        {"detail", is_text, Presence::absent_or_null},
    });
    const Check options = list_of(option_item);

    // Refuses undeclared members, so adding a member to the catalogue's templates means adding it
    // here first, or the whole document is turned down. The record shapes further down tolerate
    // extra members.
    const Check pathology_template = object_of(
        {
            {"id", is_nonempty_text},
            {"label", is_nonempty_text},
            {"category", is_nonempty_text},
            {"report_kinds", list_of(is_text, 1)},
            {"search_terms", texts},
            {"description_template", is_nonempty_text},
            {"required_tokens", texts},
            {"status_field", or_null(is_text)},
            {"deprecated", is_boolean},
        },
        true);
    const Check pathology_catalog = object_of(
        {
            {"version", is_nonempty_text},
            {"max_findings", is_integer_above_0},
            {"max_description_chars", is_integer_above_0},
            {"validation_messages", object_of(
                                        {
                                            {"too_many_findings", is_nonempty_text},
                                            {"description_required", is_nonempty_text},
                                            {"description_too_long", is_nonempty_text},
                                        },
                                        true)},
            {"templates", list_of(pathology_template)},
        },
        true);

    const Check category = object_of({
        {"id", is_text},
        {"title", is_text},
        {"subtitle", is_text},
        {"report_kinds", texts},
    });
    const Check group = object_of({
        {"id", is_text},
        {"title", is_text},
        {"symbol", is_text},
        {"field_keys", texts},
    });
    const Check technical_indication = object_of({
        {"visible", is_boolean},
        {"required", is_boolean},
        {"label", is_nonempty_text},
        {"help", is_text},
        {"default_value", or_null(is_text)},
        {"options", options},
    });
    const Check technical_defaults = object_of({
        {"route", texts},
        {"transducer", texts},
    });
    // Includes members that decode_report does not read, so this is the only place that checks
    // requires_gestational_context and clinical_defaults. The latter may be left out, but null
    // fails because map_of wants an object.
    const Check report = object_of({
        {"report_kind", is_text},
        {"title", is_text},
        {"subtitle", is_text},
        {"symbol", is_text},
        {"window_label", is_text},
        {"requires_gestational_context", is_boolean},
        {"group_ids", texts},
        {"primary_field_keys", texts},
        {"clinical_defaults", map_of(is_any), Presence::defaulted},
        {"reference_setting_keys", texts},
        {"technical_indication", technical_indication},
        {"technical_defaults", technical_defaults},
    });
    // compact_label is checked here alone, as decode_field has no such member. The lists of
    // spellings must stay in step with the name arrays in contract_decode.cpp.
    const Check field = object_of({
        {"key", is_text},
        {"compact_label", or_null(is_text), Presence::optional},
        {"label", is_text},
        {"unit", or_null(is_text)},
        {"input", one_of({"boolean", "date", "decimal", "integer", "long_text", "options", "text"})},
        {"options", options},
        {"capture_policy", one_of({"ocr_allowed", "manual_only"})},
        {"help", or_null(is_text)},
        {"max_fraction_digits", or_null(is_integer_at_least_0)},
        {"display_fraction_digits", or_null(is_integer_at_least_0)},
        {"display_unit", or_null(is_text)},
        {"display_scale", or_null(is_number)},
        {"boolean_true_label", or_null(is_text)},
        {"boolean_false_label", or_null(is_text)},
        {"integer_bounds", or_null(pair_of_integers())},
        {"reason_for", or_null(is_text)},
        {"default_value", or_null(is_integer), Presence::optional},
        {"visible_when", list_of(is_any), Presence::absent_or_null},
    });
    // depends_on must be present but may hold anything, including null; its inner structure is
    // checked by decode_reference_dependency.
    const Check reference_setting = object_of({
        {"key", is_text},
        {"label", is_text},
        {"help", is_text},
        {"default_value", is_text},
        {"options", options},
        {"depends_on", is_any},
    });
    const Check exam_technical = object_of({
        {"routes", options},
        {"transducers", options},
        {"transducer_help", is_text},
    });

    // The outermost object keeps undeclared members, so a document with extra top-level sections
    // is still accepted.
    return object_of({
        {"schema_version", is_text},
        {"pathology_catalog", pathology_catalog},
        {"categories", list_of(category)},
        {"reports", list_of(report)},
        {"groups", list_of(group)},
        {"fields", list_of(field)},
        {"default_references", map_of(is_text)},
        {"reference_settings", list_of(reference_setting)},
        {"exam_technical", exam_technical},
    });
}

}  // namespace

bool page_can_read_schema(const Json& schema) {
    // Built on the first call and reused afterwards. C++ guarantees that the initialization runs
    // once even with concurrent first calls, and running the check changes none of its state.
    static const Check check = schema_shape();
    return check(schema);
}

}  // namespace sormavine::schema
