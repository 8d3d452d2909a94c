#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "commands/command_harness.h"
#include "schema/embedded_schema.h"

namespace sormavine::schema {
namespace {

using test::FakeReply;

// Before any sign-in.
class GetReportSchema : public test::CommandHarness {
protected:
    GetReportSchema() : CommandHarness({.stored_refresh_token = std::nullopt, .access_token = std::nullopt}) {}

    std::string reply_text() {
        auto reply = outcome("get_report_schema");
        EXPECT_TRUE(reply.has_value());
        return reply ? reply->text() : std::string();
    }
};

TEST_F(GetReportSchema, AnswersWithTheEmbeddedDocumentInSortedKeyOrder) {
    service.reply("GET", "report-schema", FakeReply::text(503, "fora do ar"));

    const std::string text = reply_text();
    const Json reply = *parse_json(text).value;
    EXPECT_EQ(reply["source"], "bundle");
    EXPECT_EQ(reply["schema"], *parse_json(embedded_report_schema()).value);

    // Members leave in ascending key order, not in the document's order.
    EXPECT_EQ(text.rfind("{\"schema\":{\"categories\":", 0), 0u);
    EXPECT_LT(text.find("\"reports\":"), text.find("\"schema_version\":"));
    EXPECT_NE(text.find(",\"source\":\"bundle\"}"), std::string::npos);
}

TEST_F(GetReportSchema, TakesTheServicesValidCopyBeforeAnySignIn) {
    Json newer = *parse_json(embedded_report_schema()).value;
    newer["schema_version"] = "2026-09-03.7.1";
    service.reply("GET", "report-schema", FakeReply::json(200, newer));

    const Json reply = *parse_json(reply_text()).value;
    EXPECT_EQ(reply["source"], "network");
    EXPECT_EQ(reply["schema"], newer);
}

}  // namespace
}  // namespace sormavine::schema
