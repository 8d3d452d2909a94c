/*
 * Checks how a failed HTTP response becomes a CommandError and how that error is written out. A
 * table feeds a status and a body to error_from_status_and_body: a well-formed service body
 * supplies code, message and issues, and anything else falls back to texts chosen by status. The
 * remaining tests fix the member order of serialize, which omits absent members, and of describe,
 * which prints them as None.
 */
#include <gtest/gtest.h>

#include "error/command_error.h"
#include "error/service_error.h"

namespace sormavine {
namespace {

// One row of the table. An absent issues means the error must have none, which is also what a null
// issues in the body has to give.
struct MappingCase {
    const char* name;
    std::uint16_t status;
    std::optional<std::string> body;  // nullopt: the body could not be read
    std::string code;
    std::string message;
    std::optional<std::string> issues;  // JSON text
};

TEST(ErrorFromResponse, MapsStatusAndBody) {
    const std::string server = "O servidor não conseguiu concluir a solicitação.";
    // Two body shapes are accepted: an object with string error and message, or an array of two or
    // three holding code, message and issues in that order. Otherwise the status decides: 401, 413
    // and 429 have their own texts, and the other statuses here, even 400 and 404, become
    // server_error. A repeated error member spoils the body, but repeated keys inside issues or an
    // ignored member do not.
    const MappingCase cases[] = {
        {"401 with service body", 401, R"({"error":"unauthorized","message":"Sessão expirada."})", "unauthorized",
         "Sessão expirada.", std::nullopt},
        {"422 with issues", 422,
         R"({"error":"missing_required_fields","message":"Faltam campos.","issues":[{"field":"a","severity":"error"}]})",
         "missing_required_fields", "Faltam campos.", R"([{"field":"a","severity":"error"}])"},
        {"413 html", 413, "<html><body>too large</body></html>", "bad_request", "O arquivo excede o limite aceito.",
         std::nullopt},
        {"429 empty", 429, "", "too_many_requests", "Muitas tentativas. Aguarde um pouco e tente novamente.",
         std::nullopt},
        {"500 empty", 500, "", "server_error", server, std::nullopt},
        {"503 message only", 503, R"({"message":"x"})", "server_error", server, std::nullopt},
        {"array of two", 409, R"(["emission_conflict","Já emitido."])", "emission_conflict", "Já emitido.",
         std::nullopt},
        {"array of three", 409, R"(["c","m",{"k":1}])", "c", "m", R"({"k":1})"},
        {"array of one", 400, R"(["c"])", "server_error", server, std::nullopt},
        {"array of four", 400, R"(["c","m",null,1])", "server_error", server, std::nullopt},
        {"issues null", 422, R"({"error":"e","message":"m","issues":null})", "e", "m", std::nullopt},
        {"extra members ignored", 400, R"({"error":"e","message":"m","trace":"x"})", "e", "m", std::nullopt},
        {"whitespace around", 400, " \t\r\n{\"error\":\"e\",\"message\":\"m\"}\n ", "e", "m", std::nullopt},
        {"duplicate member", 400, R"({"error":"e","error":"f","message":"m"})", "server_error", server, std::nullopt},
        {"repeated key inside issues: last wins", 422, R"({"error":"e","message":"m","issues":{"k":1,"k":2}})", "e", "m",
         R"({"k":2})"},
        {"repeated key inside an ignored member", 400, R"({"error":"e","message":"m","trace":{"a":1,"a":2}})", "e",
         "m", std::nullopt},
        {"wrong type", 400, R"({"error":1,"message":"m"})", "server_error", server, std::nullopt},
        {"trailing data", 400, R"({"error":"e","message":"m"} x)", "server_error", server, std::nullopt},
        {"json string", 400, R"("e")", "server_error", server, std::nullopt},
        {"empty service texts kept", 400, R"({"error":"","message":""})", "", "", std::nullopt},
        {"truncated body", 401, R"({"error":"unauthorized","mess)", "unauthorized", "Entre novamente para continuar.",
         std::nullopt},
        {"body read failed", 502, std::nullopt, "server_error", server, std::nullopt},
        {"plain text 404", 404, "Not Found", "server_error", server, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An unreadable body stays nullopt and is not turned into an empty string, so both inputs
        // are tried: the 502 row has no body, the 500 row an empty one.
        std::optional<std::string_view> body;
        if (c.body) body = *c.body;
        CommandError err = error_from_status_and_body(c.status, body);
        EXPECT_EQ(err.code, c.code);
        EXPECT_EQ(err.message, c.message);
        ASSERT_TRUE(err.status.has_value());
        // The status is kept in every case, including those where the body was rejected.
        EXPECT_EQ(*err.status, c.status);
        if (c.issues) {
            ASSERT_TRUE(err.issues.has_value());
            // Both sides are compared as parsed JSON, so spacing and key order do not matter here;
            // the serialize test below covers order.
            EXPECT_EQ(*err.issues, Json::parse(*c.issues));
        } else {
            EXPECT_FALSE(err.issues.has_value());
        }
    }
}

TEST(CommandErrorSerialize, WritesOnlyPresentMembersInOrder) {
    EXPECT_EQ(CommandError::make("network_error", "m").serialize().dump(), R"({"code":"network_error","message":"m"})");

    // The keys inside issues go in as b, a and come out as a, b, while the outer members keep the
    // order code, message, status, issues.
    CommandError full = error_from_status_and_body(422, R"({"error":"e","message":"m","issues":[1,{"b":1,"a":2}]})");
    EXPECT_EQ(full.serialize().dump(), R"({"code":"e","message":"m","status":422,"issues":[1,{"a":2,"b":1}]})");

    CommandError no_issues = error_from_status_and_body(422, R"({"error":"e","message":"m","issues":null})");
    EXPECT_EQ(no_issues.serialize().dump(), R"({"code":"e","message":"m","status":422})");
}

TEST(CommandErrorDescribe, NamesTypeAndMembersInOrder) {
    CommandError err = CommandError::make("invalid_configuration", "O servidor remoto precisa usar HTTPS.");
    EXPECT_EQ(err.describe(),
              "CommandError { code: \"invalid_configuration\", message: \"O servidor remoto precisa usar HTTPS.\", "
              "status: None, issues: None }");
}

}  // namespace
}  // namespace sormavine
