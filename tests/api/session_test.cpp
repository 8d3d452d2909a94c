// Authorised requests: refresh once and retry once after a 401, when the
// session ends, locks under concurrency, reply reading and time limits.
#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include "api/session_fixture.h"

namespace sormavine::test {
namespace {

using namespace std::chrono_literals;

// No status is set on it here, so it stands for failures the client reports itself; expectations
// built from a server's 401 add that status separately.
const CommandError kUnauthorized = CommandError::make("unauthorized", "Entre novamente para continuar.");

// The stored refresh token is not used to make up for a missing access token: zero loads and zero
// requests show that the call fails before the refresh path starts.
TEST_F(SessionFixture, NoAccessTokenFailsWithoutAnyRequestOrStoreUse) {
    client->set_access_token(std::nullopt);
    auto result = client->request_json(HttpMethod::Get, "me");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), kUnauthorized);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(store->loads, 0);
}

// The harness starts signed in with access token "old" and stored refresh token "refresh-old",
// which is why no test sets them. The trace is: me with "old" gives 401, the refresh swaps both
// tokens, me with "new" gives 200.
TEST_F(SessionFixture, A401RefreshesOnceAndRetriesWithTheNewToken) {
    me_accepts("new");
    service.reply("POST", "auth/refresh", FakeReply::json(200, session_json("new", "refresh-new")));

    auto result = client->request_json(HttpMethod::Get, "me");
    ASSERT_TRUE(result.has_value()) << result.error().code;
    EXPECT_EQ(*result, (Json{{"id", "u1"}}));

    auto all = service.requests();
    // The size is asserted before indexing, since a missing request would make the reads below run
    // past the end.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].path, "me");
    EXPECT_EQ(all[0].bearer(), "old");
    EXPECT_EQ(all[1].path, "auth/refresh");
    EXPECT_EQ(all[1].method, "POST");
    EXPECT_EQ(all[1].json(), (Json{{"refresh_token", "refresh-old"}}));
    // The refresh proves itself by the token in its body; the expired access token must not travel
    // with it.
    EXPECT_FALSE(all[1].header("Authorization"));
    EXPECT_EQ(all[2].path, "me");
    EXPECT_EQ(all[2].bearer(), "new");
    // A refresh replaces both halves of the session: the access token in the client and the
    // refresh token in the store.
    EXPECT_EQ(client->access_token(), "new");
    EXPECT_EQ(store->token(), "refresh-new");
}

// No bearer used here matches "nobody", so the retry fails as well even though the refresh
// succeeded. Two requests to me show that there is no third try; both tokens are dropped, and the
// error is the client's own text rather than the server's "Token expirado.".
TEST_F(SessionFixture, A401OnTheRetryEndsTheSession) {
    me_accepts("nobody");
    service.reply("POST", "auth/refresh", FakeReply::json(200, session_json("new", "refresh-new")));

    auto result = client->request_json(HttpMethod::Get, "me");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), kUnauthorized);
    EXPECT_EQ(service.count("GET", "me"), 2u);
    EXPECT_FALSE(client->access_token());
    EXPECT_FALSE(store->token());
}

struct RefusedRefresh {
    const char* name;
    std::optional<FakeReply> reply;  // none: nothing stored, no request
    CommandError expected;
    // True expects both tokens gone, false expects both unchanged; the loop has no case for a
    // half-cleared session.
    bool session_ends;
};

