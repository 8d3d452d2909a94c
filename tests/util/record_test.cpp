/*
 * Decodes one small record through RecordReader and compares either its members or the exact
 * complaint. Both tests go through decode_sample, whose single chain of reads serves objects by
 * member name and arrays by position.
 */
#include "util/record.h"

#include <gtest/gtest.h>

namespace sormavine {
namespace {

struct Sample {
    std::string name;
    // Stays empty both when the member is absent and when it is null.
    std::optional<std::string> note;
    std::uint32_t count = 0;
};

Decoded<Sample> decode_sample(const Json& value) {
    Sample out;
    RecordReader reader(value, "Sample");
    // The order of this chain sets the array positions: ["a","n",3] gives name, note and count in
    // turn, so moving a read changes which arrays decode. No step is checked here; a failure comes
    // out through finish.
    reader.read("name", out.name, decode::text).optional("note", out.note, decode::text).read("count", out.count, decode::u32);
    return reader.finish(std::move(out));
}

TEST(RecordReader, ReadsBothFormsAndNamesWhatFails) {
    struct Case {
        const char* name;
        Json input;
        const char* complaint;  // nullptr: decodes to {"a", note?, 3}
        bool with_note = false;
    };
    // [1] is wrong twice, in length and because 1 is not text, and expects the length complaint,
    // so length is checked before elements. The expected 3 elements include the optional note.
    // 4294967296 is 2^32, one above the largest u32, and 3.0 is refused although its value is
    // whole.
    const Case cases[] = {
        {"object, unknown member ignored", Json::parse(R"({"name":"a","count":3,"x":1})"), nullptr},
        {"object with note", Json::parse(R"({"name":"a","note":"n","count":3})"), nullptr, true},
        {"null note is none", Json::parse(R"({"name":"a","note":null,"count":3})"), nullptr},
        {"by position", Json::parse(R"(["a","n",3])"), nullptr, true},
        {"missing member", Json::parse(R"({"count":3})"), "missing field `name`"},
        {"null where text", Json::parse(R"({"name":null,"count":3})"), "invalid type: null, expected a string"},
        {"float where whole", Json::parse(R"({"name":"a","count":3.0})"), "invalid type: floating point, expected u32"},
        {"out of range", Json::parse(R"({"name":"a","count":4294967296})"),
         "invalid value: integer out of range, expected u32"},
        {"too short, whatever the elements", Json::parse(R"([1])"),
         "invalid length 1, expected struct Sample with 3 elements"},
        {"too long", Json::parse(R"(["a",null,3,4])"), "invalid length 4, expected struct Sample with 3 elements"},
        {"not a record", Json("a"), "invalid type: string, expected struct Sample"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_sample(c.input);
        if (c.complaint) {
            ASSERT_FALSE(decoded.has_value());
            EXPECT_EQ(decoded.error(), c.complaint);
            // A refused row has no members to compare.
            continue;
        }
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->name, "a");
        EXPECT_EQ(decoded->note, c.with_note ? std::optional<std::string>("n") : std::nullopt);
        EXPECT_EQ(decoded->count, 3u);
    }
}

TEST(RecordReader, ComplaintsNeverCarryTheValue) {
    // The number stands where text is wanted, so decoding must fail, and its digits are
    // distinctive enough to be searched for in the complaint.
    auto decoded = decode_sample(Json{{"name", "a"}, {"note", 987654}, {"count", 1}});
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().find("987654"), std::string::npos);
}

}  // namespace
}  // namespace sormavine
