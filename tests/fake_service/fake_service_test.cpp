// The fake itself: scripted replies in order, recording, unknown routes, and
// the demo script's sign-in and refresh round trip.
#include <gtest/gtest.h>

#include "api/http_client.h"
#include "fake_service/demo_routes.h"
#include "fake_service/fake_service.h"

namespace sormavine::test {
namespace {

HttpResponse call(FakeService& service, HttpMethod method, const std::string& path,
                  std::optional<Json> body = std::nullopt, std::optional<std::string> bearer = std::nullopt) {
    auto client = HttpClient::create(HttpSettings{.user_agent = "test", .allow_http_redirects = true});
    HttpRequest request;
    request.method = method;
    request.url = service.base_url() + path;
    if (body) {
        request.body = body->dump();
        request.content_type = "application/json";
    }
    if (bearer) request.headers.push_back({"Authorization", "Bearer " + *bearer});
    auto response = (*client)->send(request);
    EXPECT_TRUE(response.has_value());
    return std::move(*response);
}

Json body_json(const HttpResponse& response) {
    auto body = response.read_body(kJsonBodyCap);
    return body ? *parse_json(*body).value : Json();
}

TEST(FakeService, QueuedRepliesComeFirstThenTheRouteAndEveryRequestIsRecorded) {
    FakeService service;
    service.reply("GET", "me", FakeReply::json(200, {{"n", 0}}));
    service.enqueue("GET", "me", FakeReply::json(201, {{"n", 1}}));
    service.enqueue("GET", "me", FakeReply::error(503, "busy", "Ocupado."));

    EXPECT_EQ(call(service, HttpMethod::Get, "me?x=1").status(), 201);
    EXPECT_EQ(call(service, HttpMethod::Get, "me").status(), 503);
    EXPECT_EQ(body_json(call(service, HttpMethod::Get, "me")), (Json{{"n", 0}}));
    auto missing = call(service, HttpMethod::Post, "nowhere", Json{{"a", 1}}, "tok");
    EXPECT_EQ(missing.status(), 404);

    auto all = service.requests();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].path, "me");
    EXPECT_EQ(all[0].query, "x=1");
    EXPECT_EQ(all[0].header("user-agent"), "test");
    EXPECT_EQ(all[3].method, "POST");
    EXPECT_EQ(all[3].json(), (Json{{"a", 1}}));
    EXPECT_EQ(all[3].bearer(), "tok");
    EXPECT_EQ(service.count("GET", "me"), 3u);
}

TEST(FakeService, DemoScriptSignsInRefreshesWithRotationAndSignsOut) {
    FakeService service;
    install_demo_routes(service);

    auto challenge = body_json(call(service, HttpMethod::Post, "auth/whatsapp/request",
                                    Json{{"purpose", "phone_access"}, {"phone_e164", "+5511987654321"}}));
    ASSERT_TRUE(challenge.contains("challenge_id"));
    EXPECT_EQ(call(service, HttpMethod::Post, "auth/whatsapp/verify",
                   Json{{"challenge_id", challenge["challenge_id"]}, {"code", "000000"}})
                  .status(),
              400);
    auto session = body_json(call(service, HttpMethod::Post, "auth/whatsapp/verify",
                                  Json{{"challenge_id", challenge["challenge_id"]}, {"code", "123456"}}));
    std::string access = session["access_token"];
    std::string refresh = session["refresh_token"];
    EXPECT_EQ(call(service, HttpMethod::Get, "me", std::nullopt, access).status(), 200);

    auto renewed = body_json(call(service, HttpMethod::Post, "auth/refresh", Json{{"refresh_token", refresh}}));
    EXPECT_EQ(call(service, HttpMethod::Get, "me", std::nullopt, access).status(), 401);
    EXPECT_EQ(call(service, HttpMethod::Post, "auth/refresh", Json{{"refresh_token", refresh}}).status(), 401);
    std::string new_access = renewed["access_token"];
    EXPECT_EQ(call(service, HttpMethod::Get, "me", std::nullopt, new_access).status(), 200);

    EXPECT_EQ(call(service, HttpMethod::Post, "auth/logout", Json{{"refresh_token", renewed["refresh_token"]}}).status(),
              204);
    EXPECT_EQ(call(service, HttpMethod::Get, "me", std::nullopt, new_access).status(), 401);
    EXPECT_EQ(call(service, HttpMethod::Get, "report-schema").status(), 200);
}

TEST(FakeService, ParsesTheFormDataItChecksUploadsWith) {
    std::string body =
        "--b\r\nContent-Disposition: form-data; name=\"image\"; filename=\"a.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n"
        "AB\r\n--b\r\nContent-Disposition: form-data; name=\"context\"\r\n\r\n{}\r\n--b--\r\n";
    auto parts = parse_form_data("multipart/form-data; boundary=b", body);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0].name, "image");
    EXPECT_EQ((*parts)[0].file_name, "a.jpg");
    EXPECT_EQ((*parts)[0].content_type, "image/jpeg");
    EXPECT_EQ((*parts)[0].data, "AB");
    EXPECT_EQ((*parts)[1].name, "context");
    EXPECT_FALSE((*parts)[1].file_name);
    EXPECT_EQ((*parts)[1].data, "{}");
}

}  // namespace
}  // namespace sormavine::test
