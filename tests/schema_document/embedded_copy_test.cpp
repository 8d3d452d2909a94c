// The executable and the page's built files carry one document, byte for byte.
#include <gtest/gtest.h>

#include "document_under_test.h"
#include "schema/embedded_schema.h"

namespace sormavine::test {
namespace {

TEST(EmbeddedSchemaCopies, ExecutableCarriesTheSourceFileUnchanged) {
    auto source = read_file_bytes(SORMAVINE_SCHEMA_SOURCE);
    ASSERT_TRUE(source.has_value()) << SORMAVINE_SCHEMA_SOURCE;
    ASSERT_FALSE(source->empty());
    EXPECT_TRUE(schema::embedded_report_schema() == *source);
}

TEST(EmbeddedSchemaCopies, PageBuildCarriesTheSameBytes) {
    auto built = read_file_bytes(SORMAVINE_SCHEMA_BUILT_COPY);
    ASSERT_TRUE(built.has_value()) << SORMAVINE_SCHEMA_BUILT_COPY;
    EXPECT_TRUE(schema::embedded_report_schema() == *built);
}

}  // namespace
}  // namespace sormavine::test
