// Sign-in, session restore and sign-out, called as the page calls them,
// against the loopback fake of the service and an in-memory secret store.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_harness.h"

namespace sormavine::test {
namespace {

using namespace std::chrono_literals;

// The lower-case, hyphenated spelling that commands must send and reply. Some tests give the same
// id in upper case, without hyphens or in braces, and expect this form to come out.
const char* const kChallengeId = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Expected when no usable HTTP answer arrives, as with a stalled or reset connection. It has no
// "status" member, since there is no status to report.
const char* const kNetworkError =
    R"({"code":"network_error","message":"Não foi possível conectar ao Sormavine. Verifique sua rede e tente novamente."})";
// Expected when the service answers 200 but the body does not decode. It carries no "status"
// either, unlike the errors that the service itself reports.
const char* const kIncompatible =
    R"({"code":"invalid_server_response","message":"O servidor devolveu uma resposta incompatível com esta versão do aplicativo."})";
const char* const kStoreUnavailable =
    "O cofre seguro do sistema não está disponível. Configure-o antes de entrar.";

// The session reply of the service, with tokens that a test can look for.
std::string session_text(const std::string& access, const std::string& refresh) {
    // Both tokens are pasted into the JSON as they are, so they must not contain quotes or
    // backslashes. The user leaves out rqe and specialty on purpose: kSessionView expects them as
    // nulls.
    return R"({"access_token":")" + access + R"(","refresh_token":")" + refresh +
           R"(","expires_in_seconds":3600,"needs_onboarding":true,"user":{"id":"u-1","full_name":"Ana Souza","crm":"123456","crm_uf":"SP","role":"physician"}})";
}
// What the page gets for session_text: camelCase names, nulls for the members the service left
// out, and neither token. The comparison is on text, so the order of members counts too.
const char* const kSessionView =
    R"({"user":{"id":"u-1","fullName":"Ana Souza","crm":"123456","crmUf":"SP","rqe":null,"specialty":null,"role":"physician"},"needsOnboarding":true,"expiresInSeconds":3600})";

FakeReply session_reply(const std::string& access, const std::string& refresh) {
    return FakeReply::text(200, session_text(access, refresh), "application/json");
}

// Gives the tests a signed-out client with two sets of limits. Code requests get 500 ms in total,
// while the client's general limits are 2 s to connect, 5 s idle and 6 s in total. The gap lets a
// test tell from the elapsed time which limit was applied.
class SessionCommands : public CommandHarness {
protected:
    // Signed out, nothing stored; client limits well apart from the short
    // limit of the code requests.
    SessionCommands()
        : CommandHarness({.stored_refresh_token = std::nullopt,
                          .access_token = std::nullopt,
                          .client = ApiClientOptions{.limits = HttpLimits{.connect = 2s, .read_idle = 5s, .total = 6s},
                                                     .short_request_limit = 500ms}}) {}

    void TearDown() override {
        // No token, refresh token or code ever reaches the page.
        for (const auto& text : replies) {
            // These are the prefixes and codes used as secrets in the tests below. A new test must
            // build its tokens with one of them ("acc-", "ref-", "stored-"), or a leak of its
            // token would go unnoticed here.
            for (const char* secret : {"acc-", "ref-", "stored-", "secret-code", "ABCD"}) {
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
            }
        }
    }
};

// Wraps the members the way the page passes them, under a single "input" argument.
Json code_input(Json members) { return Json{{"input", std::move(members)}}; }

// ---- code requests ----

TEST_F(SessionCommands, CodeRequestsPostTheInputAndReplyTheChallengeWrittenAnew) {
    // The id comes in upper case without hyphens, the members are in another order and one is
    // unknown. The expected reply has the canonical id, a fixed order and no "extra", so passing
    // the service's text through would fail.
    const std::string challenge =
        R"({"phone_hint":"•••• 4321","resend_after_seconds":60,"challenge_id":"0F8FAD5BD9CB469FA16570867728950E","expires_in_seconds":300,"extra":1})";
    service.reply("POST", "auth/sms/request", FakeReply::text(200, challenge, "application/json"));
    service.reply("POST", "auth/whatsapp/request", FakeReply::text(200, challenge, "application/json"));
    struct Case {
        const char* command;
        const char* path;
        Json input;
        const char* body;
    };
    // The two inputs show what is left out and what is kept. A null fullName and absent members
    // are not sent at all, while an empty crm, the spaces around " Ana " and the lower-case "sp"
    // go out unchanged. Unlike login_crm, these commands do not trim or upper-case.
    const Case cases[] = {
        {"request_sms_code", "auth/sms/request",
         Json{{"purpose", "phone_access"}, {"fullName", nullptr}, {"phoneE164", "+5511987654321"}},
         R"({"purpose":"phone_access","phone_e164":"+5511987654321"})"},
        {"request_whatsapp_code", "auth/whatsapp/request",
         Json{{"purpose", "phone_access"}, {"fullName", " Ana "}, {"crm", ""}, {"crmUf", "sp"}, {"phoneE164", "+55"}},
         R"({"purpose":"phone_access","full_name":" Ana ","crm":"","crm_uf":"sp","phone_e164":"+55"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Clears the log so that the count of one below is about this command alone.
        service.clear_requests();
        auto reply = call(c.command, code_input(c.input));
        ASSERT_TRUE(reply.ok) << reply.json_text;
        EXPECT_EQ(reply.json_text,
                  R"({"challenge_id":"0f8fad5b-d9cb-469f-a165-70867728950e","expires_in_seconds":300,"resend_after_seconds":60,"phone_hint":"•••• 4321"})");
        auto sent = service.requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].path, c.path);
        EXPECT_EQ(sent[0].body, c.body);
        EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
        EXPECT_FALSE(sent[0].header("Authorization"));
    }
}

