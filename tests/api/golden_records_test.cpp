// The records written for the page match the shared golden files byte for
// byte; each record is built from the values its file holds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "api/session_records.h"
#include "api/session_restore.h"
#include "files/exam_files.h"

namespace sormavine {
namespace {

// Binary mode keeps every byte as stored, since the comparisons are exact. A file that cannot be
// opened gives an empty string instead of an error, which is why callers that parse the text first
// assert that it is not empty.
std::string golden_text(const std::string& name) {
    std::ifstream in(std::string(SORMAVINE_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only JSON null becomes an absent value; an empty string stays present, so the two are written
// back differently. The key itself must exist, as callers fetch it with at().
std::optional<std::string> optional_text(const Json& value) {
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
}

// Expects the session object itself, so the bootstrap case below passes the "session" member and
// not the whole document.
SessionView session_view_from(const Json& golden) {
    const Json& u = golden.at("user");
    SessionView view;
    // The initialisers are positional and five neighbours share the type optional string, so
    // swapping two of them still compiles and shows up only as a mismatch with the golden text.
    view.user = UserView{u.at("id").get<std::string>(),  optional_text(u.at("fullName")),
                         optional_text(u.at("crm")),      optional_text(u.at("crmUf")),
                         optional_text(u.at("rqe")),      optional_text(u.at("specialty")),
                         u.at("role").get<std::string>()};
    view.needs_onboarding = golden.at("needsOnboarding").get<bool>();
    view.expires_in_seconds = golden.at("expiresInSeconds").get<std::int64_t>();
    return view;
}

TEST(GoldenRecords, SessionViewsAndBootstrapResults) {
    for (const char* name : {"session_view.json", "session_view_nulls.json"}) {
        SCOPED_TRACE(name);
        const std::string text = golden_text(name);
        ASSERT_FALSE(text.empty());
        // The text goes through parse, record and dump() and must come back unchanged. Key order
        // and spacing therefore count, and a line break at the end of the file would fail the
        // case.
        EXPECT_EQ(session_view_from(Json::parse(text)).to_json().dump(), text);
    }

    const std::string authenticated = golden_text("bootstrap_authenticated.json");
    ASSERT_FALSE(authenticated.empty());
    BootstrapResult result{BootstrapStatus::Authenticated,
                           session_view_from(Json::parse(authenticated).at("session")), std::nullopt};
    EXPECT_EQ(result.to_json().dump(), authenticated);

    // This result holds no values to read from the file, so the text is only compared. A missing
    // file reads as "", which no dumped JSON equals.
    EXPECT_EQ(BootstrapResult{BootstrapStatus::LoggedOut}.to_json().dump(), golden_text("bootstrap_logged_out.json"));
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // initialiser at its commas into several macro arguments.
    EXPECT_EQ((BootstrapResult{BootstrapStatus::SecureStoreUnavailable, std::nullopt, kSecretServiceMissingMessage})
                  .to_json()
                  .dump(),
              golden_text("bootstrap_secure_store_unavailable.json"));
}

TEST(GoldenRecords, WhatsAppChallenge) {
    const std::string text = golden_text("whatsapp_challenge.json");
    ASSERT_FALSE(text.empty());
    const Json golden = Json::parse(text);
    auto id = Uuid::parse(golden.at("challenge_id").get<std::string>());
    // Has to be an ASSERT: the next statement dereferences the optional.
    ASSERT_TRUE(id.has_value());
    WhatsAppChallenge challenge{*id, golden.at("expires_in_seconds").get<std::uint32_t>(),
                                golden.at("resend_after_seconds").get<std::uint32_t>(),
                                golden.at("phone_hint").get<std::string>()};
    EXPECT_EQ(challenge.to_json().dump(), text);
}

TEST(GoldenRecords, StagedFileViews) {
    for (const char* name : {"staged_file_view_image.json", "staged_file_view_pdf.json"}) {
        SCOPED_TRACE(name);
        const std::string text = golden_text(name);
        ASSERT_FALSE(text.empty());
        const Json golden = Json::parse(text);
        // Width, height and page count share this type and are passed by position, so each key
        // must stay in the slot of its member. Null in the file becomes an absent number, not 0.
        auto optional_u32 = [&](const char* key) {
            return golden.at(key).is_null() ? std::nullopt : std::optional(golden.at(key).get<std::uint32_t>());
        };
        StagedFileView view{*Uuid::parse(golden.at("id").get<std::string>()),
                            golden.at("fileName").get<std::string>(),
                            golden.at("outputBytes").get<std::size_t>(),
                            golden.at("kind").get<std::string>(),
                            optional_u32("width"),
                            optional_u32("height"),
                            optional_u32("pageCount"),
                            golden.at("previewDataUrl").is_null()
                                ? std::nullopt
                                : std::optional(golden.at("previewDataUrl").get<std::string>())};
        EXPECT_EQ(view.to_json().dump(), text);
    }
}

}  // namespace
}  // namespace sormavine
