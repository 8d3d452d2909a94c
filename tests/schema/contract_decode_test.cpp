#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema/contract_decode.h"
#include "schema/schema_fixture.h"

namespace sormavine::schema {
namespace {

using test::small_schema;
using test::small_schema_with;

Json json(const char* text) { return *parse_json(text).value; }

Json decimal_field() {
    return json(R"({"key": "mbv_mm", "label": "Maior bolsão vertical", "unit": "mm", "input": "decimal",
        "options": [], "capture_policy": "ocr_allowed", "help": null, "max_fraction_digits": 1,
        "display_fraction_digits": 2, "display_unit": "cm", "display_scale": 10, "boolean_true_label": null,
        "boolean_false_label": null, "integer_bounds": null, "reason_for": null})");
}

Json field_with(const std::string& key, Json value) {
    Json field = decimal_field();
    field[key] = std::move(value);
    return field;
}

Json field_without(const std::string& key) {
    Json field = decimal_field();
    field.erase(key);
    return field;
}

Json field_array(std::size_t elements) {
    Json array = json(R"(["mbv_mm", "Maior bolsão vertical", "mm", "decimal", [], "ocr_allowed", null, 1, 2,
        "cm", 10, null, null, null, null, null, null])");
    array.erase(array.begin() + static_cast<std::ptrdiff_t>(elements), array.end());
    return array;
}

Json setting_with(const char* member, Json value) {
    Json setting = small_schema()["reference_settings"][1];
    setting[member] = std::move(value);
    return setting;
}

enum class Record { schema, category, group, report, indication, field, option, setting };

bool decodes(Record record, const Json& value) {
    switch (record) {
        case Record::schema: return decode_schema_contract(value).has_value();
        case Record::category: return decode_category(value).has_value();
        case Record::group: return decode_group(value).has_value();
        case Record::report: return decode_report(value).has_value();
        case Record::indication: return decode_technical_indication(value).has_value();
        case Record::field: return decode_field(value).has_value();
        case Record::option: return decode_option_item(value).has_value();
        case Record::setting: return decode_reference_setting(value).has_value();
    }
    return false;
}

struct DecodeCase {
    std::string name;
    Record record;
    Json value;
    bool decodes;
};

