// The HTTP client against the loopback fake: what every request carries,
// body caps, broken and silent servers, time limits and redirects.
#include <gtest/gtest.h>

#include <chrono>

#include "api/api_client.h"
#include "api/http_client.h"
#include "fake_service/fake_service.h"
#include "fake_service/memory_store.h"
#include "util/identity.h"

namespace sormavine {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeService;
using Clock = std::chrono::steady_clock;

// Small enough to keep the failure cases quick: even the 4 s total stays under the 5 s that the
// bad-server test allows for a send.
HttpLimits short_limits() { return HttpLimits{.connect = 2s, .read_idle = 1s, .total = 4s}; }

std::shared_ptr<HttpClient> make_client(bool allow_http_redirects = true, HttpLimits limits = short_limits()) {
    auto client = HttpClient::create(
        HttpSettings{.user_agent = kUserAgent, .limits = limits, .allow_http_redirects = allow_http_redirects});
    EXPECT_TRUE(client.has_value());
    return *client;
}

// The path takes no leading slash because base_url() already ends in one. Its path is /v1/, which
// is why a redirect to "/v1/new" further down reaches the route registered as "new". The method is
// left at its default, which the GET routes rely on.
HttpRequest get(const FakeService& service, const std::string& path) {
    HttpRequest request;
    request.url = service.base_url() + path;
    return request;
}

TEST(HttpClient, RealDefaultsAreTheProductsLimits) {
    ApiClientOptions options;
    // The expected limits are spelled out as literals here and again on the created client, so the
    // test catches both a changed default and a default that does not reach the HTTP settings.
    EXPECT_EQ(options.limits.connect, 60s);
    EXPECT_EQ(options.limits.read_idle, 60s);
    EXPECT_EQ(options.limits.total, 180s);
    EXPECT_EQ(options.short_request_limit, 20s);
    EXPECT_EQ(options.schema_timeout, 10s);
    auto client = ApiClient::create("https://api.example.com/v1/", std::make_shared<test::MemoryStore>());
    ASSERT_TRUE(client.has_value());
    EXPECT_EQ((*client)->schema_timeout(), 10s);
    const auto& settings = (*client)->http().settings();
    EXPECT_EQ(settings.user_agent, "SormavineDesktop/0.1.0");
    EXPECT_EQ(settings.limits.connect, 60s);
    EXPECT_EQ(settings.limits.read_idle, 60s);
    EXPECT_EQ(settings.limits.total, 180s);
    // The base address is https, so redirects to plain http have to be off.
    EXPECT_FALSE(settings.allow_http_redirects);
}

TEST(HttpClient, SendsMethodBodyUserAgentAndReturnsStatusHeadersBody) {
    FakeService service;
    FakeReply reply = FakeReply::json(201, {{"ok", true}});
    // Sent in mixed case and read back in lower case below, which shows that the lookup ignores
    // case.
    reply.headers.emplace_back("X-Sormavine-Report-Id", "r1");
    service.reply("PUT", "me/clinics/1", reply);
    auto client = make_client();
    HttpRequest request = get(service, "me/clinics/1");
    request.method = HttpMethod::Put;
    request.body = R"({"name":"Clínica"})";
    request.content_type = "application/json";
    request.headers.push_back({"Authorization", "Bearer t"});
    auto response = client->send(request);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status(), 201);
    EXPECT_EQ(response->header("x-sormavine-report-id"), "r1");
    // send() hands back the status and headers; the body is read in this separate step, under a
    // cap of its own.
    EXPECT_EQ(response->read_body(kJsonBodyCap).value(), R"({"ok":true})");

    // The second half looks at the request from the server's side. Exactly one entry also shows
    // that the PUT was not repeated.
    auto seen = service.requests_to("PUT", "me/clinics/1");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("User-Agent"), "SormavineDesktop/0.1.0");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].bearer(), "t");
    EXPECT_EQ(seen[0].body, R"({"name":"Clínica"})");
}

// What a request ends with when the server misbehaves.
enum class Outcome { NetworkError, Body, TooLarge, BrokenBody };

// The cap is used twice, on the request and again in read_body(). The outcome tells at which of
// the two stages the failure must appear.
struct BadServerCase {
    const char* name;
    FakeReply reply;
    std::size_t body_cap;
    Outcome outcome;
};

