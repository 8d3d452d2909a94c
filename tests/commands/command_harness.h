#pragma once
// One harness for command tests: the loopback fake of the service, an
// in-memory secret store, an AppState whose API client has short limits, and
// calls made by name with the page's arguments.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/command.h"
#include "commands/dispatcher.h"
#include "fake_service/fake_service.h"
#include "fake_service/memory_store.h"

namespace sormavine::test {

// Limits short enough for tests and far enough apart to tell them apart.
inline ApiClientOptions short_client_options() {
    using namespace std::chrono_literals;
    ApiClientOptions options;
    options.limits = HttpLimits{.connect = 2s, .read_idle = 1500ms, .total = 8s};
    options.short_request_limit = 2s;
    return options;
}

struct HarnessSetup {
    // What the secret store holds when the test starts.
    std::optional<std::string> stored_refresh_token = "refresh-old";
    // The access token of a signed-in session; none: signed out.
    std::optional<std::string> access_token = "old";
    ApiClientOptions client = short_client_options();
};

class CommandHarness : public ::testing::Test {
public:
    explicit CommandHarness(HarnessSetup setup = {}) : setup_(std::move(setup)) {}

    void SetUp() override {
        store = std::make_shared<MemoryStore>(setup_.stored_refresh_token);
        state = std::make_unique<AppState>();
        reconnect(setup_.client);
    }

    // A new API client on the fake with other options, keeping the session.
    void reconnect(const ApiClientOptions& options) {
        auto api = ApiClient::create(service.base_url(), store, options);
        ASSERT_TRUE(api.has_value());
        state->api = std::move(*api);
        state->api->set_access_token(setup_.access_token);
        client = state->api.get();
    }

    // The command's outcome before it is written for the page.
    CommandOutcome outcome(const std::string& name, Json args = Json::object(), const std::string& window = "main") {
        const CommandSpec* spec = find_command(name);
        if (spec == nullptr) {
            ADD_FAILURE() << "no command " << name;
            return reject(ArgumentRefusal{"no command " + name});
        }
        return spec->handler(*state, make_call(name, std::move(args), window));
    }

    // What the page receives, as the dispatcher answers it (an asynchronous
    // command on a worker); waits for the reply.
    CommandReply call(const std::string& name, Json args = Json::object(), const std::string& window = "main") {
        if (find_command(name) == nullptr) {
            ADD_FAILURE() << "no command " << name;
            return CommandReply{};
        }
        auto answered = std::make_shared<std::promise<CommandReply>>();
        auto reply = answered->get_future();
        CommandCall c = make_call(name, std::move(args), window);
        c.reply = [answered](CommandReply r) { answered->set_value(std::move(r)); };
        dispatch_command(*state, std::move(c));
        CommandReply got = reply.get();
        replies.push_back(got.json_text);
        return got;
    }

    FakeService service;
    std::shared_ptr<MemoryStore> store;
    std::unique_ptr<AppState> state;
    ApiClient* client = nullptr;
    // Every reply text `call` returned, for checks over all of them.
    std::vector<std::string> replies;

private:
    static CommandCall make_call(const std::string& name, Json args, const std::string& window) {
        CommandCall c;
        c.name = name;
        c.args = std::move(args);
        c.window_label = window;
        return c;
    }

    HarnessSetup setup_;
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