// What ends the session is the code "unauthorized", not the status: a 401 with "token_reused"
// keeps both tokens. Server faults, unusable replies and lost connections keep them too, so a
// later call can try the refresh again.
TEST(SessionRefresh, ARefusedRefreshEndsTheSessionOnlyWhenUnauthorized) {
    auto with_status = [](CommandError e, std::uint16_t s) {
        e.status = s;
        return e;
    };
    FakeReply stall;
    stall.stall = true;
    // With no body to take a code or message from, the client falls back to its own unauthorized
    // error and adds the 401.
    FakeReply bare_401;
    bare_401.status = 401;
    const RefusedRefresh cases[] = {
        {"401 unauthorized", FakeReply::error(401, "unauthorized", "Sessão expirada."),
         with_status(CommandError::make("unauthorized", "Sessão expirada."), 401), true},
        {"401 without a body", bare_401, with_status(kUnauthorized, 401), true},
        {"nothing stored", std::nullopt, kUnauthorized, true},
        {"401 with another code", FakeReply::error(401, "token_reused", "Token reutilizado."),
         with_status(CommandError::make("token_reused", "Token reutilizado."), 401), false},
        {"server error", FakeReply::text(502, "<html>"),
         with_status(CommandError::make("server_error", "O servidor não conseguiu concluir a solicitação."), 502), false},
        {"2xx that is not a session", FakeReply::json(200, {{"access_token", "x"}}),
         CommandError::make("invalid_server_response",
                            "O servidor devolveu uma resposta incompatível com esta versão do aplicativo."),
         false},
        {"refresh never answers", stall,
         CommandError::make("network_error",
                            "Não foi possível conectar ao Sormavine. Verifique sua rede e tente novamente."),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh signed-in session, so the fixture is created by hand inside the
        // loop. GoogleTest declares TestBody pure virtual, so it must be defined before the type
        // can be instantiated; it is not called here.
        struct Case : SessionFixture {
            void TestBody() override {}
        } f;
        // GoogleTest calls SetUp just for tests it runs itself, so this object needs the call made
        // explicitly before its client, store and service are used.
        f.SetUp();
        f.me_accepts("new");
        if (c.reply) {
            f.service.reply("POST", "auth/refresh", *c.reply);
        } else {
            // With an empty store there is no token to send, so the refresh fails locally: no
            // request goes out and the error has no status.
            f.store->set_token(std::nullopt);
        }
        auto start = std::chrono::steady_clock::now();
        auto result = f.client->request_json(HttpMethod::Get, "me");
        // Matters for the stalled row. auth/refresh falls under the 700 ms short limit, and
        // staying below 3 s shows that the call did not wait for the 4 s total limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.expected);
        // A failed refresh must not be followed by a retry of the original request.
        EXPECT_EQ(f.service.count("GET", "me"), 1u);
        EXPECT_EQ(f.service.count("POST", "auth/refresh"), c.reply ? 1u : 0u);
        if (c.session_ends) {
            EXPECT_FALSE(f.client->access_token());
            EXPECT_FALSE(f.store->token());
        } else {
            EXPECT_EQ(f.client->access_token(), "old");
            EXPECT_EQ(f.store->token(), "refresh-old");
        }
        // No automatic TearDown follows for a hand-made fixture, so the service is stopped before
        // the next row starts its own.
        f.service.stop();
    }
}

// The server has already issued new tokens when saving fails. The new access token is not kept for
// this run alone: the session ends on both sides, me is not retried, and the caller gets the
// store's error instead of an unauthorized one.
TEST_F(SessionFixture, AFailedSaveAfterARefreshEndsTheSessionWithTheStoreError) {
    me_accepts("new");
    service.reply("POST", "auth/refresh", FakeReply::json(200, session_json("new", "refresh-new")));
    CommandError save_error =
        CommandError::make("secure_store_unavailable", "Não foi possível proteger a sessão no cofre seguro do sistema.");
    store->save_error = save_error;

    auto result = client->request_json(HttpMethod::Get, "me");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), save_error);
    EXPECT_FALSE(client->access_token());
    EXPECT_FALSE(store->token());
    EXPECT_EQ(service.count("GET", "me"), 1u);
}

// An exception inside the store must come back as an error result, not escape from request_json.
// Unlike an empty store, it says nothing about whether the session is valid, so the access token
// stays.
TEST_F(SessionFixture, AStoreWorkerThatDiesIsReportedAndKeepsTheSession) {
    me_accepts("new");
    store->throw_on_use = true;
    auto result = client->request_json(HttpMethod::Get, "me");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), CommandError::make("secure_store_unavailable",
                                                 "O cofre seguro do sistema não respondeu. Tente novamente."));
    EXPECT_EQ(client->access_token(), "old");
}