TEST(HttpClient, BadServersEndInAnErrorWithinTheLimits) {
    // The value alone is 200 characters long, so a reply ended after 20 bytes can never be
    // complete.
    FakeReply cut = FakeReply::json(200, {{"long", std::string(200, 'x')}});
    cut.cut_after = 20;
    // Copied after cut_after is set, so it breaks at the same place but then stalls. Both variants
    // must end as BrokenBody.
    FakeReply cut_stall = cut;
    cut_stall.stall_after_cut = true;
    FakeReply stall;
    stall.stall = true;
    FakeReply reset;
    reset.reset = true;
    FakeReply slow = FakeReply::json(200, {});
    // 3.5 s would still fit in the 4 s total of short_limits(), so this case needs the tighter 1 s
    // total chosen in the loop.
    slow.delay = 3500ms;
    // One byte over the error cap. Its case reads with kJsonBodyCap and still expects TooLarge,
    // because the 500 status brings in the cap for error bodies.
    FakeReply big_error = FakeReply::text(500, std::string(kErrorBodyCap + 1, 'e'));
    FakeReply exact = FakeReply::text(200, std::string(1000, 'a'));

    // The first two rows fix the boundary: with a cap of 1000, a body of 1000 bytes is accepted
    // and one of 1001 is refused, so the cap is inclusive.
    const BadServerCase cases[] = {
        {"2xx over the cap", FakeReply::text(200, std::string(1001, 'a')), 1000, Outcome::TooLarge},
        {"2xx at the cap", exact, 1000, Outcome::Body},
        {"error body over the error cap", big_error, kJsonBodyCap, Outcome::TooLarge},
        {"body cut mid-way", cut, kJsonBodyCap, Outcome::BrokenBody},
        {"body stalls mid-way", cut_stall, kJsonBodyCap, Outcome::BrokenBody},
        {"never answers", stall, kJsonBodyCap, Outcome::NetworkError},
        {"connection reset", reset, kJsonBodyCap, Outcome::NetworkError},
        {"slower than the whole-request limit", slow, kJsonBodyCap, Outcome::NetworkError},
    };
    // The idle limit (1 s) cannot fire for "slow": the fake sends nothing
    // meanwhile, so give it a long idle limit and let the total limit act.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service for each case lets them all use the path "x" without one reply or stalled
        // connection affecting the next.
        FakeService service;
        service.reply("GET", "x", c.reply);
        // Only the slow reply sets a delay, so the delay itself picks out the case that needs
        // other limits.
        bool slow_case = c.reply.delay > 0ms;
        auto client = make_client(true, slow_case ? HttpLimits{.connect = 2s, .read_idle = 10s, .total = 1s}
                                                  : short_limits());
        HttpRequest request = get(service, "x");
        request.body_cap = c.body_cap;
        auto start = Clock::now();
        auto response = client->send(request);
        // The clock covers send() alone; read_body() runs after this check.
        EXPECT_LT(Clock::now() - start, 5s);
        if (c.outcome == Outcome::NetworkError) {
            // These failures come from send() itself. The error carries no status because no
            // usable response arrived.
            ASSERT_FALSE(response.has_value());
            EXPECT_EQ(response.error().code, "network_error");
            EXPECT_FALSE(response.error().status);
            continue;
        }
        // For the remaining outcomes the response head did arrive, so send() succeeds even for a
        // cut or oversized body, and only read_body() reports the failure.
        ASSERT_TRUE(response.has_value());
        auto body = response->read_body(c.body_cap);
        switch (c.outcome) {
            case Outcome::Body: EXPECT_TRUE(body.has_value()); break;
            case Outcome::TooLarge: EXPECT_EQ(body.error(), BodyFailure::TooLarge); break;
            case Outcome::BrokenBody: EXPECT_EQ(body.error(), BodyFailure::Transport); break;
            // NetworkError never gets here, as the branch above continues with the next case.
            default: break;
        }
    }
}

TEST(HttpClient, NoServerListeningIsANetworkError) {
    std::string url;
    {
        // The inner scope destroys the service before the request is made, while the copied
        // address lives on and now points at a port nobody serves.
        FakeService gone;
        url = gone.base_url() + "me";
    }
    HttpRequest request;
    request.url = url;
    auto response = make_client()->send(request);
    ASSERT_FALSE(response.has_value());
    // Compares the whole error, so the text shown to the user is fixed along with the code.
    EXPECT_EQ(response.error(), CommandError::make("network_error",
                                                   "Não foi possível conectar ao Sormavine. Verifique sua rede e tente novamente."));
}