TEST_F(SessionCommands, CodeRequestFailuresKeepTheServicesWordOrBecomeOurs) {
    // With no body there is no error code to pass on, so the client must supply its own code and
    // message and add the status.
    FakeReply bare_429;
    bare_429.status = 429;
    FakeReply stalled;
    stalled.stall = true;
    struct Case {
        const char* name;
        FakeReply reply;
        std::string expected;
    };
    // An error body from the service wins over our own wording, even for the same 429. Bodies of a
    // 200 that lack a member, have a negative lifetime or are empty all end in the same
    // incompatibility error, and silence ends in the network error.
    const Case cases[] = {
        {"429 without a body", bare_429,
         R"({"code":"too_many_requests","message":"Muitas tentativas. Aguarde um pouco e tente novamente.","status":429})"},
        {"429 with the service's error", FakeReply::error(429, "code_rate_limited", "Aguarde 60 segundos."),
         R"({"code":"code_rate_limited","message":"Aguarde 60 segundos.","status":429})"},
        {"challenge without phone_hint",
         FakeReply::text(200, R"({"challenge_id":"0f8fad5b-d9cb-469f-a165-70867728950e","expires_in_seconds":1,"resend_after_seconds":1})"),
         kIncompatible},
        {"challenge with a negative lifetime",
         FakeReply::text(200, R"({"challenge_id":"0f8fad5b-d9cb-469f-a165-70867728950e","expires_in_seconds":-1,"resend_after_seconds":1,"phone_hint":"x"})"),
         kIncompatible},
        {"empty 2xx body", FakeReply::text(200, ""), kIncompatible},
        {"stalled reply", stalled, kNetworkError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.enqueue("POST", "auth/whatsapp/request", c.reply);
        auto started = std::chrono::steady_clock::now();
        auto reply = call("request_whatsapp_code", code_input({{"purpose", "phone_access"}, {"phoneE164", "+55"}}));
        auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.json_text, c.expected);
        // The whole request is bounded by the short limit, not the client's.
        EXPECT_LT(elapsed, 3s);
    }
}

