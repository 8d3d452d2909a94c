/*
 * Drives load_report_schema through a real ApiClient against a FakeService and checks which copy
 * of the schema wins. Each test prepares a reply or a dead address, passes the embedded text
 * together with fetch_from_service, and reads "source" in the result: "network" for the service's
 * copy, "bundle" for the embedded one. A failed or refused fetch still has to give a successful
 * result. The tests also look at what the fetch leaves behind: requests sent, tokens held and time
 * spent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "fake_service/fake_service.h"
#include "fake_service/memory_store.h"
#include "schema/schema_fetch.h"
#include "schema/schema_fixture.h"
#include "schema/schema_loading.h"

namespace sormavine::schema {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeService;

// Short enough to keep the stall test quick. client_for gives it to each client, and
// StalledServiceFallsBackAtTheLimit measures against the same constant.
constexpr auto kSchemaLimit = 400ms;

// The result of create is dereferenced unchecked, so base_url must be one that create accepts. The
// store is shared so that a test can keep its own pointer and inspect it afterwards.
std::unique_ptr<ApiClient> client_for(const std::string& base_url, std::shared_ptr<test::MemoryStore> store) {
    ApiClientOptions options;
    options.schema_timeout = kSchemaLimit;
    return std::move(*ApiClient::create(base_url, std::move(store), options));
}

// The version is set before the change runs, so a change could still override it. Being later than
// the fixture's 2026-09-03.7, it leaves the change as the reason for a refusal.
Json newer(const std::function<void(Json&)>& change = [](Json&) {}) {
    return test::small_schema_with([&](Json& s) {
        s["schema_version"] = "2026-09-04";
        change(s);
    });
}

struct FetchCase {
    std::string name;
    FakeReply reply;
    // Expected "source" value, "network" or "bundle".
    const char* source;
    Json schema;  // the schema expected in the reply
};

// Builds a new list on each call; the test calls it once for the loop and once for the count.
std::vector<FetchCase> fetch_cases() {
    const Json embedded = test::small_schema();
    // The unknown key must survive into the result, since the expected schema is this whole value.
    const Json with_extra = newer([](Json& s) { s["announcement"] = {{"text", "novo"}}; });
    const Json same = embedded;
    return {
        {"newer valid copy with an extra key", FakeReply::json(200, with_extra), "network", with_extra},
        {"the embedded copy itself", FakeReply::json(200, same), "network", same},
        {"older copy", FakeReply::json(200, test::small_schema_with([](Json& s) {
                                           // Final part 6 against the embedded 7, with the rest
                                           // equal.
                                           s["schema_version"] = "2026-09-03.6";
                                       })),
         "bundle", embedded},
        {"copy without an embedded report kind", FakeReply::json(200, newer([](Json& s) {
                                                                   // Removes tireoide with its category, group and two
                                                                   // fields, so that no remaining list names something
                                                                   // that is gone.
                                                                   s["reports"].erase(2);
                                                                   s["categories"].erase(1);
                                                                   s["groups"].erase(3);
                                                                   // Index 8 goes before 7; the other way round, the
                                                                   // last field would slide to 7 and 8 would be past
                                                                   // the end.
                                                                   s["fields"].erase(8);
                                                                   s["fields"].erase(7);
                                                               })),
         "bundle", embedded},
        {"copy the page cannot read", FakeReply::json(200, newer([](Json& s) { s.erase("pathology_catalog"); })),
         "bundle", embedded},
        {"copy with an enumeration object", FakeReply::json(200, newer([](Json& s) {
                                                                 // An object keyed by the input's name replaces the
                                                                 // plain string "text".
                                                                 s["fields"][8]["input"] = Json{{"text", nullptr}};
                                                             })),
         "bundle", embedded},
        {"body that is not JSON", FakeReply::text(200, "<html>manutenção</html>", "text/html"), "bundle", embedded},
        {"empty 204", FakeReply::text(204, ""), "bundle", embedded},
        {"server error with a valid body", FakeReply::json(500, with_extra), "bundle", embedded},
        {"body over the size cap", FakeReply::text(200, std::string(kFetchedSchemaLimit + 1, ' ')), "bundle",
         embedded},
        {"body cut short", [&] {
             // The cut depends on the finished body's size, hence the lambda called in place.
             FakeReply r = FakeReply::json(200, with_extra);
             r.cut_after = r.body.size() / 2;
             return r;
         }(),
         "bundle", embedded},
    };
}

TEST(SchemaFetch, ChoosesTheServicesCopyOnlyWhenItPassesEveryCheck) {
    FakeService service;
    auto store = std::make_shared<test::MemoryStore>();
    auto api = client_for(service.base_url(), store);
    const std::string embedded = dump_json(test::small_schema());

    for (const auto& c : fetch_cases()) {
        service.reply("GET", "report-schema", c.reply);
        auto result = load_report_schema(embedded, fetch_from_service(*api));
        // Stops before the dereferences below if the load failed.
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ((*result)["source"], c.source) << c.name;
        EXPECT_EQ((*result)["schema"], c.schema) << c.name;
        // Only "source" and "schema": the reason for a fallback is not reported.
        EXPECT_EQ(result->size(), 2u) << c.name;
    }

    const auto requests = service.requests_to("GET", "report-schema");
    // One request per case, so not even the 500 or the cut body is retried.
    ASSERT_EQ(requests.size(), fetch_cases().size());
    for (const auto& request : requests) {
        EXPECT_FALSE(request.header("Authorization"));
        EXPECT_EQ(request.header("User-Agent"), "SormavineDesktop/0.1.0");
    }
}

TEST(SchemaFetch, RefusedTokenNeitherRefreshesNorEndsTheSession) {
    FakeService service;
    auto store = std::make_shared<test::MemoryStore>("refresh-1");
    auto api = client_for(service.base_url(), store);
    // With a token set, the missing Authorization header checked at the end shows that the fetch
    // leaves it out.
    api->set_access_token("access-1");
    service.reply("GET", "report-schema", FakeReply::error(401, "unauthorized", "Token expirado."));

    auto result = load_report_schema(dump_json(test::small_schema()), fetch_from_service(*api));
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["source"], "bundle");

    EXPECT_EQ(api->access_token(), "access-1");
    EXPECT_EQ(store->token(), "refresh-1");
    // A zero sum means the token store was never touched, not even read.
    EXPECT_EQ(store->loads + store->saves + store->deletes, 0);
    // Counts requests to any path, so a refresh call would show up here.
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_FALSE(service.requests()[0].header("Authorization"));
}

TEST(SchemaFetch, UnreachableServiceFallsBack) {
    std::string base_url;
    {
        // The service is gone when this scope ends, while base_url keeps its address.
        FakeService closed;
        base_url = closed.base_url();
    }
    auto api = client_for(base_url, std::make_shared<test::MemoryStore>());
    auto result = load_report_schema(dump_json(test::small_schema()), fetch_from_service(*api));
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["source"], "bundle");
}

TEST(SchemaFetch, StalledServiceFallsBackAtTheLimit) {
    FakeService service;
    auto api = client_for(service.base_url(), std::make_shared<test::MemoryStore>());

    FakeReply stalled_body = FakeReply::json(200, newer());
    // Ten bytes arrive before the stall, so the limit must also cover reading the body, not just
    // the wait for a first byte.
    stalled_body.cut_after = 10;
    stalled_body.stall_after_cut = true;
    FakeReply silent;
    silent.stall = true;

    for (const auto& reply : {silent, stalled_body}) {
        service.reply("GET", "report-schema", reply);
        const auto started = std::chrono::steady_clock::now();
        auto result = load_report_schema(dump_json(test::small_schema()), fetch_from_service(*api));
        const auto elapsed = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(result);
        EXPECT_EQ((*result)["source"], "bundle");
        // At least 350 ms shows that the fallback came from waiting and not from an instant
        // failure; the upper bound leaves room for slow machines.
        EXPECT_GE(elapsed, kSchemaLimit - 50ms);
        EXPECT_LT(elapsed, 5s);
    }
    service.stop();
}

}  // namespace
}  // namespace sormavine::schema