// The location may be a path on the same origin, such as "/v1/new", or a full address on another
// one.
FakeReply redirect(unsigned status, std::string location) {
    FakeReply reply;
    reply.status = status;
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

TEST(HttpClient, RedirectsStayOnTheOriginForSecretsAndOnHttpsUnlessTheBaseIsLoopback) {
    FakeService service;
    FakeService other;
    // The status codes matter: 307 and 308 keep the method and body, while a 302 turns a POST into
    // a GET. "new" is therefore registered for both methods with different replies, so the body
    // that comes back tells which one was used.
    service.reply("POST", "old", redirect(307, "/v1/new"));
    service.reply("POST", "moved", redirect(302, "/v1/new"));
    service.reply("POST", "away", redirect(308, other.base_url() + "new"));
    service.reply("POST", "new", FakeReply::json(200, {{"here", true}}));
    service.reply("GET", "new", FakeReply::json(200, {{"here", "get"}}));
    other.reply("POST", "new", FakeReply::json(200, {{"there", true}}));

    // Requests differ only in client, path and the secret flag, so a different result can be put
    // down to one of these.
    auto post = [&](std::shared_ptr<HttpClient> client, const char* path, bool secret) {
        HttpRequest request = get(service, path);
        request.method = HttpMethod::Post;
        request.body = R"({"refresh_token":"r"})";
        request.content_type = "application/json";
        request.body_carries_secret = secret;
        return client->send(request);
    };
    auto loopback = make_client(true);

    auto same = post(loopback, "old", true);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->read_body(kJsonBodyCap).value(), R"({"here":true})");
    // The secret may be sent again here because the redirect stays on the same origin.
    EXPECT_EQ(service.requests_to("POST", "new").at(0).body, R"({"refresh_token":"r"})");

    auto to_get = post(loopback, "moved", true);
    ASSERT_TRUE(to_get.has_value());
    EXPECT_EQ(to_get->read_body(kJsonBodyCap).value(), R"({"here":"get"})");
    // Becoming a GET also drops the body, so the token is not sent a second time.
    EXPECT_TRUE(service.requests_to("GET", "new").at(0).body.empty());

    auto cross = post(loopback, "away", true);
    ASSERT_FALSE(cross.has_value());
    EXPECT_EQ(cross.error().code, "network_error");
    // The error alone would not show that the token stayed home; the count of 0 on the other
    // service does.
    EXPECT_EQ(other.count("POST", "new"), 0u);

    // The same redirect without the secret flag is followed, and the count on the other service
    // goes from 0 to 1.
    auto public_cross = post(loopback, "away", false);
    ASSERT_TRUE(public_cross.has_value());
    EXPECT_EQ(other.count("POST", "new"), 1u);

    // A client whose base is https never follows a redirect to plain http.
    auto https_only = post(make_client(false), "old", true);
    // The path "old" worked above with the loopback client, so the refusal comes from
    // allow_http_redirects being false, even though the target is on the same origin.
    ASSERT_FALSE(https_only.has_value());
    EXPECT_EQ(https_only.error().code, "network_error");
}

TEST(HttpClient, AnAuthorisedDownloadFollowsAFileHostWithoutItsToken) {
    FakeService service;
    FakeService files;
    service.reply("GET", "reports/r/pdf", redirect(302, files.base_url() + "blob/1"));
    files.reply("GET", "blob/1", FakeReply::text(200, "%PDF-1.4", "application/pdf"));
    service.reply("GET", "plain", redirect(302, "http://files.example.com/blob/1"));

    auto download = [&](const char* path) {
        HttpRequest request = get(service, path);
        // The header name is in lower case on purpose: the token must be recognised and removed
        // whatever the case. With body_carries_secret false the redirect to another origin is
        // allowed, so removing the header is what keeps the token from the file host.
        request.headers.push_back({"authorization", "Bearer secret-token"});
        request.body_carries_secret = false;
        return make_client(true)->send(request);
    };
    auto followed = download("reports/r/pdf");
    ASSERT_TRUE(followed.has_value()) << followed.error().code;
    EXPECT_EQ(followed->read_body(kJsonBodyCap).value(), "%PDF-1.4");
    // The token must reach the service itself, otherwise its absence at the file host below would
    // prove nothing.
    EXPECT_EQ(service.requests_to("GET", "reports/r/pdf").at(0).bearer(), "secret-token");
    auto at_host = files.requests_to("GET", "blob/1");
    ASSERT_EQ(at_host.size(), 1u);
    EXPECT_FALSE(at_host[0].header("Authorization"));

    // Plain http is followed only to a loopback host, even from a loopback base.
    auto plain = download("plain");
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error().code, "network_error");
}

}  // namespace
}  // namespace sormavine
