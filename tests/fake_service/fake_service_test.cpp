// The fake itself: scripted replies in order, recording, unknown routes, and
// the demo script's sign-in and refresh round trip.
#include <gtest/gtest.h>

#include "api/http_client.h"
#include "fake_service/demo_routes.h"
#include "fake_service/fake_service.h"

namespace sormavine::test {
namespace {

// Each call builds its own HttpClient, so what carries over from one call to the next lives in the
// service, not in the client. `path` is appended to a base URL that already ends in "/", so it
// must not begin with one; it may carry a query.
HttpResponse call(FakeService& service, HttpMethod method, const std::string& path,
                  std::optional<Json> body = std::nullopt, std::optional<std::string> bearer = std::nullopt) {
    auto client = HttpClient::create(HttpSettings{.user_agent = "test", .allow_http_redirects = true});
    HttpRequest request;
    request.method = method;
    request.url = service.base_url() + path;
    // What counts is whether a body was given, not its value: Json(nullptr) is still a body and
    // goes out as the text `null`, while nullopt leaves the request without one.
    if (body) {
        request.body = body->dump();
        request.content_type = "application/json";
    }
    if (bearer) request.headers.push_back({"Authorization", "Bearer " + *bearer});
    auto response = (*client)->send(request);
    EXPECT_TRUE(response.has_value());
    return std::move(*response);
}

// Gives a null Json when no body could be read. A body that was read has to be JSON, because the
// parsed value is dereferenced unchecked, so use this on replies known to carry JSON.
Json body_json(const HttpResponse& response) {
    auto body = response.read_body(kJsonBodyCap);
    return body ? *parse_json(*body).value : Json();
}

// The standing reply is registered before the two queued ones, yet the three GETs must see 201,
// 503 and then {"n": 0}: a queue outranks a route that was already there, and the route takes over
// once it is empty.
TEST(FakeService, QueuedRepliesComeFirstThenTheRouteAndEveryRequestIsRecorded) {
    FakeService service;
    service.reply("GET", "me", FakeReply::json(200, {{"n", 0}}));
    service.enqueue("GET", "me", FakeReply::json(201, {{"n", 1}}));
    service.enqueue("GET", "me", FakeReply::error(503, "busy", "Ocupado."));

    // The query plays no part in matching: "me?x=1" takes the first reply queued for "me" and is
    // counted under "me" below.
    EXPECT_EQ(call(service, HttpMethod::Get, "me?x=1").status(), 201);
    EXPECT_EQ(call(service, HttpMethod::Get, "me").status(), 503);
    EXPECT_EQ(body_json(call(service, HttpMethod::Get, "me")), (Json{{"n", 0}}));
    // Nothing is scripted for this path, so the answer is 404, but the request must still be
    // recorded as the fourth.
    auto missing = call(service, HttpMethod::Post, "nowhere", Json{{"a", 1}}, "tok");
    EXPECT_EQ(missing.status(), 404);

    auto all = service.requests();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].path, "me");
    EXPECT_EQ(all[0].query, "x=1");
    // Asked for in lower case to exercise the case-insensitive lookup; the value is the user agent
    // that call() sets.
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
    // A wrong code must not use up the challenge, since the next step verifies the same
    // challenge_id with the right one.
    EXPECT_EQ(call(service, HttpMethod::Post, "auth/whatsapp/verify",
                   Json{{"challenge_id", challenge["challenge_id"]}, {"code", "000000"}})
                  .status(),
              400);
    auto session = body_json(call(service, HttpMethod::Post, "auth/whatsapp/verify",
                                  Json{{"challenge_id", challenge["challenge_id"]}, {"code", "123456"}}));
    std::string access = session["access_token"];
    std::string refresh = session["refresh_token"];
    EXPECT_EQ(call(service, HttpMethod::Get, "me", std::nullopt, access).status(), 200);

    // A refresh replaces both tokens: afterwards the old access token and the old refresh token
    // each get 401. The spent refresh token is replayed before the new access token is tried,
    // which also shows that the replay does not end the renewed session.
    auto renewed = body_json(call(service, HttpMethod::Post, "auth/refresh", Json{{"refresh_token", refresh}}));
    EXPECT_EQ(call(service, HttpMethod::Get, "me", std::nullopt, access).status(), 401);
    EXPECT_EQ(call(service, HttpMethod::Post, "auth/refresh", Json{{"refresh_token", refresh}}).status(), 401);
    std::string new_access = renewed["access_token"];
    EXPECT_EQ(call(service, HttpMethod::Get, "me", std::nullopt, new_access).status(), 200);

    // Logging out names the session by its refresh token in the body, without a bearer, and must
    // end the access token that belongs to it as well.
    EXPECT_EQ(call(service, HttpMethod::Post, "auth/logout", Json{{"refresh_token", renewed["refresh_token"]}}).status(),
              204);
    EXPECT_EQ(call(service, HttpMethod::Get, "me", std::nullopt, new_access).status(), 401);
    EXPECT_EQ(call(service, HttpMethod::Get, "report-schema").status(), 200);
}