// Such refusals are a bare JSON string naming the command, not the object with "code" and
// "message" that other failures use.
TEST_F(SessionCommands, AnInputThatDoesNotDecodeIsRefusedWithoutARequest) {
    struct Case {
        const char* command;
        Json args;
    };
    // In order: a missing phone number, a null purpose, an id that is not a UUID, a number where
    // the code must be a string, a missing access code, and no "input" at all.
    const Case cases[] = {
        {"request_sms_code", code_input({{"purpose", "phone_access"}})},
        {"request_whatsapp_code", code_input({{"purpose", nullptr}, {"phoneE164", "+55"}})},
        {"verify_whatsapp_code", code_input({{"challengeId", "not-a-uuid"}, {"code", "secret-code"}})},
        {"verify_whatsapp_code", code_input({{"challengeId", kChallengeId}, {"code", 123456}})},
        {"login_crm", code_input({{"crm", "1234567"}, {"crmUf", "SP"}})},
        {"login_crm", Json{{"other", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        auto reply = call(c.command, c.args);
        EXPECT_FALSE(reply.ok);
        auto refusal = Json::parse(reply.json_text);
        ASSERT_TRUE(refusal.is_string()) << reply.json_text;
        EXPECT_NE(refusal.get<std::string>().find(c.command), std::string::npos);
        // 123456 is the code sent as a number and also the start of the crm 1234567, so this
        // catches a refusal that quotes the value it could not decode.
        EXPECT_EQ(refusal.get<std::string>().find("123456"), std::string::npos);
    }
    // The log is not cleared between the cases, so one look after the loop covers them all.
    EXPECT_TRUE(service.requests().empty());
}

// ---- opening a session ----

TEST_F(SessionCommands, VerifyingACodeKeepsTheNewSessionAndRepliesItsView) {
    // An earlier session is in place to show that both of its tokens are replaced, and that its
    // access token is not sent along with the verification.
    state->api->set_access_token("acc-earlier");
    store->set_token("ref-earlier");
    service.reply("POST", "auth/whatsapp/verify", session_reply("acc-new", "ref-new"));

    // The id is accepted in braces and upper case and sent in canonical form. The code keeps its
    // surrounding spaces, as the body checked below shows.
    auto reply = call("verify_whatsapp_code",
                      code_input({{"challengeId", "{0F8FAD5B-D9CB-469F-A165-70867728950E}"}, {"code", " secret-code "}}));
    ASSERT_TRUE(reply.ok) << reply.json_text;
    EXPECT_EQ(reply.json_text, kSessionView);
    auto sent = service.requests_to("POST", "auth/whatsapp/verify");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"challenge_id":"0f8fad5b-d9cb-469f-a165-70867728950e","code":" secret-code "})");
    EXPECT_FALSE(sent[0].header("Authorization"));
    EXPECT_EQ(store->token(), "ref-new");
    EXPECT_EQ(state->api->access_token(), "acc-new");
}

// The service has already opened the session when saving it fails. The command must then revoke
// the new refresh token, or a session that nobody holds would stay open at the service.
TEST_F(SessionCommands, AStoreThatCannotKeepTheSessionRevokesIt) {
    const auto unavailable = CommandError::make("secure_store_unavailable", kStoreUnavailable);
    FakeReply revocation_fails;
    revocation_fails.reset = true;
    struct Case {
        const char* name;
        // The access token held before the call. It must be the same afterwards, which shows that
        // the new one is not put in place before the store has accepted the refresh token.
        std::optional<std::string> earlier_access;
        FakeReply revocation;
    };
    const Case cases[] = {
        {"revoked, nobody signed in before", std::nullopt, FakeReply::text(204, "")},
        {"revocation fails too, earlier token kept", "acc-earlier", revocation_fails},
    };
    // The failure stays set for both cases, as does the verification reply, so only the revocation
    // and the earlier token differ.
    store->save_error = unavailable;
    service.reply("POST", "auth/whatsapp/verify", session_reply("acc-new", "ref-new"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_requests();
        state->api->set_access_token(c.earlier_access);
        service.reply("POST", "auth/logout", c.revocation);

        auto reply = call("verify_whatsapp_code", code_input({{"challengeId", kChallengeId}, {"code", "secret-code"}}));
        EXPECT_FALSE(reply.ok);
        // The store's error is the reply in both cases. When the revocation fails as well, that
        // second failure is not reported.
        EXPECT_EQ(reply.json_text, unavailable.serialize().dump());
        auto revoked = service.requests_to("POST", "auth/logout");
        ASSERT_EQ(revoked.size(), 1u);
        // The token to revoke is the one just issued, named in the body. No access token goes with
        // the request, not even when an earlier one is held.
        EXPECT_EQ(revoked[0].json(), (Json{{"refresh_token", "ref-new"}}));
        EXPECT_FALSE(revoked[0].header("Authorization"));
        EXPECT_EQ(state->api->access_token(), c.earlier_access);
        // Saving failed, but the entry already in the store is not to be deleted because of it.
        EXPECT_EQ(store->deletes, 0);
    }
}

TEST_F(SessionCommands, AMalformedSessionReplyEstablishesNothing) {
    // A valid user with only an id and a role, so that a body using it is refused for its own
    // defect and not for the optional members missing here.
    const std::string user = R"({"id":"u-1","role":"physician"})";
    auto reply_with = [&](const std::string& members) { return "{" + members + "}"; };
    // Ends with a comma: each case appends the remaining members directly.
    const std::string tokens = R"("access_token":"acc-x","refresh_token":"ref-x",)";
    // Each body breaks one rule and is otherwise well formed. Decoding is strict: 3600.0 is not
    // taken as an integer, a repeated access_token is refused instead of the last one winning, and
    // text after the closing brace spoils the whole reply.
    const std::vector<std::pair<const char*, std::string>> bodies = {
        {"missing member", reply_with(tokens + R"("expires_in_seconds":1,"user":)" + user)},
        {"null where not allowed", reply_with(tokens + R"("expires_in_seconds":1,"needs_onboarding":null,"user":)" + user)},
        {"3600.0 for an integer", reply_with(tokens + R"("expires_in_seconds":3600.0,"needs_onboarding":false,"user":)" + user)},
        {"duplicate member", reply_with(tokens + R"("access_token":"acc-y","expires_in_seconds":1,"needs_onboarding":false,"user":)" + user)},
        {"extra data", reply_with(tokens + R"("expires_in_seconds":1,"needs_onboarding":false,"user":)" + user) + "{}"},
        {"user without role", reply_with(tokens + R"("expires_in_seconds":1,"needs_onboarding":false,"user":{"id":"u"})")},
    };
    const std::vector<std::pair<const char*, Json>> commands = {
        {"verify_whatsapp_code", code_input({{"challengeId", kChallengeId}, {"code", "secret-code"}})},
        {"login_crm", code_input({{"crm", "1234567"}, {"crmUf", "SP"}, {"accessCode", "abcd1234"}})},
    };
    // Runs each body through both commands that open a session, so they must share the same
    // strictness.
    for (const auto& [command, args] : commands) {
        const char* path = std::string(command) == "login_crm" ? "auth/login-crm" : "auth/whatsapp/verify";
        for (const auto& [name, body] : bodies) {
            SCOPED_TRACE(std::string(command) + ": " + name);
            service.enqueue("POST", path, FakeReply::text(200, body, "application/json"));
            auto reply = call(command, args);
            EXPECT_FALSE(reply.ok);
            EXPECT_EQ(reply.json_text, kIncompatible);
        }
    }
    // These are totals over the whole loop. Although the bodies carry a refresh token, a reply
    // that does not decode is neither saved nor revoked.
    EXPECT_EQ(store->saves, 0);
    EXPECT_FALSE(state->api->access_token());
    EXPECT_EQ(service.count("POST", "auth/logout"), 0u);
}

// The three inputs are treated differently. The crm is trimmed only for checking and sent as
// typed, the state is sent trimmed and in upper case, and the access code loses its hyphens but
// keeps its letter case, spaces and accents.
TEST_F(SessionCommands, LoginCrmChecksTheInputAndSendsTheNormalisedBody) {
    service.reply("POST", "auth/login-crm", session_reply("acc-crm", "ref-crm"));
    struct Case {
        const char* name;
        // Needs one to seven ASCII digits once white space, including NEL and no-break space, is
        // trimmed. In the cases the literal is split before "42" because a hex escape takes in the
        // hex digits that follow it: "\x8542" would be a single escape.
        const char* crm;
        // The cases fit a length of two UTF-8 bytes, not two characters. "é" is one character but
        // two bytes and passes, as does "ß", which becomes "SS"; "S" is one byte and is refused.
        // White space is trimmed at the ends only, so a NEL between S and P makes it too long.
        const char* crm_uf;
        // Must hold eight ASCII letters or digits; other characters are not counted. "ABCD 1234 é"
        // has eight and passes with its space and accent, while "ABCé-123é" has only six and is
        // refused.
        const char* access_code;
        const char* body;  // nullptr: refused, nothing sent
    };
    const Case cases[] = {
        {"seven digits between spaces, hyphenated code", " 1234567 ", "sp", "ABCD-1234",
         R"({"access_code":"ABCD1234","crm":" 1234567 ","crm_uf":"SP"})"},
        {"code without hyphen, NEL and no-break space trimmed", "\xC2\x85" "42\xC2\xA0", "\xC2\x85rj\xE3\x80\x80",
         "ab12cd34", "{\"access_code\":\"ab12cd34\",\"crm\":\"\xC2\x85" "42\xC2\xA0\",\"crm_uf\":\"RJ\"}"},
        {"code with a space and accents kept", "1", "mg", "ABCD 1234 é", R"({"access_code":"ABCD 1234 é","crm":"1","crm_uf":"MG"})"},
        {"two digits as the state", "7654321", "12", "A-B-C-D-1-2-3-4", R"({"access_code":"ABCD1234","crm":"7654321","crm_uf":"12"})"},
        {"one accented letter", "1", "é", "abcd1234", R"({"access_code":"abcd1234","crm":"1","crm_uf":"É"})"},
        {"sharp s grows to two letters", "1", "ß", "abcd1234", R"({"access_code":"abcd1234","crm":"1","crm_uf":"SS"})"},
        {"eight digits", "12345678", "SP", "abcd1234", nullptr},
        {"empty crm", "", "SP", "abcd1234", nullptr},
        {"only white space", " \xC2\x85 ", "SP", "abcd1234", nullptr},
        {"a letter in the crm", "12a4", "SP", "abcd1234", nullptr},
        {"full-width digit", "\xEF\xBC\x91", "SP", "abcd1234", nullptr},
        {"one-letter state", "1", "S", "abcd1234", nullptr},
        {"three-letter state", "1", "SPX", "abcd1234", nullptr},
        {"NEL counted inside the state", "1", "S\xC2\x85P", "abcd1234", nullptr},
        {"seven letters and digits", "1", "SP", "ABC-1234", nullptr},
        {"nine letters and digits", "1", "SP", "ABCDE1234", nullptr},
        {"accented letters do not count", "1", "SP", "ABCé-123é", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_requests();
        auto reply = call("login_crm", code_input({{"crm", c.crm}, {"crmUf", c.crm_uf}, {"accessCode", c.access_code}}));
        // Refused input decoded well but failed the checks, so the reply is an error object with
        // one message for whichever field was wrong. No request may have gone out.
        if (!c.body) {
            EXPECT_FALSE(reply.ok);
            EXPECT_EQ(reply.json_text, R"({"code":"bad_request","message":"Informe CRM, UF e código de acesso completos."})");
            EXPECT_TRUE(service.requests().empty());
            continue;
        }
        ASSERT_TRUE(reply.ok) << reply.json_text;
        EXPECT_EQ(reply.json_text, kSessionView);
        auto sent = service.requests_to("POST", "auth/login-crm");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].body, c.body);
        EXPECT_FALSE(sent[0].header("Authorization"));
    }
    // Accepted cases all receive the same tokens and refused ones change nothing, so one check at
    // the end is enough.
    EXPECT_EQ(store->token(), "ref-crm");
    EXPECT_EQ(state->api->access_token(), "acc-crm");
}

TEST_F(SessionCommands, LoginCrmKeepsTheClientLimitsOnly) {
    FakeReply slow = session_reply("acc-slow", "ref-slow");
    // The 900 ms delay is also well inside the client's 5 s idle limit, so success shows that
    // login_crm is not cut off at 500 ms.
    slow.delay = 900ms;  // past the short limit of the code requests
    service.reply("POST", "auth/login-crm", slow);
    auto reply = call("login_crm", code_input({{"crm", "1"}, {"crmUf", "SP"}, {"accessCode", "abcd1234"}}));
    EXPECT_TRUE(reply.ok) << reply.json_text;

    FakeReply refused = FakeReply::error(401, "invalid_access_code", "Código de acesso inválido.");
    service.reply("POST", "auth/login-crm", refused);
    reply = call("login_crm", code_input({{"crm", "1"}, {"crmUf", "SP"}, {"accessCode", "abcd1234"}}));
    EXPECT_EQ(reply.json_text, R"({"code":"invalid_access_code","message":"Código de acesso inválido.","status":401})");
    // The refused second login leaves the session of the first one in the store.
    EXPECT_EQ(store->token(), "ref-slow");
}

// ---- restoring the session ----

// A store whose availability check never answers.
class LostStore final : public SecureStore {
public:
    Result<std::optional<std::string>> load_refresh_token() override { return std::optional<std::string>(); }
    Result<void> save_refresh_token(const std::string&) override { return {}; }
    Result<void> delete_refresh_token() override { return {}; }
    // Throwing stands for a check that ended without a result. The command must turn it into a
    // rejection with an error object, where a plain false gives a successful reply with a status.
    bool is_available() override { throw std::runtime_error("worker lost"); }
};

TEST_F(SessionCommands, BootstrapReportsAnUnusableStoreAsAReply) {
    store->available = false;
    // Asks twice to show that the answer is the same on a repeated call.
    for (int i = 0; i < 2; ++i) {
        auto reply = call("bootstrap_session");
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.json_text,
                  R"({"status":"secureStoreUnavailable","message":"O cofre seguro do sistema não está disponível. No Linux, inicie uma sessão com Secret Service antes de entrar."})");
    }
    // Availability is checked before the token is read, so an unusable store is never asked to
    // load.
    EXPECT_EQ(store->loads, 0);
    EXPECT_TRUE(service.requests().empty());

    auto lost = ApiClient::create(service.base_url(), std::make_shared<LostStore>());
    ASSERT_TRUE(lost.has_value());
    // From here on the commands use LostStore; the harness's own store is no longer behind the
    // client.
    state->api = std::move(*lost);
    auto reply = call("bootstrap_session");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json_text,
              R"({"code":"secure_store_unavailable","message":"O cofre seguro do sistema não respondeu. Tente novamente."})");
}

