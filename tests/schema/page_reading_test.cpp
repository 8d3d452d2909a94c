#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "schema/page_reading.h"
#include "schema/schema_fixture.h"
#include "schema/schema_validation.h"

namespace sormavine::schema {
namespace {

struct PageCase {
    std::string name;
    std::function<void(Json&)> change;
};

// Copies the contract check accepts but the page's reading refuses.
TEST(PageReading, RefusesWhatThePageCannotRead) {
    const std::vector<PageCase> cases = {
        {"no pathology catalogue", [](Json& s) { s.erase("pathology_catalog"); }},
        {"report without requires_gestational_context",
         [](Json& s) { s["reports"][0].erase("requires_gestational_context"); }},
        {"requires_gestational_context as text", [](Json& s) { s["reports"][0]["requires_gestational_context"] = "sim"; }},
        {"clinical_defaults null", [](Json& s) { s["reports"][2]["clinical_defaults"] = nullptr; }},
        {"group in list form",
         [](Json& s) {
             Json& g = s["groups"][2];
             g = Json::array({g["id"], g["title"], g["symbol"], g["field_keys"]});
         }},
        {"option in list form", [](Json& s) { s["exam_technical"]["routes"][0] = Json::array({"transabdominal", "T", nullptr}); }},
        {"input as an enumeration object", [](Json& s) { s["fields"][8]["input"] = Json{{"text", nullptr}}; }},
        {"capture_policy as an enumeration object",
         [](Json& s) { s["fields"][8]["capture_policy"] = Json{{"manual_only", nullptr}}; }},
        {"default beyond the exact range of a double", [](Json& s) { s["fields"][1]["default_value"] = 1LL << 60; }},
        {"bounds beyond the exact range of a double",
         [](Json& s) { s["fields"][1]["integer_bounds"] = Json::array({0, 1LL << 60}); }},
        {"compact_label a number", [](Json& s) { s["fields"][1]["compact_label"] = 3; }},
        {"catalogue with an undeclared member", [](Json& s) { s["pathology_catalog"]["extra"] = true; }},
        {"template with an undeclared member", [](Json& s) { s["pathology_catalog"]["templates"][0]["x"] = 1; }},
        {"template without report kinds",
         [](Json& s) { s["pathology_catalog"]["templates"][0]["report_kinds"] = Json::array(); }},
        {"catalogue max_findings 0", [](Json& s) { s["pathology_catalog"]["max_findings"] = 0; }},
        {"empty validation message",
         [](Json& s) { s["pathology_catalog"]["validation_messages"]["description_required"] = ""; }},
    };
    const Json embedded = test::small_schema();
    for (const auto& c : cases) {
        const Json fetched = test::small_schema_with(c.change);
        EXPECT_TRUE(validate_network_schema(fetched, embedded)) << c.name;
        EXPECT_FALSE(page_can_read_schema(fetched)) << c.name;
    }
}

TEST(PageReading, ReadsTheFixtureAndKeepsExtraMembers) {
    EXPECT_TRUE(page_can_read_schema(test::small_schema()));
    EXPECT_TRUE(page_can_read_schema(test::small_schema_with([](Json& s) {
        s["extra"] = Json::object();
        s["reports"][1].erase("clinical_defaults");
        s["fields"][1].erase("compact_label");
        s["fields"][1]["max_fraction_digits"] = nullptr;
        s["reference_settings"][0]["depends_on"] = "anything";
    })));
}

}  // namespace
}  // namespace sormavine::schema
