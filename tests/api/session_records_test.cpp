/*
 * Checks the strict translation between JSON text and the session records, in both directions.
 * Server replies (session, WhatsApp challenge) go in as raw text and are compared through the JSON
 * written back from the decoded record; a bad reply must end in the single error
 * kInvalidServerResponse. Page input (code request, verification, login) goes in as parsed JSON,
 * and its refusals are plain text messages instead. Most tests are tables of named cases, where a
 * null expectation means refusal and SCOPED_TRACE puts the case name in a failure. The tests share
 * constant text and helpers but no changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/session_records.h"
#include "error/messages.h"

namespace sormavine {
namespace {

// Has the full set of user members, so replacing it through session_body's second argument is what
// creates missing, null or mistyped ones.
const std::string kUser =
    R"({"id":"u-1","full_name":"Ana Souza","crm":"123456","crm_uf":"SP","rqe":"42","specialty":"US","role":"physician"})";

// Adds nothing but the outer braces. Bodies are joined as text because a JSON object builder could
// not hold a repeated member or trailing data, which the refusal cases need.
std::string wire(const std::string& members) { return "{" + members + "}"; }

// Both arguments are pasted in unquoted, so the caller decides the JSON type: "3600.0" arrives as
// a fraction, "null" as null and R"("3600")" as text. The access and refresh tokens stay fixed.
std::string session_body(const std::string& expires = "3600", const std::string& user = kUser) {
    return wire(R"("access_token":"acc.tok","refresh_token":"ref.tok","expires_in_seconds":)" + expires +
                R"(,"needs_onboarding":true,"user":)" + user);
}

// Strictness stops at members the decoder knows: unknown ones may hold anything, even repeated
// keys. Absent and null optional user texts both come out as null in the view. Numbers are checked
// for type and range but not for sense, so -5 seconds and empty tokens pass.
TEST(SessionWireDecode, AcceptsWellFormedReplies) {
    struct Case {
        const char* name;
        std::string body;
        std::string view;  // the SessionView written for the page
    };
    const std::vector<Case> cases = {
        {"complete", session_body(),
         R"({"user":{"id":"u-1","fullName":"Ana Souza","crm":"123456","crmUf":"SP","rqe":"42","specialty":"US","role":"physician"},"needsOnboarding":true,"expiresInSeconds":3600})"},
        {"optional user texts missing or null", session_body("0", R"({"role":"admin","rqe":null,"id":"u-2"})"),
         R"({"user":{"id":"u-2","fullName":null,"crm":null,"crmUf":null,"rqe":null,"specialty":null,"role":"admin"},"needsOnboarding":true,"expiresInSeconds":0})"},
        {"any order, unknown members ignored, white space around",
         " \n{\"user\":{\"role\":\"r\",\"id\":\"i\",\"extra\":[1,{}]},\"needs_onboarding\":false,\"other\":null,"
         "\"expires_in_seconds\":-5,\"refresh_token\":\"\",\"access_token\":\"\"}\t\r\n ",
         R"({"user":{"id":"i","fullName":null,"crm":null,"crmUf":null,"rqe":null,"specialty":null,"role":"r"},"needsOnboarding":false,"expiresInSeconds":-5})"},
        {"repeated keys inside ignored members: last wins",
         "{\"user\":{\"role\":\"r\",\"id\":\"i\",\"extra\":{\"k\":1,\"k\":2}},\"needs_onboarding\":false,"
         "\"other\":{\"k\":1,\"k\":2},\"expires_in_seconds\":1,\"refresh_token\":\"\",\"access_token\":\"\"}",
         R"({"user":{"id":"i","fullName":null,"crm":null,"crmUf":null,"rqe":null,"specialty":null,"role":"r"},"needsOnboarding":false,"expiresInSeconds":1})"},
        {"largest integer", session_body("9223372036854775807"),
         R"({"user":{"id":"u-1","fullName":"Ana Souza","crm":"123456","crmUf":"SP","rqe":"42","specialty":"US","role":"physician"},"needsOnboarding":true,"expiresInSeconds":9223372036854775807})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_session_wire(c.body);
        ASSERT_TRUE(decoded.has_value());
        // Comparing the dumped text also pins the member order and the explicit nulls, which a
        // comparison of values could miss.
        EXPECT_EQ(SessionView::of(*decoded).to_json().dump(), c.view);
    }
    // The view carries no tokens, so the cases above would not notice a swapped or lost one; they
    // are checked on the decoded record itself.
    auto decoded = decode_session_wire(session_body());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->access_token, "acc.tok");
    EXPECT_EQ(decoded->refresh_token, "ref.tok");
}

// The cases with session_body's defaults differ from an accepted reply in one place, so a pass can
// be traced to that rule. 3600.0 and 36e2 are refused although both are whole numbers in value,
// and the two range cases lie one step outside a signed 64-bit integer: 9223372036854775807 passes
// in the test above, 9223372036854775808 fails here.
TEST(SessionWireDecode, RefusesEverythingElseAsAnIncompatibleReply) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty body", ""},
        {"not JSON", "<html>"},
        {"not an object", R"("session")"},
        {"fraction", session_body("3600.0")},
        {"exponent", session_body("36e2")},
        {"integer as text", session_body(R"("3600")")},
        {"beyond i64", session_body("9223372036854775808")},
        {"below i64", session_body("-9223372036854775809")},
        {"trailing data", session_body() + " {}"},
        {"trailing text", session_body() + "x"},
        {"duplicate member", wire(R"("access_token":"a","access_token":"b","refresh_token":"r","expires_in_seconds":1,"needs_onboarding":true,"user":)" + kUser)},
        {"duplicate user member", session_body("1", R"({"id":"a","id":"b","role":"r"})")},
        {"missing access_token", wire(R"("refresh_token":"r","expires_in_seconds":1,"needs_onboarding":true,"user":)" + kUser)},
        {"missing refresh_token", wire(R"("access_token":"a","expires_in_seconds":1,"needs_onboarding":true,"user":)" + kUser)},
        {"missing expires", wire(R"("access_token":"a","refresh_token":"r","needs_onboarding":true,"user":)" + kUser)},
        {"missing needs_onboarding", wire(R"("access_token":"a","refresh_token":"r","expires_in_seconds":1,"user":)" + kUser)},
        {"missing user", wire(R"("access_token":"a","refresh_token":"r","expires_in_seconds":1,"needs_onboarding":true)")},
        {"null access_token", wire(R"("access_token":null,"refresh_token":"r","expires_in_seconds":1,"needs_onboarding":true,"user":)" + kUser)},
        {"null expires", session_body("null")},
        {"null user", session_body("1", "null")},
        {"onboarding as text", wire(R"("access_token":"a","refresh_token":"r","expires_in_seconds":1,"needs_onboarding":"true","user":)" + kUser)},
        {"token as number", wire(R"("access_token":1,"refresh_token":"r","expires_in_seconds":1,"needs_onboarding":true,"user":)" + kUser)},
        {"user without role", session_body("1", R"({"id":"a"})")},
        {"user with null role", session_body("1", R"({"id":"a","role":null})")},
        {"user with null id", session_body("1", R"({"id":null,"role":"r"})")},
        {"rqe as number", session_body("1", R"({"id":"a","role":"r","rqe":5})")},
        {"user as text", session_body("1", R"("u-1")")},
        {"invalid UTF-8", session_body("1", "{\"id\":\"a\xff\",\"role\":\"r\"}")},
    };
    // One shared expectation: the caller learns that the reply is incompatible, not which member
    // was wrong.
    const auto expected = CommandError::of(errors::kInvalidServerResponse);
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        auto decoded = decode_session_wire(body);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), expected);
    }
}

// The record is written from its decoded fields, not echoed. The id therefore comes out lower case
// with hyphens whichever form arrived, and the unknown member "extra" disappears. The two second
// counts are unsigned 32-bit: 4294967295 is kept, 4294967296 and -1 are refused.
TEST(WhatsAppChallengeRecord, DecodesStrictlyAndIsWrittenAnew) {
    // A bare member without braces or comma, so the duplicate case can paste it twice. Its
    // upper-case digits make the lower-casing visible in the first case.
    const std::string id = R"("challenge_id":"0F8FAD5B-D9CB-469F-A165-70867728950E")";
    const std::string rest = R"("resend_after_seconds":60,"phone_hint":"+55 •• •••• 1234")";
    struct Case {
        const char* name;
        std::string body;
        const char* written;  // nullptr: refused
    };
    // The id in "not a UUID" has 11 digits in its last group instead of 12, so the length alone
    // must cause the refusal.
    const std::vector<Case> cases = {
        {"upper case, extra member dropped",
         "{" + id + R"(,"expires_in_seconds":300,"extra":true,)" + rest + "}",
         R"({"challenge_id":"0f8fad5b-d9cb-469f-a165-70867728950e","expires_in_seconds":300,"resend_after_seconds":60,"phone_hint":"+55 •• •••• 1234"})"},
        {"plain 32 digits, largest u32",
         R"({"challenge_id":"0f8fad5bd9cb469fa16570867728950e","expires_in_seconds":4294967295,)" + rest + "}",
         R"({"challenge_id":"0f8fad5b-d9cb-469f-a165-70867728950e","expires_in_seconds":4294967295,"resend_after_seconds":60,"phone_hint":"+55 •• •••• 1234"})"},
        {"negative", "{" + id + R"(,"expires_in_seconds":-1,)" + rest + "}", nullptr},
        {"beyond u32", "{" + id + R"(,"expires_in_seconds":4294967296,)" + rest + "}", nullptr},
        {"fraction", "{" + id + R"(,"expires_in_seconds":300.0,)" + rest + "}", nullptr},
        {"missing phone_hint", "{" + id + R"(,"expires_in_seconds":1,"resend_after_seconds":60})", nullptr},
        {"null phone_hint", "{" + id + R"(,"expires_in_seconds":1,"resend_after_seconds":60,"phone_hint":null})",
         nullptr},
        {"not a UUID", R"({"challenge_id":"0f8fad5b-d9cb-469f-a165-70867728950","expires_in_seconds":1,)" + rest + "}",
         nullptr},
        {"duplicate", "{" + id + "," + id + R"(,"expires_in_seconds":1,)" + rest + "}", nullptr},
        {"trailing data", "{" + id + R"(,"expires_in_seconds":1,)" + rest + "}]", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_whatsapp_challenge(c.body);
        if (!c.written) {
            ASSERT_FALSE(decoded.has_value());
            EXPECT_EQ(decoded.error(),
                      CommandError::of(errors::kInvalidServerResponse));
            // A refused case holds no value, so the checks on the written form below must not be
            // reached.
            continue;
        }
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->to_json().dump(), c.written);
    }
}

// Page names in camel case become snake case names in the request body. Null and absent optionals
// are both left out, while empty text counts as present and is sent. Values are passed on as
// typed: " 12 " keeps its spaces and "sp" its lower case.
TEST(CodeRequestInput, KeepsValuesAndLeavesAbsentMembersOut) {
    struct Case {
        const char* name;
        Json input;
        const char* body;  // nullptr: refused
    };
    // The first case gives phoneE164 first and purpose near the end, yet the body starts with
    // purpose: the output order is fixed and does not follow the input. By position a record needs
    // all five places, with null for an absent one; in the array case the third place is crm and
    // the fifth phoneE164, and a two-place array is refused.
    const std::vector<Case> cases = {
        {"all members", Json::parse(R"({"phoneE164":"+5511987654321","crmUf":"sp","crm":" 12 ","fullName":"Ana","purpose":"phone_access"})"),
         R"({"purpose":"phone_access","full_name":"Ana","crm":" 12 ","crm_uf":"sp","phone_e164":"+5511987654321"})"},
        {"null and missing optionals", Json::parse(R"({"purpose":"phone_access","fullName":null,"phoneE164":"+55"})"),
         R"({"purpose":"phone_access","phone_e164":"+55"})"},
        {"empty text is present", Json::parse(R"({"purpose":"","crm":"","phoneE164":""})"),
         R"({"purpose":"","crm":"","phone_e164":""})"},
        {"by position", Json::parse(R"(["phone_access",null,"1",null,"+55"])"),
         R"({"purpose":"phone_access","crm":"1","phone_e164":"+55"})"},
        {"without phoneE164", Json::parse(R"({"purpose":"phone_access"})"), nullptr},
        {"null purpose", Json::parse(R"({"purpose":null,"phoneE164":"+55"})"), nullptr},
        {"crm as number", Json::parse(R"({"purpose":"p","crm":12,"phoneE164":"+55"})"), nullptr},
        {"too few by position", Json::parse(R"(["phone_access","+55"])"), nullptr},
        {"not a record", Json("phone_access"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = WhatsAppCodeInput::decode(c.input);
        // The table checks just that these inputs are refused, as their messages differ; one
        // message is pinned after the loop.
        if (!c.body) {
            EXPECT_FALSE(decoded.has_value());
            continue;
        }
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->request_body().dump(), c.body);
    }
    // The message names the member as the page spells it, not as phone_e164 in the request body.
    EXPECT_EQ(WhatsAppCodeInput::decode(Json::parse(R"({"purpose":"p"})")).error(), "missing field `phoneE164`");
}

// Four spellings of one UUID (hyphenated, 32 plain digits, braced, URN) must give the same body.
// The code is not normalised at all: " 12-34 " keeps its spaces and hyphen.
TEST(VerificationInput, AcceptsEveryUuidFormAndWritesTheHyphenatedOne) {
    const char* expected = R"({"challenge_id":"0f8fad5b-d9cb-469f-a165-70867728950e","code":" 12-34 "})";
    for (const char* id : {"0f8fad5b-d9cb-469f-a165-70867728950e", "0F8FAD5BD9CB469FA16570867728950E",
                           "{0f8fad5b-d9cb-469f-a165-70867728950e}", "urn:uuid:0F8FAD5B-D9CB-469F-A165-70867728950E"}) {
        SCOPED_TRACE(id);
        auto decoded = WhatsAppVerification::decode(Json{{"challengeId", id}, {"code", " 12-34 "}});
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->request_body().dump(), expected);
    }
    EXPECT_FALSE(WhatsAppVerification::decode(Json{{"challengeId", "not-a-uuid"}, {"code", "1"}}).has_value());
    EXPECT_FALSE(WhatsAppVerification::decode(Json{{"challengeId", nullptr}, {"code", "1"}}).has_value());
    // A refusal names the member and the kind of value, never the code itself.
    auto refused = WhatsAppVerification::decode(
        Json{{"challengeId", "0f8fad5b-d9cb-469f-a165-70867728950e"}, {"code", 987654}});
    // The code is given as a number here so that decoding fails on that member, after a valid
    // challengeId.
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().find("987654"), std::string::npos);
}

// The texts are stored as given, spaces included, so trimming or upper-casing is not done by this
// decoder. A missing member and a null one are both refused.
TEST(LoginInputRecord, RequiresThreeTexts) {
    auto decoded = LoginInput::decode(Json{{"crm", " 1234567 "}, {"crmUf", "sp"}, {"accessCode", "ABCD-1234"}});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->crm, " 1234567 ");
    EXPECT_EQ(decoded->crm_uf, "sp");
    EXPECT_EQ(decoded->access_code, "ABCD-1234");
    EXPECT_FALSE(LoginInput::decode(Json{{"crm", "1"}, {"crmUf", "sp"}}).has_value());
    EXPECT_FALSE(LoginInput::decode(Json{{"crm", "1"}, {"crmUf", nullptr}, {"accessCode", "x"}}).has_value());
}

}  // namespace
}  // namespace sormavine