TEST_F(SessionCommands, BootstrapWithNothingStoredNeitherLocksNorAsks) {
    // The test itself holds the lock that refreshing needs. If bootstrap_session took it before
    // finding that nothing is stored, the call on the other thread would block and the 3 s wait
    // would run out.
    std::unique_lock held(state->api->refresh_lock());
    auto pending = std::async(std::launch::async, [&] { return call("bootstrap_session"); });
    ASSERT_EQ(pending.wait_for(3s), std::future_status::ready);
    auto reply = pending.get();
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json_text, R"({"status":"loggedOut"})");
    EXPECT_TRUE(service.requests().empty());
}

// The refresh token is exchanged, not reused: stored-1 goes out in the body and ref-2 takes its
// place in the store, along with the new access token in the client.
TEST_F(SessionCommands, BootstrapExchangesTheStoredToken) {
    store->set_token("stored-1");
    service.reply("POST", "auth/refresh", session_reply("acc-2", "ref-2"));
    auto reply = call("bootstrap_session");
    ASSERT_TRUE(reply.ok) << reply.json_text;
    EXPECT_EQ(reply.json_text, std::string(R"({"status":"authenticated","session":)") + kSessionView + "}");
    auto sent = service.requests_to("POST", "auth/refresh");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json(), (Json{{"refresh_token", "stored-1"}}));
    EXPECT_EQ(store->token(), "ref-2");
    EXPECT_EQ(state->api->access_token(), "acc-2");
}

