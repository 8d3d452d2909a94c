#pragma once
// AppState on the loopback fake with a signed-in session and short limits.
#include <gtest/gtest.h>

#include <chrono>

#include "app/app_state.h"
#include "commands/command.h"
#include "fake_service/fake_service.h"
#include "fake_service/memory_store.h"

namespace sormavine::test {

constexpr const char* kReportId = "0d3f7a52-9c1b-4e2a-8b6d-5f4e3c2b1a09";

inline FakeReply pdf_reply(std::string body, std::optional<std::string> report_id = std::string(kReportId)) {
    FakeReply reply = FakeReply::text(200, std::move(body), "application/pdf");
    if (report_id) reply.headers.emplace_back("X-Sormavine-Report-Id", *report_id);
    return reply;
}

inline std::string pdf_of_size(std::size_t size) {
    std::string body(size, 'x');
    body.replace(0, 5, "%PDF-");
    return body;
}

class ReportFixture : public ::testing::Test {
public:
    void SetUp() override {
        using namespace std::chrono_literals;
        store = std::make_shared<MemoryStore>("refresh-old");
        ApiClientOptions options;
        options.limits = HttpLimits{.connect = 2s, .read_idle = 1500ms, .total = 8s};
        options.short_request_limit = 2s;
        auto api = ApiClient::create(service.base_url(), store, options);
        ASSERT_TRUE(api.has_value());
        state = std::make_unique<AppState>();
        state->api = std::move(*api);
        state->api->set_access_token("old");
    }

    FakeService service;
    std::shared_ptr<MemoryStore> store;
    std::unique_ptr<AppState> state;
};

inline const CommandError* error_of(const CommandOutcome& outcome) {
    if (outcome.has_value()) return nullptr;
    return std::get_if<CommandError>(&outcome.error());
}

inline Json reply_of(const CommandOutcome& outcome) {
    if (!outcome.has_value()) return Json("rejected");
    return *parse_json(outcome->text()).value;
}

}  // namespace sormavine::test
