// The form of the embedded document: encoding, framing, layout and key order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document_under_test.h"
#include "schema/embedded_schema.h"
#include "util/json.h"
#include "util/text.h"

namespace sormavine::test {
namespace {

// ordered_json hands its members back in document order, so comparing the returned vector checks
// order as well as presence. An array would give its indexes as keys.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

TEST(EmbeddedSchemaForm, IsUtf8FramedByBracesWithoutByteOrderMark) {
    auto text = schema::embedded_report_schema();
    // Counted in bytes, not characters, so any edit to the document, even one added space, has to
    // update this number.
    EXPECT_EQ(text.size(), 319741u);
    // Fatal, because front() and back() below are undefined on an empty text.
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(is_valid_utf8(text));
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF"));
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
}

TEST(EmbeddedSchemaForm, ParsesWholeWithoutRepeatedKeys) {
    // Repeated keys need this stricter parse: the one behind embedded_document() accepts them
    // silently and keeps a single member.
    auto parsed = parse_json(schema::embedded_report_schema(), {.allow_duplicate_keys = false});
    ASSERT_TRUE(parsed) << parsed.error;
    EXPECT_TRUE(parsed.value->is_object());
}

TEST(EmbeddedSchemaForm, IsWrittenWithTwoSpaceIndentationAndLiteralUtf8) {
    // Re-serialising in document order with two-space indentation must give
    // the same bytes: no other spacing, escaping or trailing newline.
    const auto& document = embedded_document();
    ASSERT_FALSE(document.is_discarded());
    // Numbers must also be in the serialiser's own form: 1e3 would come back as 1000.0 and fail.
    // EXPECT_TRUE around == keeps a mismatch from printing both texts in full.
    EXPECT_TRUE(document.dump(2, ' ', false) == schema::embedded_report_schema());
}

TEST(EmbeddedSchemaForm, TopLevelKeysStandInTheirOrder) {
    const auto& document = embedded_document();
    ASSERT_TRUE(document.is_object());
    EXPECT_EQ(keys_of(document),
              (std::vector<std::string>{"schema_version", "pathology_catalog", "categories", "reports", "groups",
                                        "fields", "default_references", "reference_settings", "exam_technical"}));
    EXPECT_EQ(document["schema_version"], "2026-09-03.7");
}

TEST(EmbeddedSchemaForm, PathologyRecordsKeepTheirMemberOrder) {
    const auto& catalog = embedded_document().at("pathology_catalog");
    EXPECT_EQ(keys_of(catalog), (std::vector<std::string>{"version", "max_findings", "max_description_chars",
                                                          "validation_messages", "templates"}));
    // One list serves all templates, so no member is optional: a template that leaves out
    // "deprecated" fails just as one that reorders it does.
    const std::vector<std::string> template_members{"id",           "label",           "category",
                                                    "report_kinds", "search_terms",    "description_template",
                                                    "status_field", "required_tokens", "deprecated"};
    for (const auto& item : catalog.at("templates")) {
        // The id names the failing template in the message, and is empty when the template has
        // none.
        EXPECT_EQ(keys_of(item), template_members) << item.value("id", "");
    }
}

}  // namespace
}  // namespace sormavine::test
