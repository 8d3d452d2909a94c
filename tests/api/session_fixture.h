#pragma once
// An API client on the loopback fake with an in-memory store and short limits.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "api/api_client.h"
#include "fake_service/fake_service.h"
#include "fake_service/memory_store.h"

namespace sormavine::test {

inline Json session_json(const std::string& access, const std::string& refresh) {
    return Json{{"access_token", access},
                {"refresh_token", refresh},
                {"expires_in_seconds", 900},
                {"needs_onboarding", false},
                {"user", {{"id", "u1"}, {"role", "physician"}}}};
}

class SessionFixture : public ::testing::Test {
public:
    static constexpr std::size_t kJsonCap = 64 * 1024;

    void SetUp() override {
        using namespace std::chrono_literals;
        store = std::make_shared<MemoryStore>("refresh-old");
        ApiClientOptions options;
        options.limits = HttpLimits{.connect = 2s, .read_idle = 1500ms, .total = 4s};
        options.short_request_limit = 700ms;
        options.json_body_cap = kJsonCap;
        auto created = ApiClient::create(service.base_url(), store, options);
        ASSERT_TRUE(created.has_value());
        client = std::move(*created);
        client->set_access_token("old");
    }

    // GET "me" answers 200 to the bearer `good`, 401 to any other.
    void me_accepts(const std::string& good) {
        service.route("GET", "me", [good](const RecordedRequest& request) {
            if (request.bearer() == good) return FakeReply::json(200, {{"id", "u1"}});
            return FakeReply::error(401, "unauthorized", "Token expirado.");
        });
    }

    FakeService service;
    std::shared_ptr<MemoryStore> store;
    std::unique_ptr<ApiClient> client;
};

}  // namespace sormavine::test
