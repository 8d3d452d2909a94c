#pragma once
// The API client of the command harness, with a JSON body cap of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "commands/command_harness.h"

namespace sormavine::test {

inline Json session_json(const std::string& access, const std::string& refresh) {
    return Json{{"access_token", access},
                {"refresh_token", refresh},
                {"expires_in_seconds", 900},
                {"needs_onboarding", false},
                {"user", {{"id", "u1"}, {"role", "physician"}}}};
}

class SessionFixture : public CommandHarness {
public:
    static constexpr std::size_t kJsonCap = 64 * 1024;

    SessionFixture() : CommandHarness({.client = options()}) {}

    // GET "me" answers 200 to the bearer `good`, 401 to any other.
    void me_accepts(const std::string& good) {
        service.route("GET", "me", [good](const RecordedRequest& request) {
            if (request.bearer() == good) return FakeReply::json(200, {{"id", "u1"}});
            return FakeReply::error(401, "unauthorized", "Token expirado.");
        });
    }

private:
    static ApiClientOptions options() {
        using namespace std::chrono_literals;
        ApiClientOptions options;
        options.limits = HttpLimits{.connect = 2s, .read_idle = 1500ms, .total = 4s};
        options.short_request_limit = 700ms;
        options.json_body_cap = kJsonCap;
        return options;
    }
};

}  // namespace sormavine::test
