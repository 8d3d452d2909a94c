/*
 * Tests load_report_schema with a lambda in place of the service, so the outcome depends only on
 * the two texts. An invalid embedded text or an error from the fetch becomes the command's error,
 * while a fetched body that is too large or too deep only leads back to the embedded copy.
 */
#include <gtest/gtest.h>

#include <string>

#include "schema/schema_fixture.h"
#include "schema/schema_loading.h"

namespace sormavine::schema {
namespace {

// The counter is held by pointer and must outlive the returned function.
SchemaFetch answering(std::optional<std::string> body, int* calls = nullptr) {
    return [body = std::move(body), calls]() -> Result<std::optional<std::string>> {
        if (calls) ++*calls;
        return body;
    };
}

TEST(SchemaLoading, BrokenEmbeddedTextFailsBeforeAnyFetch) {
    int calls = 0;
    auto result = load_report_schema("{\"schema_version\": ", answering(dump_json(test::small_schema()), &calls));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CommandError::make("invalid_bundle", "O catálogo embarcado está inválido."));
    // The embedded text is parsed first, so the service is never asked.
    EXPECT_EQ(calls, 0);
}

TEST(SchemaLoading, AnAddressingErrorIsTheCommandsError) {
    const auto error = CommandError::make("invalid_configuration", "Endereço do servidor inválido.");
    auto result = load_report_schema(dump_json(test::small_schema()),
                                     [&]() -> Result<std::optional<std::string>> { return std::unexpected(error); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), error);
}

TEST(SchemaLoading, OversizedOrTooDeepBodiesFallBack) {
    const std::string embedded = dump_json(test::small_schema());
    const Json newer = test::small_schema_with([](Json& s) { s["schema_version"] = "2026-09-04"; });

    std::string padded = dump_json(newer);
    // Pads to one byte over the limit; trailing spaces keep the JSON valid, so only size can
    // refuse it.
    padded.append(kFetchedSchemaLimit + 1 - padded.size(), ' ');
    std::string deep = dump_json(test::small_schema_with([](Json& s) {
        s["schema_version"] = "2026-09-04";
        Json nested = Json::array();
        for (int i = 0; i < 200; ++i) nested = Json::array({nested});
        s["extra"] = nested;
    }));

    for (const auto& body : {padded, deep}) {
        auto result = load_report_schema(embedded, answering(body));
        ASSERT_TRUE(result);
        EXPECT_EQ((*result)["source"], "bundle");
        EXPECT_EQ((*result)["schema"], test::small_schema());
    }
    // Just under the limit the same copy is taken.
    padded.pop_back();
    // Now exactly kFetchedSchemaLimit bytes, which is still accepted.
    auto result = load_report_schema(embedded, answering(padded));
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["source"], "network");
    EXPECT_EQ((*result)["schema"], newer);
}

}  // namespace
}  // namespace sormavine::schema