// Both calls get a 401 for the same old token, but one refresh has to serve both. The call that
// comes second must notice that the token has changed since it sent its request, and retry with
// the new one.
TEST_F(SessionFixture, TwoConcurrent401sCauseExactlyOneRefresh) {
    std::mutex mutex;
    std::condition_variable both_arrived;
    int refused = 0;
    service.route("GET", "me", [&](const RecordedRequest& request) {
        if (request.bearer() == "new") return FakeReply::json(200, {{"id", "u1"}});
        // The mutex guards the count shared by the two handler calls. Waiting on the condition
        // releases it, so the second handler can enter and raise the count to 2; the 2 s bound
        // keeps a missing request from blocking the handler for good.
        std::unique_lock lock(mutex);
        ++refused;
        both_arrived.notify_all();
        // Both requests hold the old token before either is refused.
        both_arrived.wait_for(lock, 2s, [&] { return refused >= 2; });
        return FakeReply::error(401, "unauthorized", "Token expirado.");
    });
    FakeReply refresh = FakeReply::json(200, session_json("new", "refresh-new"));
    // Keeps the refresh open for 100 ms, so the other 401 can reach the client while it is still
    // running.
    refresh.delay = 100ms;
    service.reply("POST", "auth/refresh", refresh);

    // Both start as failures, so a thread that never stored its result cannot pass as a success.
    Result<Json> first = std::unexpected(kUnauthorized);
    Result<Json> second = std::unexpected(kUnauthorized);
    std::thread a([&] { first = client->request_json(HttpMethod::Get, "me"); });
    std::thread b([&] { second = client->request_json(HttpMethod::Get, "me"); });
    a.join();
    b.join();
    EXPECT_TRUE(first.has_value());
    EXPECT_TRUE(second.has_value());
    EXPECT_EQ(service.count("POST", "auth/refresh"), 1u);
    auto retries = service.requests_to("GET", "me");
    // Two refused requests with "old" plus two retries. Neither handler refuses before both
    // requests have arrived, so the old ones take places 0 and 1 and the retries places 2 and 3.
    ASSERT_EQ(retries.size(), 4u);
    EXPECT_EQ(retries[2].bearer(), "new");
    EXPECT_EQ(retries[3].bearer(), "new");
}

// The handler swaps the token while the request is in flight, as another call's refresh would. The
// 401 then concerns "old" while the client already holds "other", so it retries with that and does
// not even read the store.
TEST_F(SessionFixture, ATokenReplacedMeanwhileIsRetriedWithoutARefresh) {
    service.route("GET", "me", [&](const RecordedRequest& request) {
        if (request.bearer() == "other") return FakeReply::json(200, {{"id", "u1"}});
        client->set_access_token("other");
        return FakeReply::error(401, "unauthorized", "Token expirado.");
    });
    auto result = client->request_json(HttpMethod::Get, "me");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(service.count("POST", "auth/refresh"), 0u);
    EXPECT_EQ(store->loads, 0);
}

// The line break in this token would end the Authorization header and start another one. The call
// must fail before anything is sent, and it is reported under the same code as a connection
// failure.
TEST_F(SessionFixture, ATokenThatWouldBreakTheHeaderIsNeverSent) {
    client->set_access_token("abc\r\nX-Injected: 1");
    auto result = client->request_json(HttpMethod::Get, "me/reports");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "network_error");
    EXPECT_TRUE(service.requests().empty());
}

// The session is ended while the request is in flight, so the 401 finds no access token. The
// client reports unauthorized but leaves the store alone: deleting here could remove a token that
// belongs to whoever ended or replaced the session.
TEST_F(SessionFixture, ASessionEndedMeanwhileFailsWithoutClearingAgain) {
    service.route("GET", "me", [&](const RecordedRequest&) {
        client->set_access_token(std::nullopt);
        return FakeReply::error(401, "unauthorized", "Token expirado.");
    });
    auto result = client->request_json(HttpMethod::Get, "me");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), kUnauthorized);
    EXPECT_EQ(store->deletes, 0);
    EXPECT_EQ(store->token(), "refresh-old");
}

struct ReplyCase {
    const char* name;
    FakeReply reply;
    CommandError expected;
};