std::vector<DecodeCase> decode_cases() {
    std::vector<DecodeCase> cases = {
        {"fixture with keys outside the contract", Record::schema, small_schema(), true},
        {"schema without exam_technical", Record::schema,
         small_schema_with([](Json& s) { s.erase("exam_technical"); }), false},
        {"schema_version as a number", Record::schema,
         small_schema_with([](Json& s) { s["schema_version"] = 2026; }), false},
        {"default_references value a number", Record::schema,
         small_schema_with([](Json& s) { s["default_references"]["crl"] = 1; }), false},
        {"default_references value null", Record::schema,
         small_schema_with([](Json& s) { s["default_references"]["crl"] = nullptr; }), false},
        {"schema as a list of its eight members", Record::schema,
         small_schema_with([](Json& s) {
             s = Json::array({s["schema_version"], s["categories"], s["reports"], s["groups"], s["fields"],
                              s["default_references"], s["reference_settings"], s["exam_technical"]});
         }),
         true},
        {"schema null", Record::schema, nullptr, false},
        {"category as a list of four", Record::category, json(R"(["c", "T", "S", ["k"]])"), true},
        {"category with a symbol", Record::category,
         json(R"({"id": "c", "title": "T", "subtitle": "S", "report_kinds": [], "symbol": "x"})"), true},
        {"group as a list of four", Record::group, json(R"(["g", "T", "ruler", ["a"]])"), true},
        {"group as a list of five", Record::group, json(R"(["g", "T", "ruler", ["a"], "x"])"), false},
        {"group as a list of three", Record::group, json(R"(["g", "T", "ruler"])"), false},
        {"group as a string", Record::group, "g", false},
        {"group as a boolean", Record::group, true, false},
        {"group with a mistyped member name", Record::group,
         json(R"({"id": "g", "Title": "T", "symbol": "s", "field_keys": []})"), false},
        {"report with empty title and group_ids", Record::report,
         small_schema_with([](Json& s) {
             s = s["reports"][0];
             s["title"] = "";
             s["group_ids"] = Json::array();
         }),
         true},
        {"report with clinical_defaults and gestational flag", Record::report, small_schema()["reports"][0], true},
        {"indication default_value null", Record::indication, small_schema()["reports"][1]["technical_indication"],
         true},
        {"indication without default_value", Record::indication,
         small_schema_with([](Json& s) {
             s = s["reports"][1]["technical_indication"];
             s.erase("default_value");
         }),
         false},
        {"technical_defaults route a single string", Record::report,
         small_schema_with([](Json& s) {
             s = s["reports"][0];
             s["technical_defaults"]["route"] = "transabdominal";
         }),
         false},
        {"technical_defaults route empty", Record::report,
         small_schema_with([](Json& s) {
             s = s["reports"][0];
             s["technical_defaults"]["route"] = Json::array();
         }),
         true},
        {"field without default_value and visible_when", Record::field, decimal_field(), true},
        {"field visible_when null", Record::field, field_with("visible_when", nullptr), true},
        {"field visible_when empty", Record::field, field_with("visible_when", Json::array()), true},
        {"field visible_when a string", Record::field, field_with("visible_when", "x"), false},
        {"field default_value a text", Record::field, field_with("default_value", "1"), true},
        {"field default_value a fraction", Record::field, field_with("default_value", 1.5), true},
        {"input a list", Record::field, field_with("input", json(R"(["decimal"])")), false},
        {"input a number", Record::field, field_with("input", 2), false},
        {"input an object with two keys", Record::field, field_with("input", json(R"({"text":null,"date":null})")),
         false},
        {"input an object text:null", Record::field, field_with("input", json(R"({"text": null})")), true},
        {"input an object text:1", Record::field, field_with("input", json(R"({"text": 1})")), false},
        {"input an empty object", Record::field, field_with("input", Json::object()), false},
        {"input Decimal", Record::field, field_with("input", "Decimal"), false},
        {"input long-text", Record::field, field_with("input", "long-text"), false},
        {"input long_text", Record::field, field_with("input", "long_text"), true},
        {"capture_policy object form", Record::field, field_with("capture_policy", json(R"({"manual_only":null})")),
         true},
        {"capture_policy upper case", Record::field, field_with("capture_policy", "MANUAL_ONLY"), false},
        {"max_fraction_digits 255", Record::field, field_with("max_fraction_digits", 255), true},
        {"max_fraction_digits 256", Record::field, field_with("max_fraction_digits", 256), false},
        {"max_fraction_digits -1", Record::field, field_with("max_fraction_digits", -1), false},
        {"max_fraction_digits 2.0", Record::field, field_with("max_fraction_digits", json("2.0")), false},
        {"max_fraction_digits 2e0", Record::field, field_with("max_fraction_digits", json("2e0")), false},
        {"max_fraction_digits text", Record::field, field_with("max_fraction_digits", "2"), false},
        {"integer_bounds [4, 45]", Record::field, field_with("integer_bounds", json("[4, 45]")), true},
        {"integer_bounds one element", Record::field, field_with("integer_bounds", json("[4]")), false},
        {"integer_bounds three elements", Record::field, field_with("integer_bounds", json("[1, 2, 3]")), false},
        {"integer_bounds empty", Record::field, field_with("integer_bounds", Json::array()), false},
        {"integer_bounds with 4.5", Record::field, field_with("integer_bounds", json("[4.5, 45]")), false},
        {"integer_bounds full signed range", Record::field,
         field_with("integer_bounds", json("[-9223372036854775808, 9223372036854775807]")), true},
        {"integer_bounds past the signed range", Record::field,
         field_with("integer_bounds", json("[0, 9223372036854775808]")), false},
        {"display_scale a fraction", Record::field, field_with("display_scale", 2.5), true},
        {"display_scale a text", Record::field, field_with("display_scale", "10"), false},
        {"field as a list of 17", Record::field, field_array(17), true},
        {"field as a list of 16", Record::field, field_array(16), false},
        {"option without detail", Record::option, json(R"({"value": "v", "label": "L"})"), true},
        {"option detail null", Record::option, json(R"({"value": "v", "label": "L", "detail": null})"), true},
        {"option detail a number", Record::option, json(R"({"value": "v", "label": "L", "detail": 3})"), false},
        {"option without label", Record::option, json(R"({"value": "v"})"), false},
        {"option as a list of two", Record::option, json(R"(["v", "L"])"), false},
        {"option as a list of three", Record::option, json(R"(["v", "L", null])"), true},
        {"setting depends_on null", Record::setting, setting_with("depends_on", nullptr), true},
        {"setting depends_on a record", Record::setting, small_schema()["reference_settings"][1], true},
        {"setting depends_on as a list", Record::setting,
         setting_with("depends_on", json(R"([{"setting_key": "crl", "value": "intergrowth2014"}])")), false},
        {"setting without depends_on", Record::setting,
         small_schema_with([](Json& s) {
             s = s["reference_settings"][1];
             s.erase("depends_on");
         }),
         false},
        {"setting as a list of six", Record::setting,
         json(R"(["k", "L", "H", "a", [{"value": "a", "label": "A", "detail": "d"}], ["k2", "b"]])"), true},
    };
    // Every nullable member without an absent form: missing fails, null passes.
    for (const char* member :
         {"unit", "help", "max_fraction_digits", "display_fraction_digits", "display_unit", "display_scale",
          "boolean_true_label", "boolean_false_label", "integer_bounds", "reason_for"}) {
        cases.push_back({std::string("field without ") + member, Record::field, field_without(member), false});
        cases.push_back({std::string("field with null ") + member, Record::field, field_with(member, nullptr), true});
    }
    return cases;
}

