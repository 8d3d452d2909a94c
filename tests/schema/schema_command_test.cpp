#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app_state.h"
#include "commands/schema_commands.h"
#include "fake_service/fake_service.h"
#include "fake_service/memory_store.h"
#include "schema/embedded_schema.h"

namespace sormavine::schema {
namespace {

using test::FakeReply;
using test::FakeService;

std::string reply_text(AppState& state) {
    auto outcome = commands::get_report_schema(state);
    EXPECT_TRUE(outcome.has_value());
    return outcome ? outcome->text() : std::string();
}

TEST(GetReportSchema, AnswersWithTheEmbeddedDocumentInSortedKeyOrder) {
    FakeService service;
    service.reply("GET", "report-schema", FakeReply::text(503, "fora do ar"));
    auto state = std::move(*AppState::create_with(service.base_url(), std::make_shared<test::MemoryStore>()));

    const std::string text = reply_text(*state);
    const Json reply = *parse_json(text).value;
    EXPECT_EQ(reply["source"], "bundle");
    EXPECT_EQ(reply["schema"], *parse_json(embedded_report_schema()).value);

    // Members leave in ascending key order, not in the document's order.
    EXPECT_EQ(text.rfind("{\"schema\":{\"categories\":", 0), 0u);
    EXPECT_LT(text.find("\"reports\":"), text.find("\"schema_version\":"));
    EXPECT_NE(text.find(",\"source\":\"bundle\"}"), std::string::npos);
}

TEST(GetReportSchema, TakesTheServicesValidCopyBeforeAnySignIn) {
    FakeService service;
    Json newer = *parse_json(embedded_report_schema()).value;
    newer["schema_version"] = "2026-09-03.7.1";
    service.reply("GET", "report-schema", FakeReply::json(200, newer));
    auto state = std::move(*AppState::create_with(service.base_url(), std::make_shared<test::MemoryStore>()));

    const Json reply = *parse_json(reply_text(*state)).value;
    EXPECT_EQ(reply["source"], "network");
    EXPECT_EQ(reply["schema"], newer);
}

}  // namespace
}  // namespace sormavine::schema