// All rows share one client and service, which works because none of them may change the session;
// that is checked once after the loop. A damaged success reply counts as incompatible, a damaged
// error reply becomes server_error with its status, and a missing reply is a network error.
TEST_F(SessionFixture, BadRepliesGiveTheirErrorsAndKeepTheSession) {
    const auto invalid = CommandError::make("invalid_server_response",
                                            "O servidor devolveu uma resposta incompatível com esta versão do aplicativo.");
    const auto network = CommandError::make(
        "network_error", "Não foi possível conectar ao Sormavine. Verifique sua rede e tente novamente.");
    auto server_error = [](std::uint16_t status) {
        auto e = CommandError::make("server_error", "O servidor não conseguiu concluir a solicitação.");
        e.status = status;
        return e;
    };
    auto mapped = [](const char* code, const char* message, std::uint16_t status, std::optional<Json> issues = {}) {
        CommandError e = CommandError::make(code, message);
        e.status = status;
        e.issues = std::move(issues);
        return e;
    };
    // The full body is 108 characters, so cutting after 30 leaves an unfinished JSON text. Since
    // the 200 has already arrived, this counts as an incompatible reply, unlike the reset below.
    FakeReply truncated = FakeReply::json(200, {{"a", std::string(100, 'x')}});
    truncated.cut_after = 30;
    FakeReply stall;
    stall.stall = true;
    FakeReply reset;
    reset.reset = true;
    // One bracket, 65536 spaces and one bracket make 65538 bytes, two over the cap. The text is
    // valid JSON, so nothing but the size can cause the refusal.
    FakeReply huge = FakeReply::text(200, "[" + std::string(kJsonCap, ' ') + "]", "application/json");

    // Error bodies are also accepted as an array of code and message, as the 429 row shows. The
    // 413 row has its own message because an HTML body offers none to use.
    const ReplyCase cases[] = {
        {"empty 2xx", FakeReply::text(200, ""), invalid},
        {"2xx not JSON", FakeReply::text(200, "<html>ok</html>"), invalid},
        {"2xx truncated", truncated, invalid},
        {"2xx over the cap", huge, invalid},
        {"2xx with trailing data", FakeReply::text(200, "{} {}"), invalid},
        {"error with duplicate keys", FakeReply::text(422, R"({"error":"a","error":"b","message":"m"})"),
         server_error(422)},
        {"error with wrong types", FakeReply::text(400, R"({"error":1,"message":"m"})"), server_error(400)},
        {"error with trailing data", FakeReply::text(409, R"({"error":"e","message":"m"} x)"), server_error(409)},
        {"error with issues", FakeReply::json(422, {{"error", "missing_required_fields"}, {"message", "Faltam campos."},
                                                    {"issues", Json::array({{{"field", "x"}}})}}),
         mapped("missing_required_fields", "Faltam campos.", 422, Json::array({{{"field", "x"}}}))},
        {"error as an array", FakeReply::text(429, R"(["slow_down","Devagar."])"),
         mapped("slow_down", "Devagar.", 429)},
        {"413 with HTML", FakeReply::text(413, "<html>too big</html>"),
         mapped("bad_request", "O arquivo excede o limite aceito.", 413)},
        {"connection reset", reset, network},
        {"never answers", stall, network},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.reply("GET", "me/reports", c.reply);
        auto start = std::chrono::steady_clock::now();
        auto result = client->request_json(HttpMethod::Get, "me/reports");
        // me/reports has no short limit, so the row that never answers must be ended by the
        // fixture's general limits, at most 4 s in total.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.expected);
        // "old" is the access token in use, so finding it in the serialised error would mean that
        // the token leaks to whoever displays or logs the error.
        std::string serialized = result.error().serialize().dump();
        EXPECT_EQ(serialized.find("old"), std::string::npos);
    }
    EXPECT_EQ(client->access_token(), "old");
    EXPECT_EQ(store->token(), "refresh-old");
    EXPECT_EQ(service.count("POST", "auth/refresh"), 0u);
}

// me and me/signature match as whole paths, so "me/", "mex" and "me/signature/x" do not. The auth/
// and training paths match by prefix, slash included: "auth/" counts and "authx/y" does not. A
// leading slash also prevents a match.
TEST(SessionLimits, ShortLimitPathsAreChosenExactly) {
    const std::pair<const char*, bool> cases[] = {
        {"me", true},           {"me/signature", true},          {"auth/refresh", true},
        {"auth/", true},        {"me/training/obstetrica", true}, {"me/training-samples/1/file", true},
        {"me/reports", false},  {"me/account", false},            {"me/", false},
        {"/me", false},         {"report-schema", false},         {"mex", false},
        {"authx/y", false},     {"me/signature/x", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(has_short_limit(path), expected) << path;
}

TEST_F(SessionFixture, TheShortLimitCutsSlowRequestsOnItsPathsOnly) {
    FakeReply slow = FakeReply::json(200, {{"ok", true}});
    // One second lies between the 700 ms short limit and the 1500 ms idle limit, so the same slow
    // reply fails on short-limit paths and succeeds on me/reports.
    slow.delay = 1000ms;
    service.reply("GET", "me", slow);
    service.reply("GET", "me/reports", slow);
    service.reply("GET", "me/training/obstetrica", slow);

    auto start = std::chrono::steady_clock::now();
    auto me = client->request_json(HttpMethod::Get, "me");
    // Finishing before the reply's own 1000 ms delay shows that the limit ended the call.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    ASSERT_FALSE(me.has_value());
    EXPECT_EQ(me.error().code, "network_error");
    EXPECT_EQ(client->request_json(HttpMethod::Get, "me/training/obstetrica").error().code, "network_error");
    EXPECT_TRUE(client->request_json(HttpMethod::Get, "me/reports").has_value());
}

// The two queued replies are used in order: 204 for refresh-x, 401 for refresh-y. An empty 204 is
// a success, and the 401 is handed back as it is, without the refresh and retry of authorised
// requests: exactly two sign-out requests arrive and the current session stays untouched.
TEST_F(SessionFixture, RevokeSendsTheGivenTokenWithoutAuthorizationAndTouchesNothing) {
    FakeReply no_content;
    no_content.status = 204;
    service.enqueue("POST", "auth/logout", no_content);
    service.enqueue("POST", "auth/logout", FakeReply::error(401, "unauthorized", "Sessão desconhecida."));
    EXPECT_TRUE(client->revoke_session("refresh-x").has_value());
    auto refused = client->revoke_session("refresh-y");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "unauthorized");
    EXPECT_EQ(refused.error().status, 401);

    auto sent = service.requests_to("POST", "auth/logout");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].json(), (Json{{"refresh_token", "refresh-x"}}));
    EXPECT_FALSE(sent[0].header("Authorization"));
    EXPECT_EQ(client->access_token(), "old");
    EXPECT_EQ(store->token(), "refresh-old");
}