TEST(ContractDecode, AcceptsAndRefusesExactlyTheContractForms) {
    for (const auto& c : decode_cases()) EXPECT_EQ(decodes(c.record, c.value), c.decodes) << c.name;
}

TEST(ContractDecode, KeepsValuesAsWritten) {
    auto field = decode_field(field_with("input", json(R"({"text": null})")));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->input, FieldInputKind::text);
    EXPECT_EQ(field->display_scale, 10.0);
    EXPECT_EQ(field->max_fraction_digits, 1);
    EXPECT_FALSE(field->default_value);
    EXPECT_FALSE(field->visible_when);

    auto empty_conditions = decode_field(field_with("visible_when", Json::array()));
    ASSERT_TRUE(empty_conditions && empty_conditions->visible_when);
    EXPECT_TRUE(empty_conditions->visible_when->empty());

    auto text_default = decode_field(field_with("default_value", "1"));
    ASSERT_TRUE(text_default && text_default->default_value);
    EXPECT_EQ(*text_default->default_value, Json("1"));

    auto group = decode_group(*parse_json(R"({"id": "g", "title": "A", "symbol": "s", "field_keys": [], "title": "B"})")
                                   .value);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->title, "B");

    auto schema = decode_schema_contract(small_schema());
    ASSERT_TRUE(schema);
    EXPECT_EQ(schema->reports.size(), 3u);
    EXPECT_FALSE(schema->reports[1].technical_indication.default_value);
    ASSERT_TRUE(schema->reference_settings[1].depends_on);
    EXPECT_EQ(schema->reference_settings[1].depends_on->setting_key, "crl");
    EXPECT_EQ(schema->default_references.at("biometry"), "who2017");
}

}  // namespace
}  // namespace sormavine::schema
