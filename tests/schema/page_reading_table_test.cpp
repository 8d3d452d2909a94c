// The C++ check of whether the page reads a schema, against the table of
// variants that the page's own shape is tested with too.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "schema/embedded_schema.h"
#include "schema/page_reading.h"
#include "util/json.h"

namespace sormavine::schema {
namespace {

Json read_table() {
    std::ifstream in(std::string(SORMAVINE_GOLDEN_DIR) + "/schema_variants/page_reading.json", std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    auto parsed = parse_json(text);
    return parsed ? *parsed.value : Json();
}

void apply(Json& document, const Json& change) {
    const Json& path = change.at("path");
    Json* parent = &document;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        parent = path[i].is_string() ? &parent->at(path[i].get<std::string>()) : &parent->at(path[i].get<std::size_t>());
    }
    const Json& last = path.back();
    if (change.value("remove", false)) {
        if (last.is_string()) {
            parent->erase(last.get<std::string>());
        } else {
            parent->erase(last.get<std::size_t>());
        }
        return;
    }
    if (last.is_string()) {
        (*parent)[last.get<std::string>()] = change.at("value");
    } else {
        parent->at(last.get<std::size_t>()) = change.at("value");
    }
}

TEST(PageReadingTable, JudgesEveryVariantAsThePageDoes) {
    const Json table = read_table();
    ASSERT_TRUE(table.is_object()) << "the table of schema variants is missing";
    auto embedded = parse_json(embedded_report_schema());
    ASSERT_TRUE(embedded);
    ASSERT_GE(table.at("cases").size(), 20u);
    for (const Json& c : table.at("cases")) {
        const std::string name = c.at("name").get<std::string>();
        Json document = *embedded.value;
        for (const Json& change : c.at("changes")) apply(document, change);
        EXPECT_EQ(page_can_read_schema(document), c.at("reads").get<bool>()) << name;
    }
}

}  // namespace
}  // namespace sormavine::schema