// The access token is dropped even when the store cannot delete, so the client stops sending it at
// once; the stored token remains and the error tells the caller so. Calling again after the store
// recovers finishes the job.
TEST_F(SessionFixture, ClearSessionDropsBothTokensAndReportsADeleteFailure) {
    const auto delete_error =
        CommandError::make("secure_store_unavailable", "Não foi possível remover a sessão do cofre seguro do sistema.");
    store->delete_error = delete_error;
    auto failed = client->clear_session();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), delete_error);
    EXPECT_FALSE(client->access_token());
    EXPECT_EQ(store->token(), "refresh-old");

    store->delete_error.reset();
    EXPECT_TRUE(client->clear_session().has_value());
    EXPECT_FALSE(store->token());
    // Clearing an already empty session succeeds, so callers need not check first.
    EXPECT_TRUE(client->clear_session().has_value());
}

// The two bytes are not valid UTF-8 and cannot be written as JSON text. That must become
// invalid_request before any request is made.
TEST_F(SessionFixture, SendJsonRefusesABodyThatCannotBeWrittenAndAlwaysSendsOne) {
    auto bad = client->send_json(HttpMethod::Post, "recalculate", Json{{"text", "\xff\xfe"}});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), CommandError::make("invalid_request", "Dados inválidos."));
    EXPECT_TRUE(service.requests().empty());

    service.reply("DELETE", "me/report-templates/1", FakeReply::json(200, Json::object()));
    // A default Json is null and is sent as the four characters "null" with its content type, not
    // as an empty body, even for DELETE.
    EXPECT_TRUE(client->send_json(HttpMethod::Delete, "me/report-templates/1", Json()).has_value());
    auto sent = service.requests_to("DELETE", "me/report-templates/1");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, "null");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
}

}  // namespace
}  // namespace sormavine::test

