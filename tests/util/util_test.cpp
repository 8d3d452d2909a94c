/*
 * Checks the UUID, text and JSON helpers at the edges of what they accept. Most tests run a list
 * of inputs through one function, and the tests are independent of each other.
 */
#include <gtest/gtest.h>

#include "util/json.h"
#include "util/text.h"
#include "util/uuid.h"

namespace sormavine {
namespace {

TEST(UuidParse, AcceptsTheFourTextForms) {
    const std::string canonical = "5f0c6a43-1b2d-4e8f-9a0b-c1d2e3f4a5b6";
    // Upper-case input is accepted, but to_string gives the lower-case hyphenated form for each of
    // these.
    for (const char* text : {"5f0c6a43-1b2d-4e8f-9a0b-c1d2e3f4a5b6", "5F0C6A43-1B2D-4E8F-9A0B-C1D2E3F4A5B6",
                             "5f0c6a431b2d4e8f9a0bc1d2e3f4a5b6", "{5f0c6a43-1b2d-4e8f-9a0b-c1d2e3f4a5b6}",
                             "urn:uuid:5f0c6a43-1b2d-4e8f-9a0b-c1d2e3f4a5b6", "URN:UUID:5f0c6a43-1b2d-4e8f-9a0b-c1d2e3f4a5b6"}) {
        auto id = Uuid::parse(text);
        ASSERT_TRUE(id.has_value()) << text;
        EXPECT_EQ(id->to_string(), canonical);
    }
    // The last text has the right length, 36, and the right number of hyphens, four, but in the
    // wrong places, so counting alone would not refuse it. Braces are accepted only around the
    // hyphenated form.
    for (const char* text : {"", "5f0c6a43-1b2d-4e8f-9a0b-c1d2e3f4a5b", "5f0c6a43-1b2d-4e8f-9a0b-c1d2e3f4a5b6 ",
                             "5f0c6a43_1b2d-4e8f-9a0b-c1d2e3f4a5b6", "{5f0c6a431b2d4e8f9a0bc1d2e3f4a5b6}",
                             "5f0c6a43-1b2d-4e8f-9a0b-c1d2e3f4a5bg", "5f0c6a431b2d-4e8f-9a0b-c1d2e3f4a5b6-"}) {
        EXPECT_FALSE(Uuid::parse(text).has_value()) << text;
    }
}

TEST(UuidNew, IsVersion4AndDistinct) {
    Uuid a = Uuid::new_v4();
    Uuid b = Uuid::new_v4();
    EXPECT_NE(a, b);
    // In the hyphenated text, index 14 is the version digit and index 19 holds the variant, whose
    // top bits 10 allow only 8, 9, a or b.
    EXPECT_EQ(a.to_string()[14], '4');
    EXPECT_NE(std::string("89ab").find(a.to_string()[19]), std::string::npos);
}

TEST(UnicodeTrim, RemovesWhiteSpaceOnly) {
    struct Case {
        std::string in, out;
    };
    // The literals are split before abc because a hex escape takes every hex digit that follows:
    // "\x85abc" would be read as one escape.
    const Case cases[] = {
        {"  abc  ", "abc"},
        {"\t\n\v\f\r abc", "abc"},
        {"\xC2\x85" "abc" "\xC2\xA0", "abc"},                  // NEL, NO-BREAK SPACE
        {"\xE2\x80\x80" "a b" "\xE3\x80\x80", "a b"},          // EN QUAD, IDEOGRAPHIC SPACE
        {"\xE2\x80\x8B" "abc", "\xE2\x80\x8B" "abc"},          // ZERO WIDTH SPACE is not White_Space
        {"\xEF\xBB\xBF" "abc", "\xEF\xBB\xBF" "abc"},          // BOM is not White_Space
        {"\xE1\xA0\x8E" "abc", "\xE1\xA0\x8E" "abc"},          // MONGOLIAN VOWEL SEPARATOR is not
        {"São Paulo ", "São Paulo"},
        {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.in), c.out) << c.in;
    // These bytes are U+2028 and U+2029, the line and paragraph separators, which count as white
    // space.
    EXPECT_FALSE(is_non_blank("\xE2\x80\xA8\xE2\x80\xA9 "));
    EXPECT_TRUE(is_non_blank(" ß "));
}

TEST(Utf8, RejectsMalformedSequences) {
    EXPECT_TRUE(is_valid_utf8("ação ß 🎉"));
    // In order: an overlong form, the surrogate U+D800, a value above U+10FFFF, a sequence cut
    // short and a lone continuation byte.
    for (std::string bad : {std::string("\xC0\xAF"), std::string("\xED\xA0\x80"), std::string("\xF4\x90\x80\x80"),
                            std::string("\xE2\x82"), std::string("\x80")}) {
        EXPECT_FALSE(is_valid_utf8(bad));
    }
}

TEST(ParseJson, EnforcesDepthAndOptionallyDuplicateKeys) {
    // 200 nested arrays are too deep for the default limit but fit within 256.
    std::string deep(200, '[');
    deep += std::string(200, ']');
    EXPECT_FALSE(parse_json(deep));
    EXPECT_TRUE(parse_json(deep, JsonParseOptions{.max_depth = 256}));

    auto last_wins = parse_json(R"({"a":1,"a":2})");
    ASSERT_TRUE(last_wins);
    EXPECT_EQ((*last_wins.value)["a"], 2);
    EXPECT_FALSE(parse_json(R"({"a":1,"b":{"a":1,"a":2}})", JsonParseOptions{.allow_duplicate_keys = false}));
    // The same key in two sibling objects is no repetition, since keys are compared within one
    // object.
    EXPECT_TRUE(parse_json(R"([{"a":1},{"a":2}])", JsonParseOptions{.allow_duplicate_keys = false}));

    // Only the objects decoded as records refuse a repeated key.
    struct Case {
        const char* text;
        bool ok;
    };
    // The paths cover the top object and the one under its user key. Objects deeper inside user,
    // under other keys or inside arrays may still repeat a key, and the last four rows check this.
    const JsonParseOptions records{.record_paths = {"", "user"}};
    for (const Case& c : {Case{R"({"a":1,"a":2})", false}, Case{R"({"user":{"id":1,"id":2}})", false},
                          Case{R"({"user":{"x":{"k":1,"k":2}}})", true}, Case{R"({"other":{"k":1,"k":2}})", true},
                          Case{R"({"list":[{"user":1},{"k":1,"k":2}]})", true},
                          Case{R"([{"a":1,"a":2}])", true}}) {
        EXPECT_EQ(static_cast<bool>(parse_json(c.text, records)), c.ok) << c.text;
    }

    for (const char* bad : {"", "{", R"({"a":1} x)", "\"\xC3\x28\"", "nul"}) EXPECT_FALSE(parse_json(bad)) << bad;
    // Keys come out sorted at both levels, so the output does not depend on the order in the
    // input.
    EXPECT_EQ(dump_json(*parse_json(R"({"b":1,"a":{"d":1,"c":2}})").value), R"({"a":{"c":2,"d":1},"b":1})");
}

TEST(StrictNumbers, NoConversionBetweenKinds) {
    EXPECT_EQ(json_as_i64(Json::parse("3600")), 3600);
    EXPECT_FALSE(json_as_i64(Json::parse("3600.0")).has_value());
    EXPECT_FALSE(json_as_i64(Json::parse("\"1\"")).has_value());
    EXPECT_FALSE(json_as_u64(Json::parse("-1")).has_value());
    // This is 2^64 - 1, which fits a u64 but not an i64, so the result is empty rather than
    // wrapped to -1.
    EXPECT_FALSE(json_as_i64(Json::parse("18446744073709551615")).has_value());
}

}  // namespace
}  // namespace sormavine