// As the program starts it asks what the page asks first: the first call of
// each command takes that reply, and later calls (the error screen's retry, a
// later load) are answered anew.
TEST_F(SessionCommands, TheStartUpQuestionsAskedAheadServeTheirFirstCallsOnly) {
    store->set_token("stored-1");
    service.reply("POST", "auth/refresh", session_reply("acc-2", "ref-2"));
    service.reply("GET", "me", FakeReply::text(200, R"({"user":{"id":"u-1"}})", "application/json"));
    answer_start_up_ahead(*state);
    auto first = call("bootstrap_session");
    ASSERT_TRUE(first.ok) << first.json_text;
    EXPECT_EQ(first.json_text, std::string(R"({"status":"authenticated","session":)") + kSessionView + "}");
    // The first load's two questions go out without being called.
    for (auto waited = 0ms; service.count("GET", "report-schema") + service.count("GET", "me") < 2; waited += 10ms) {
        ASSERT_LT(waited, 20s) << "the first load was not asked ahead";
        std::this_thread::sleep_for(10ms);
    }
    // Takes the reply asked ahead. The counts below stay at one, which shows that neither this
    // call nor the next sent a request of its own.
    EXPECT_EQ(call("get_me").json_text, R"({"user":{"id":"u-1"}})");
    call("get_report_schema");
    EXPECT_EQ(service.count("POST", "auth/refresh"), 1u);
    EXPECT_EQ(service.count("GET", "me"), 1u);
    EXPECT_EQ(service.count("GET", "report-schema"), 1u);

    // The early replies are used up, so the same two calls now reach the service and each count
    // rises to two.
    call("get_me");
    call("get_report_schema");
    EXPECT_EQ(service.count("GET", "me"), 2u);
    EXPECT_EQ(service.count("GET", "report-schema"), 2u);
    // The refresh answer is changed to a refusal so that a repeated early reply could not pass for
    // a new one.
    service.reply("POST", "auth/refresh", FakeReply::error(401, "unauthorized", "Sessão encerrada."));
    EXPECT_EQ(call("bootstrap_session").json_text, R"({"status":"loggedOut"})");
    auto sent = service.requests_to("POST", "auth/refresh");
    ASSERT_EQ(sent.size(), 2u);
    // The second exchange sends ref-2, the token stored by the first one, and not stored-1.
    EXPECT_EQ(sent[1].json(), (Json{{"refresh_token", "ref-2"}}));
}

