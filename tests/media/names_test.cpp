/*
 * Checks four text helpers with fixed inputs and exact expected outputs: the name an upload is
 * staged under, the name shown for a picked path, lossy UTF-8 decoding and Base64. The first three
 * loop over tables of pairs, so a new case is one more row.
 */
#include <gtest/gtest.h>

#include "media/file_names.h"
#include "util/base64.h"
#include "util/utf8_lossy.h"

namespace sormavine::test {
namespace {

// Only the last suffix is replaced, so "laudo.final.webp" keeps "laudo.final". Spaces and dots are
// trimmed from the ends, including the ideographic and no-break spaces, and "exame" stands in when
// nothing remains.
TEST(StagedFileName, Examples) {
    const std::pair<const char*, const char*> cases[] = {
        {"Exame Final.PNG", "Exame Final.jpg"},
        {"laudo.final.webp", "laudo.final.jpg"},
        {"foto", "foto.jpg"},
        {".png", "exame.jpg"},
        {"..us.. .jpeg", "us.jpg"},
        {"\u3000Ultrassom\u00a0.jpg", "Ultrassom.jpg"},
        {"", "exame.jpg"},
        {" . .png", "exame.jpg"},
    };
    for (const auto& [picked, staged] : cases) EXPECT_EQ(media::staged_file_name(picked), staged) << picked;
}

// A trailing slash or "." component is skipped, but a final ".." gives no name. The two Latin-1
// bytes in the last row each become U+FFFD.
TEST(PickedFileName, LastComponentAsText) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/home/ana/Exames/foto.png", "foto.png"},
        {"relativo.pdf", "relativo.pdf"},
        {"/home/ana/pasta/", "pasta"},
        {"/home/ana/./", "ana"},
        {"/", std::nullopt},
        {"/home/..", std::nullopt},
        {"", std::nullopt},
        {"/tmp/ma\xE7\xE3o.jpg", "ma\uFFFD\uFFFDo.jpg"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(media::picked_file_name(path), name) << path;
}

TEST(Utf8Lossy, MaximalSubpartsBecomeOneReplacement) {
    const std::pair<std::string, std::string> cases[] = {
        {"açaí", "açaí"},
        {"a\x80z", "a\uFFFDz"},
        {"\xE2\x82z", "\uFFFDz"},              // truncated three-byte sequence: one replacement
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate: the second byte is already out of range
        {"\xF0\x9F\x98", "\uFFFD"},
        {"\xF0\x9F\x98\x80", "\U0001F600"},
        {"\xC0\xAF", "\uFFFD\uFFFD"},
        {"\xF5\x80", "\uFFFD\uFFFD"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out);
}

TEST(Base64, StandardAlphabetWithPadding) {
    auto b = [](std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    EXPECT_EQ(encode_base64(b("")), "");
    EXPECT_EQ(encode_base64(b("f")), "Zg==");
    EXPECT_EQ(encode_base64(b("fo")), "Zm8=");
    EXPECT_EQ(encode_base64(b("foo")), "Zm9v");
    // The 24 bits split into 62, 63, 62, 63, which covers both symbols of the standard alphabet.
    EXPECT_EQ(encode_base64(b("\xfb\xff\xbf")), "+/+/");
    EXPECT_EQ(data_url("image/png", b("foob")), "data:image/png;base64,Zm9vYg==");
}

}  // namespace
}  // namespace sormavine::test