namespace sormavine::test {
namespace {

// send_authorized returns once the reply has started and leaves the body to the caller. A slow
// download therefore must not hold the refresh lock, or other calls with a 401 would wait behind
// it.
TEST_F(SessionFixture, TheRetriedReplysBodyIsReadAfterTheRefreshLockIsFree) {
    // The retry's reply arrives, then its body stalls until the idle limit.
    FakeReply slow = FakeReply::text(200, std::string(4096, 'p'), "application/pdf");
    slow.cut_after = 100;
    slow.stall_after_cut = true;
    service.route("GET", "reports/r/pdf", [&](const RecordedRequest& request) {
        if (request.bearer() == "new") return slow;
        return FakeReply::error(401, "unauthorized", "Token expirado.");
    });
    service.reply("POST", "auth/refresh", FakeReply::json(200, session_json("new", "refresh-new")));

    // Atomic because the main thread polls it while the download runs. The body result needs no
    // such care, as it is read after join.
    std::atomic<bool> replied{false};
    // Empty means that the thread never got as far as reading, which is different from a read that
    // failed.
    std::optional<std::expected<std::string, BodyFailure>> body;
    std::thread download([&] {
        auto response = client->send_authorized(HttpMethod::Get, "reports/r/pdf");
        // Inside the lambda this leaves just the lambda on failure; replied then stays false and
        // body empty, and the checks in the main thread report it.
        ASSERT_TRUE(response.has_value());
        replied = true;
        auto read = response->read_body(kJsonCap);
        // The text is put into a string of its own because the response ends with this lambda.
        body = read ? std::expected<std::string, BodyFailure>(std::string(*read)) : std::unexpected(read.error());
    });
    // Polling every 10 ms sees the reply well within the 1.5 s idle limit, so the lock is tried
    // while the body is still stalled. The deadline keeps a failed download from looping forever.
    auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!replied && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(replied);
    // Sign-out and other refreshes are not kept waiting by the body.
    std::unique_lock lock(client->refresh_lock(), std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
    if (lock.owns_lock()) lock.unlock();
    download.join();
    ASSERT_TRUE(body.has_value());
    // Running into the idle limit counts as a transport failure; the part received so far is not
    // passed off as a complete body.
    EXPECT_EQ(*body, std::unexpected(BodyFailure::Transport));
}

// The opposite of the download above: this call reads the reply itself and returns finished JSON,
// and it holds the lock for the whole retry.
TEST_F(SessionFixture, AMultipartRetryKeepsTheRefreshLockUntilItsReplyIsRead) {
    // The retry's reply is held back until the test has looked at the lock,
    // so the upload is known to be waiting for it while the lock is tried.
    std::promise<void> release;
    // A shared future can be copied, so the handler owns its copy and can wait on it more than
    // once, which a plain future does not allow.
    std::shared_future<void> released = release.get_future().share();
    service.route("POST", "me/training/obstetric", [released](const RecordedRequest& request) {
        if (request.bearer() != "new") return FakeReply::error(401, "unauthorized", "Token expirado.");
        released.wait();
        return FakeReply::json(200, {{"ok", true}});
    });
    service.reply("POST", "auth/refresh", FakeReply::json(200, session_json("new", "refresh-new")));
    std::atomic<bool> done{false};
    std::thread upload([&] {
        // With no staged files the form holds the text part alone, which is enough to follow the
        // refusal, the refresh and the second sending.
        std::vector<StagedFile> files;
        auto result = client->send_authorized_multipart("me/training/obstetric", files, TextPart{"report_kind", "obstetric"});
        EXPECT_TRUE(result.has_value());
        done = true;
    });
    // Once the retry is on its way the lock stays taken until the reply is read.
    EXPECT_TRUE(service.wait_for("POST", "me/training/obstetric", 2));
    // Tried without blocking, because the upload cannot finish before this thread releases the
    // reply; waiting for the lock here would stall both.
    std::unique_lock lock(client->refresh_lock(), std::try_to_lock);
    EXPECT_FALSE(lock.owns_lock());
    EXPECT_FALSE(done);
    // Should the check above fail, the lock is given back so that the upload can still finish and
    // be joined.
    if (lock.owns_lock()) lock.unlock();
    // Must come before join, since the handler is waiting for it and the upload waits for the
    // handler.
    release.set_value();
    upload.join();
    EXPECT_TRUE(done);
    // The temporary lock is released at the end of the statement; it shows that the upload gave
    // the lock back.
    EXPECT_TRUE(std::unique_lock(client->refresh_lock(), std::try_to_lock).owns_lock());
}

// An error reply may be larger than the cap for successful JSON. The body exceeds the fixture's 64
// KiB cap, yet all 500 issues must arrive; under that cap it would shrink to a server_error
// without them.
TEST_F(SessionFixture, AValidationErrorListingEveryFieldKeepsItsIssues) {
    Json issues = Json::array();
    for (int i = 0; i < 500; ++i) {
        issues.push_back({{"path", Json::array({"fields", "medida_obstetrica_" + std::to_string(i)})},
                          {"message", "Preencha este campo antes de emitir o laudo obstétrico completo; ele é exigido pelo modelo."}});
    }
    Json body = {{"error", "validation_failed"}, {"message", "Revise os campos."}, {"issues", issues}};
    // Guards the premise: if shorter texts brought the body under 64 KiB, the test would pass
    // without proving anything about the cap.
    ASSERT_GT(body.dump().size(), 64u * 1024u);
    service.reply("POST", "generate-report", FakeReply::json(422, body));
    auto result = client->request_json(HttpMethod::Post, "generate-report", Json::object());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "validation_failed");
    EXPECT_EQ(result.error().status, 422);
    ASSERT_TRUE(result.error().issues.has_value());
    EXPECT_EQ(result.error().issues->size(), 500u);
}

}  // namespace
}  // namespace sormavine::test