TEST_F(SessionCommands, WithNoSessionStoredOnlyTheStartUpAnswerIsAskedAhead) {
    answer_start_up_ahead(*state);
    EXPECT_EQ(call("bootstrap_session").json_text, R"({"status":"loggedOut"})");
    // The profile and the schema would have been started before that reply.
    EXPECT_FALSE(state->early_replies.take("get_me"));
    EXPECT_FALSE(state->early_replies.take("get_report_schema"));
    EXPECT_TRUE(service.requests().empty());
}

// What the page's start-up left untaken is dropped by the next
// bootstrap_session, with which every fresh start begins (a page reloaded
// after its web process died, the error screen's retry): that page's load asks
// the service, and nothing asked ahead reaches a call much later.
TEST_F(SessionCommands, ASecondBootstrapDropsTheRepliesNotTakenYet) {
    store->set_token("stored-1");
    service.reply("POST", "auth/refresh", session_reply("acc-2", "ref-2"));
    service.reply("GET", "me", FakeReply::text(200, R"({"user":{"id":"u-2"}})", "application/json"));
    struct Case {
        const char* name;
        bool second_bootstrap;  // between the start-up answer and the first load
        const char* profile;
        // Requests for the profile during the case: none if the planted reply is taken, one if it
        // was dropped and get_me had to ask.
        std::size_t profiles_asked;
    };
    const Case cases[] = {
        {"the start-up's own first load takes it", false, R"("asked ahead")", 0},
        {"a reloaded page's load asks anew", true, R"({"user":{"id":"u-2"}})", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_requests();
        // A new state is needed for each case: dropping is lasting, and after it nothing more can
        // be started ahead on the same state.
        state = std::make_unique<AppState>();  // as the program starts
        reconnect(short_client_options());
        state->early_replies.start("bootstrap_session", [] { return CommandReply{true, R"({"status":"authenticated"})"}; });
        state->early_replies.start("get_me", [] { return CommandReply{true, R"("asked ahead")"}; });
        EXPECT_EQ(call("bootstrap_session").json_text, R"({"status":"authenticated"})");
        if (c.second_bootstrap) {
            // The planted start-up answer was used by the call before, so this one really
            // exchanges stored-1. The first case never refreshes, which is why that token is still
            // in the store.
            EXPECT_EQ(call("bootstrap_session").json_text,
                      std::string(R"({"status":"authenticated","session":)") + kSessionView + "}");
        }
        EXPECT_EQ(call("get_me").json_text, c.profile);
        EXPECT_EQ(service.count("GET", "me"), c.profiles_asked);
    }
}

// A second bootstrap_session may come while the start-up's is still on its
// way: what that one would start afterwards is not started at all.
TEST_F(SessionCommands, NothingIsAskedAheadOnceTheRepliesWereDropped) {
    // Counts runs of the work. It is atomic because the work may run on another thread.
    std::atomic<int> worked{0};
    state->early_replies.drop_untaken();
    state->early_replies.start("get_me", [&worked] {
        ++worked;
        return CommandReply{true, R"("asked ahead")"};
    });
    // After the drop, start is ignored altogether: there is no reply to take, and the work was not
    // run with its result thrown away.
    EXPECT_FALSE(state->early_replies.take("get_me"));
    EXPECT_EQ(worked.load(), 0);
}

// The profile and the schema asked ahead for the session stored at start
// belong to that physician: once the session changes (a sign-out, an account
// deletion, a sign-in), whatever was not taken is never answered, and the next
// physician's first load asks the service.
TEST_F(SessionCommands, RepliesAskedAheadForOneSessionNeverReachTheNext) {
    const Json signed_in = code_input({{"challengeId", kChallengeId}, {"code", "secret-code"}});
    const Json by_crm = code_input({{"crm", "1"}, {"crmUf", "SP"}, {"accessCode", "abcd1234"}});
    struct Step {
        const char* command;
        Json args;
    };
    struct Case {
        const char* name;
        // The three cases cover both ways out and both ways in. The last one signs in without
        // signing out first, so a new session alone must be enough to drop the replies.
        std::vector<Step> steps;  // after the start-up answer was taken
    };
    const Case cases[] = {
        {"signed out, then in by code", {{"logout", Json::object()}, {"verify_whatsapp_code", signed_in}}},
        {"account deleted, then signed in by CRM", {{"delete_account", Json::object()}, {"login_crm", by_crm}}},
        {"signed in by code over the stored session", {{"verify_whatsapp_code", signed_in}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_requests();
        store->set_token("stored-1");
        service.reply("POST", "auth/refresh", session_reply("acc-a", "ref-a"));
        service.reply("GET", "me", FakeReply::text(200, R"({"user":{"id":"physician-a"}})", "application/json"));
        service.reply("GET", "report-schema", FakeReply::text(503, "{}", "application/json"));
        state = std::make_unique<AppState>();  // as the program starts
        reconnect(short_client_options());
        answer_start_up_ahead(*state);
        ASSERT_TRUE(call("bootstrap_session").ok);
        // The first physician's profile and schema were worked out ahead.
        for (auto waited = 0ms; service.count("GET", "report-schema") + service.count("GET", "me") < 2;
             waited += 10ms) {
            ASSERT_LT(waited, 20s) << "the first load was not asked ahead";
            std::this_thread::sleep_for(10ms);
        }

        // Replies for the steps of all three cases are set up together; each case uses only those
        // it needs.
        service.reply("POST", "auth/logout", FakeReply::text(204, ""));
        service.reply("DELETE", "me/account", FakeReply::text(204, ""));
        service.reply("POST", "auth/whatsapp/verify", session_reply("acc-b", "ref-b"));
        service.reply("POST", "auth/login-crm", session_reply("acc-b", "ref-b"));
        service.reply("GET", "me", FakeReply::text(200, R"({"user":{"id":"physician-b"}})", "application/json"));
        for (const auto& step : c.steps) EXPECT_TRUE(call(step.command, step.args).ok) << step.command;

        EXPECT_EQ(call("get_me").json_text, R"({"user":{"id":"physician-b"}})");
        // One request was asked ahead for A and one is made by this call for B. A count of one
        // would mean that the early reply had been used.
        EXPECT_EQ(service.count("GET", "me"), 2u);
        call("get_report_schema");
        EXPECT_EQ(service.count("GET", "report-schema"), 2u);
    }
}

// Only a refusal of the token itself ends the session. Losing the network or a fault at the
// service must not sign the physician out.
TEST_F(SessionCommands, BootstrapForgetsATokenTheServiceRefusesAndKeepsItOtherwise) {
    FakeReply bare_401;
    bare_401.status = 401;
    FakeReply reset;
    reset.reset = true;
    struct Case {
        const char* name;
        FakeReply refresh;
        const char* reply;  // a reply, or the rejection's text
        bool ok;
        bool entry_stays;
    };
    // A refusal is recognised by status 401 or by the code "unauthorized" under another status,
    // here 400, and gives a successful loggedOut reply. The other failures are rejections that
    // leave both the stored and the access token alone, including a 200 whose session does not
    // decode.
    const Case cases[] = {
        {"401", bare_401, R"({"status":"loggedOut"})", true, false},
        {"400 unauthorized", FakeReply::error(400, "unauthorized", "Sessão encerrada."), R"({"status":"loggedOut"})",
         true, false},
        {"no network", reset, kNetworkError, false, true},
        {"server error", FakeReply::error(503, "maintenance", "Em manutenção."),
         R"({"code":"maintenance","message":"Em manutenção.","status":503})", false, true},
        {"malformed session", FakeReply::text(200, R"({"access_token":"acc-m"})"), kIncompatible, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_requests();
        // Both tokens are set again for each case, since a refusal in the case before has removed
        // them.
        store->set_token("stored-old");
        state->api->set_access_token("acc-old");
        service.reply("POST", "auth/refresh", c.refresh);
        auto reply = call("bootstrap_session");
        EXPECT_EQ(reply.ok, c.ok);
        EXPECT_EQ(reply.json_text, c.reply);
        // One request per call: a failed exchange is not repeated within the command.
        EXPECT_EQ(service.count("POST", "auth/refresh"), 1u);
        if (c.entry_stays) {
            EXPECT_EQ(store->token(), "stored-old");
            EXPECT_EQ(state->api->access_token(), "acc-old");
            continue;
        }
        EXPECT_FALSE(store->token());
        EXPECT_FALSE(state->api->access_token());
        // Nothing is stored any more: no request the second time.
        reply = call("bootstrap_session");
        EXPECT_EQ(reply.json_text, R"({"status":"loggedOut"})");
        EXPECT_EQ(service.count("POST", "auth/refresh"), 1u);
    }
}

// Covers the store failing at two points: on reading, before anything is sent, and on deleting,
// after the service has refused the token.
TEST_F(SessionCommands, BootstrapRejectsWithTheStoresOwnFailures) {
    const auto unreadable =
        CommandError::make("secure_store_unavailable", "Não foi possível ler a sessão no cofre seguro do sistema.");
    store->load_error = unreadable;
    auto reply = call("bootstrap_session");
    EXPECT_EQ(reply.json_text, unreadable.serialize().dump());
    EXPECT_TRUE(service.requests().empty());

    const auto undeletable =
        CommandError::make("secure_store_unavailable", "Não foi possível remover a sessão do cofre seguro do sistema.");
    store->load_error.reset();
    store->delete_error = undeletable;
    store->set_token("stored-old");
    service.reply("POST", "auth/refresh", FakeReply::error(401, "unauthorized", "Sessão encerrada."));
    reply = call("bootstrap_session");
    EXPECT_FALSE(reply.ok);
    // The refusal alone would give loggedOut, but the token could not be removed, so the store's
    // error is replied instead. The access token is cleared all the same.
    EXPECT_EQ(reply.json_text, undeletable.serialize().dump());
    EXPECT_FALSE(state->api->access_token());
}

// Each refresh token is replaced when used, so two exchanges at once could both send the same one.
// The second call has to wait for the first and use its result.
TEST_F(SessionCommands, TwoBootstrapsAtOnceRefreshOneAfterTheOther) {
    store->set_token("stored-0");
    std::atomic<int> issued{0};
    // Numbers the sessions in the order of the requests: the first gets acc-1 and ref-1, the
    // second acc-2 and ref-2. The 200 ms delay keeps the first exchange open while the second call
    // starts.
    service.route("POST", "auth/refresh", [&](const RecordedRequest&) {
        int n = ++issued;
        FakeReply reply = session_reply("acc-" + std::to_string(n), "ref-" + std::to_string(n));
        reply.delay = 200ms;
        return reply;
    });
    auto first = std::async(std::launch::async, [&] { return call("bootstrap_session"); });
    // The second call starts only once the first request has reached the service, which fixes the
    // order of the two.
    ASSERT_TRUE(service.wait_for("POST", "auth/refresh", 1, 3s));
    auto second = std::async(std::launch::async, [&] { return call("bootstrap_session"); });
    ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
    auto first_reply = first.get();
    auto second_reply = second.get();
    EXPECT_TRUE(first_reply.ok) << first_reply.json_text;
    EXPECT_TRUE(second_reply.ok) << second_reply.json_text;

    auto sent = service.requests_to("POST", "auth/refresh");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].json(), (Json{{"refresh_token", "stored-0"}}));
    // The token must be read after the wait. One read before it would still be stored-0, while the
    // first call has put ref-1 in the store by then.
    EXPECT_EQ(sent[1].json(), (Json{{"refresh_token", "ref-1"}}));
    EXPECT_EQ(store->token(), "ref-2");
    EXPECT_EQ(state->api->access_token(), "acc-2");
}

// ---- signing out ----

TEST_F(SessionCommands, LogoutCancelsDictationRevokesAndClears) {
    auto control = std::make_shared<ControlWatch>();
    // Registers a running dictation with a control that the test keeps, so that it can see the
    // cancel arrive.
    ASSERT_EQ(state->dictation.claim({Uuid::new_v4(), control}), ClaimResult::Claimed);
    store->set_token("stored-live");
    state->api->set_access_token("acc-live");
    service.reply("POST", "auth/logout", FakeReply::text(204, ""));

    auto reply = call("logout");
    ASSERT_TRUE(reply.ok) << reply.json_text;
    // A logout has no value to return, and the reply is the JSON text null.
    EXPECT_EQ(reply.json_text, "null");
    EXPECT_EQ(control->current(), DictationControl::Cancel);
    auto sent = service.requests_to("POST", "auth/logout");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json(), (Json{{"refresh_token", "stored-live"}}));
    // The refresh token in the body is what gets revoked; the access token is held at this point
    // but not sent.
    EXPECT_FALSE(sent[0].header("Authorization"));
    EXPECT_FALSE(store->token());
    EXPECT_FALSE(state->api->access_token());
}

TEST_F(SessionCommands, LogoutClearsFirstAndReportsTheRevocationAfter) {
    FakeReply reset;
    reset.reset = true;
    // At bootstrap a 401 counts as loggedOut, but here the same answer is passed on as a
    // rejection, since the revocation did not go through.
    FakeReply bare_401;
    bare_401.status = 401;
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        FakeReply revocation;
        const char* reply;
        bool ok;
    };
    // The first case sets up a 500 that must never be used: without a stored token there is
    // nothing to revoke, so the logout succeeds with no request.
    const Case cases[] = {
        {"nothing stored: no request", std::nullopt, FakeReply::text(500, ""), "null", true},
        {"service unreachable", "stored-a", reset, kNetworkError, false},
        {"token unknown to the service", "stored-b", bare_401,
         R"({"code":"unauthorized","message":"Entre novamente para continuar.","status":401})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_requests();
        store->set_token(c.stored);
        state->api->set_access_token("acc-live");
        service.reply("POST", "auth/logout", c.revocation);
        auto reply = call("logout");
        EXPECT_EQ(reply.ok, c.ok);
        EXPECT_EQ(reply.json_text, c.reply);
        EXPECT_EQ(service.count("POST", "auth/logout"), c.stored ? 1u : 0u);
        // Both tokens are gone in each case, also when the reply is an error, so the device is
        // signed out whatever the service says.
        EXPECT_FALSE(store->token());
        EXPECT_FALSE(state->api->access_token());
    }
}

// The two halves differ in what is left. If the token cannot be read, the logout stops before it
// clears or sends anything; if it cannot be deleted, the access token is dropped nevertheless.
TEST_F(SessionCommands, LogoutStopsAtTheStoresFailures) {
    const auto unreadable =
        CommandError::make("secure_store_unavailable", "Não foi possível ler a sessão no cofre seguro do sistema.");
    store->set_token("stored-live");
    state->api->set_access_token("acc-live");
    store->load_error = unreadable;
    auto reply = call("logout");
    EXPECT_EQ(reply.json_text, unreadable.serialize().dump());
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(store->token(), "stored-live");
    EXPECT_EQ(state->api->access_token(), "acc-live");

    // The clearing's failure wins over the revocation's.
    const auto undeletable =
        CommandError::make("secure_store_unavailable", "Não foi possível remover a sessão do cofre seguro do sistema.");
    // Reading works again, so the logout now gets as far as deleting. The revocation is made to
    // fail as well, with a different error, to show which of the two is replied.
    store->load_error.reset();
    store->delete_error = undeletable;
    service.reply("POST", "auth/logout", FakeReply::error(500, "boom", "Falhou."));
    reply = call("logout");
    EXPECT_EQ(reply.json_text, undeletable.serialize().dump());
    EXPECT_FALSE(state->api->access_token());
}

}  // namespace
}  // namespace sormavine::test