// The physician's records keep their state between calls, as the end-to-end
// tests and the demo rely on.
TEST(FakeService, DemoRecordsKeepStateAndRefuseWhatTheServiceWould) {
    FakeService service;
    install_demo_routes(service);
    auto challenge = body_json(call(service, HttpMethod::Post, "auth/sms/request",
                                    Json{{"purpose", "phone_access"}, {"phone_e164", "+5511987654321"}}));
    // The challenge was requested over SMS but is verified at the WhatsApp path, so that one path
    // has to accept challenges from both channels.
    std::string token = body_json(call(service, HttpMethod::Post, "auth/whatsapp/verify",
                                       Json{{"challenge_id", challenge["challenge_id"]}, {"code", "123456"}}))["access_token"];
    auto as_physician = [&](HttpMethod method, const std::string& path, std::optional<Json> body = std::nullopt) {
        return call(service, method, path, std::move(body), token);
    };
    // Sent through call() rather than as_physician, so without a token: the records must refuse
    // it.
    EXPECT_EQ(call(service, HttpMethod::Get, "me/patients?q=").status(), 401);

    auto created = as_physician(HttpMethod::Post, "me/patients",
                                Json{{"full_name", "Ana Beatriz Conceição"}, {"cpf", nullptr}, {"birthdate_iso", "1990-02-28"}});
    ASSERT_EQ(created.status(), 201);
    std::string id = body_json(created)["id"];
    // The query has neither the capital nor the accents of "Conceição", so a hit proves that the
    // search ignores both.
    auto found = body_json(as_physician(HttpMethod::Get, "me/patients?q=conceicao"))["patients"];
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["birthdate"], "1990-02-28");
    // 1990 is not a leap year, so February 29 does not exist and the date is refused, although it
    // has the right form.
    EXPECT_EQ(as_physician(HttpMethod::Post, "me/patients",
                           Json{{"full_name", "X"}, {"cpf", nullptr}, {"birthdate_iso", "1990-02-29"}})
                  .status(),
              422);
    auto updated = body_json(as_physician(HttpMethod::Put, "me/patients/" + id,
                                          Json{{"full_name", "Ana B. Conceição"}, {"cpf", "111.444.777-35"},
                                               {"birthdate_iso", "1990-02-28"}}));
    EXPECT_EQ(updated["cpf"], "111.444.777-35");
    // Searches by a fragment of the number that the PUT has just stored; the patient was created
    // with a null cpf, so a hit proves that the update was kept.
    EXPECT_EQ(body_json(as_physician(HttpMethod::Get, "me/patients?q=111.444"))["patients"].size(), 1u);
    EXPECT_EQ(as_physician(HttpMethod::Delete, "me/patients/" + id, Json(nullptr)).status(), 200);
    EXPECT_EQ(as_physician(HttpMethod::Delete, "me/patients/" + id, Json(nullptr)).status(), 404);
    // A "+" in a query stands for a space. The patient created above is deleted by now, so the two
    // hits are records that the demo script brings along.
    EXPECT_EQ(body_json(as_physician(HttpMethod::Get, "me/patients?q=+"))["patients"].size(), 2u);

    std::string clinic = body_json(as_physician(HttpMethod::Post, "me/clinics"))["id"];
    // Activation answers with the whole list: the clinic that was there from the start, then the
    // new one. `listed` is kept because its first id is needed for the last deletion.
    auto listed = body_json(as_physician(HttpMethod::Post, "me/clinics/" + clinic + "/activate"));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1]["is_active"], true);
    EXPECT_EQ(body_json(as_physician(HttpMethod::Get, "me"))["clinic"]["id"], clinic);
    // The active clinic may be deleted while another remains, and the reply lists what is left.
    // The one after it would be the last, hence the 409.
    EXPECT_EQ(body_json(as_physician(HttpMethod::Delete, "me/clinics/" + clinic)).size(), 1u);
    EXPECT_EQ(as_physician(HttpMethod::Delete, "me/clinics/" + std::string(listed[0]["id"])).status(), 409);

    // A wrong confirmation must leave the account in place, or the second attempt could not
    // succeed. This block has to stay at the end, because deleting the account makes the token
    // useless for further calls.
    EXPECT_EQ(as_physician(HttpMethod::Delete, "me/account", Json{{"confirmation", "yes"}}).status(), 400);
    EXPECT_EQ(as_physician(HttpMethod::Delete, "me/account", Json{{"confirmation", "delete_account"}}).status(), 204);
    EXPECT_EQ(as_physician(HttpMethod::Get, "me").status(), 401);
}

TEST(FakeService, ParsesTheFormDataItChecksUploadsWith) {
    // The boundary is "b", so parts are separated by "--b" and the body ends with "--b--". The
    // line break before a separator belongs to the separator, which is why the first part's data
    // is "AB" and not "AB\r\n".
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
    // A part without a filename must give nullopt, not an empty string, so that a plain field can
    // be told from a file.
    EXPECT_FALSE((*parts)[1].file_name);
    EXPECT_EQ((*parts)[1].data, "{}");
}

}  // namespace
}  // namespace sormavine::test
