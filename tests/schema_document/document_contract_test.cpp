// The embedded document as its two readers take it: the native contract check
// and the page's own reading.
#include <gtest/gtest.h>

#include "schema/contract_decode.h"
#include "schema/embedded_schema.h"
#include "schema/page_reading.h"
#include "schema/schema_validation.h"
#include "util/json.h"

namespace sormavine::test {
namespace {

TEST(EmbeddedSchemaContract, DecodesPassesItsOwnCheckAndIsReadableByThePage) {
    auto parsed = parse_json(schema::embedded_report_schema());
    ASSERT_TRUE(parsed) << parsed.error;
    const Json& document = *parsed.value;

    auto decoded = schema::decode_schema_contract(document);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->schema_version, "2026-09-03.7");

    EXPECT_TRUE(schema::validate_network_schema(document, document));
    EXPECT_TRUE(schema::page_can_read_schema(document));
}

}  // namespace
}  // namespace sormavine::test
