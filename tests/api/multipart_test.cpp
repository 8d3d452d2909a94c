// Uploads: part order, the rebuilt retry, refused MIME types and the
// client-wide limit on training paths.
#include "api/session_fixture.h"

namespace sormavine::test {
namespace {

using namespace std::chrono_literals;

// The MIME type is taken as given, which lets a test stage a file with an invalid one. The bytes
// are copied by length, so zero bytes inside them survive.
StagedFile file(std::string name, std::string mime, std::string bytes) {
    return StagedFile{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::move(name), std::move(mime)};
}

// A missing header or a body that cannot be parsed is recorded as a failure and gives an empty
// list, so the size checks in the tests stop before any part is indexed.
std::vector<FormPart> parts_of(const RecordedRequest& request) {
    auto parts = parse_form_data(request.header("Content-Type").value_or(""), request.body);
    EXPECT_TRUE(parts.has_value());
    return parts.value_or(std::vector<FormPart>{});
}

TEST(MediaType, ParsesTypeSubtypeAndParameters) {
    // Among the refused forms are a parameter without a value, a semicolon with nothing after it
    // and non-ASCII letters. The one with CR LF matters most: written into a part's header, it
    // would start a header line of its own.
    const std::pair<const char*, bool> cases[] = {
        {"image/jpeg", true},
        {"application/pdf", true},
        {"text/plain; charset=utf-8", true},
        {"text/plain;charset=\"utf-8\"", true},
        {"application/vnd.api+json", true},
        {"", false},
        {"image", false},
        {"image/", false},
        {"/jpeg", false},
        {"image jpeg", false},
        {"image/jpeg; charset", false},
        {"image/jpeg;", false},
        {"image/jpeg\r\nX-Evil: 1", false},
        {"imagem/jpég", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(is_media_type(text), expected) << text;
}

TEST_F(SessionFixture, PartsComeInFileOrderThenTheTextPart) {
    service.reply("POST", "process-worksheet", FakeReply::json(200, {{"ok", true}}));
    service.reply("POST", "me/training/obstetrica", FakeReply::json(200, {{"ok", true}}));
    // The explicit length of 8 is needed because the literal contains a zero byte and would
    // otherwise end after two bytes. The CR LF and two dashes resemble the start of a boundary, so
    // the content must pass through untouched.
    std::vector<StagedFile> files = {file("a.jpg", "image/jpeg", std::string("\xff\xd8\x00\r\n--x", 8)),
                                     file("b \"2\".pdf", "application/pdf", "%PDF-1.7"),
                                     file("c.jpg", "image/jpeg", "C")};

    auto result = client->send_authorized_multipart("process-worksheet", files, TextPart{"context", R"({"k":1})"});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (Json{{"ok", true}}));
    auto parts = parts_of(service.requests_to("POST", "process-worksheet").at(0));
    // Three files and the text part make four.
    ASSERT_EQ(parts.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(parts[i].name, "image");
        // Quotes would end the quoted file name in the part's header, so each is sent as %22: b
        // "2".pdf arrives as b %222%22.pdf.
        EXPECT_EQ(parts[i].file_name, i == 1 ? "b %222%22.pdf" : files[i].file_name);
        EXPECT_EQ(parts[i].content_type, files[i].mime);
        EXPECT_EQ(parts[i].data, std::string(files[i].bytes.begin(), files[i].bytes.end()));
    }
    EXPECT_EQ(parts[3].name, "context");
    EXPECT_EQ(parts[3].data, R"({"k":1})");

    ASSERT_TRUE(client->send_authorized_multipart("me/training/obstetrica", files, TextPart{}).has_value());
    // An empty TextPart adds no part at all, so only the three files are counted.
    EXPECT_EQ(parts_of(service.requests_to("POST", "me/training/obstetrica").at(0)).size(), 3u);
}

TEST_F(SessionFixture, ARetryAfterRefreshSendsTheSamePartsWithTheNewToken) {
    // The reply depends on the token: the fixture's "old" gets a 401, which leads to the refresh,
    // and the retry with "new" succeeds.
    service.route("POST", "me/report-templates/import", [](const RecordedRequest& request) {
        if (request.bearer() == "new") return FakeReply::json(200, {{"id", "t1"}});
        return FakeReply::error(401, "unauthorized", "Token expirado.");
    });
    service.reply("POST", "auth/refresh", FakeReply::json(200, session_json("new", "refresh-new")));
    std::vector<StagedFile> files = {file("p1.jpg", "image/jpeg", "one"), file("p2.jpg", "image/jpeg", "two")};

    auto result = client->send_authorized_multipart("me/report-templates/import", files,
                                                    TextPart{"report_kind", "tireoide"});
    ASSERT_TRUE(result.has_value());
    auto sent = service.requests_to("POST", "me/report-templates/import");
    // Exactly two requests: the refused one and a single retry.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bearer(), "old");
    EXPECT_EQ(sent[1].bearer(), "new");
    // The parsed parts are compared, not the raw bodies, so the two requests are free to use
    // different boundaries.
    auto first = parts_of(sent[0]);
    auto second = parts_of(sent[1]);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(first[i].name, second[i].name);
        EXPECT_EQ(first[i].file_name, second[i].file_name);
        EXPECT_EQ(first[i].data, second[i].data);
    }
    EXPECT_EQ(second[2].data, "tireoide");
}

TEST_F(SessionFixture, AnUnparsableMimeTypeFailsBeforeAnyRequest) {
    // The first file is valid and only the second is not, so the error shows that the whole list
    // is checked before anything is sent.
    std::vector<StagedFile> files = {file("a.jpg", "image/jpeg", "A"), file("b.jpg", "image jpeg", "B")};
    const auto expected = CommandError::make("invalid_file", "O arquivo preparado é inválido.");
    auto result = client->send_authorized_multipart("process-worksheet", files, TextPart{"context", "{}"});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), expected);
    // Reported before a path that would not resolve either.
    EXPECT_EQ(client->send_authorized_multipart("https://evil.com/", files, TextPart{}).error(), expected);
    // Covers every path, so not even a token refresh may have gone out.
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(SessionFixture, UploadsToTrainingPathsKeepTheClientLimits) {
    FakeReply slow = FakeReply::json(200, {{"ok", true}});
    slow.delay = 1000ms;  // longer than the 700 ms short limit of this fixture
    service.reply("POST", "me/training/obstetrica", slow);
    std::vector<StagedFile> files = {file("a.jpg", "image/jpeg", "A")};
    // Were the short limit applied to this upload, it would end at 700 ms, before the reply at
    // 1000 ms, and the result would be an error.
    auto result = client->send_authorized_multipart("me/training/obstetrica", files, TextPart{});
    EXPECT_TRUE(result.has_value());
}

}  // namespace
}  // namespace sormavine::test
