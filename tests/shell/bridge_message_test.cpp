/*
 * Feeds posted page messages to parse_bridge_message and checks that each gives either a call or a
 * refusal, then checks the text reply_envelope builds for answers. Apart from the JSON parser's
 * own reason, refusals are compared as whole strings, so rewording one in the parser fails here.
 * The tests share no state and can run in any order.
 */
#include "shell/bridge_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/page_policy.h"

namespace sormavine {
namespace {

TEST(BridgeMessage, ReadsACallOrRefusesItWithItsReason) {
    // The filler alone is kMaxBridgeMessageBytes long, so the JSON around it takes the message
    // over the limit whatever the constant's value. The text is otherwise a well-formed call,
    // which leaves size as the only ground for refusal.
    const std::string too_large = R"({"id":"1","cmd":"runtime_info","args":{"x":")" +
                                  std::string(kMaxBridgeMessageBytes, 'a') + R"("}})";
    struct Case {
        const char* name;
        bool from_program_page;
        // Without a value, the row stands for a posted message that is not text.
        std::optional<std::string> text;
        // Either the call's name and arguments or the refusal.
        std::optional<std::string> command;
        Json args;
        std::string refusal;
    };
    // "another page's non-text" breaks two rules at once and expects the page refusal, so the
    // sender must be checked before the text. The two id lengths, kMaxCallIdBytes and one more,
    // show that the limit itself is still accepted.
    const Case cases[] = {
        {"a call", true, R"({"id":"c-1","cmd":"runtime_info","args":{"a":1}})", "runtime_info", Json{{"a", 1}}, ""},
        {"arguments left out", true, R"({"id":"c-1","cmd":"runtime_info"})", "runtime_info", Json::object(), ""},
        {"arguments of any kind", true, R"({"id":"c-1","cmd":"x","args":[1]})", "x", Json::array({1}), ""},
        {"an unknown name is still a call", true, R"({"id":"c-1","cmd":"nope"})", "nope", Json::object(), ""},
        {"the longest id", true, R"({"id":")" + std::string(kMaxCallIdBytes, 'a') + R"(","cmd":"x"})", "x",
         Json::object(), ""},
        {"from another page", false, R"({"id":"c-1","cmd":"runtime_info"})", std::nullopt, {},
         "invalid bridge message: not sent by the program's page"},
        {"another page's non-text", false, std::nullopt, std::nullopt, {},
         "invalid bridge message: not sent by the program's page"},
        {"not text", true, std::nullopt, std::nullopt, {}, "invalid bridge message: expected JSON text"},
        {"too large", true, too_large, std::nullopt, {}, "invalid bridge message: too large"},
        {"an array", true, R"([1,2])", std::nullopt, {}, "invalid bridge message: expected an object"},
        {"a string", true, R"("cmd")", std::nullopt, {}, "invalid bridge message: expected an object"},
        {"no name", true, R"({"id":"c-1","args":{}})", std::nullopt, {}, "invalid bridge message: missing command name"},
        {"a name that is no string", true, R"({"id":"c-1","cmd":7})", std::nullopt, {},
         "invalid bridge message: missing command name"},
        {"no id", true, R"({"cmd":"runtime_info"})", std::nullopt, {}, "invalid bridge message: missing or invalid call id"},
        {"an id that is no string", true, R"({"id":7,"cmd":"x"})", std::nullopt, {},
         "invalid bridge message: missing or invalid call id"},
        {"an empty id", true, R"({"id":"","cmd":"x"})", std::nullopt, {}, "invalid bridge message: missing or invalid call id"},
        {"an id too long", true, R"({"id":")" + std::string(kMaxCallIdBytes + 1, 'a') + R"(","cmd":"x"})", std::nullopt,
         {}, "invalid bridge message: missing or invalid call id"},
        {"an id with other characters", true, R"({"id":"a'b","cmd":"x"})", std::nullopt, {},
         "invalid bridge message: missing or invalid call id"},
        {"an id with a non-ASCII letter", true, R"({"id":"ação","cmd":"x"})", std::nullopt, {},
         "invalid bridge message: missing or invalid call id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PostedMessage posted{c.from_program_page, std::nullopt};
        // The string belongs to the cases array, which outlasts the parse, so the posted text
        // stays valid even if the field only refers to it.
        if (c.text) posted.text = *c.text;
        auto message = parse_bridge_message(posted);
        if (c.command) {
            // A fatal check, because reading the call's members below needs a value. It ends the
            // whole test, so later rows do not run.
            ASSERT_TRUE(message.has_value()) << message.error();
            EXPECT_EQ(message->name, *c.command);
            EXPECT_EQ(message->args, c.args);
            // The table has no column for the id, so the parsed id is put back into its JSON form
            // and searched for in the input. For c-1 the needle is "id":"c-1"; the closing quote
            // makes a shortened id such as c- fail.
            EXPECT_NE(c.text->find(R"("id":")" + message->id + '"'), std::string::npos);
        } else {
            ASSERT_FALSE(message.has_value());
            EXPECT_EQ(message.error(), c.refusal);
        }
    }
}

TEST(BridgeMessage, TextThatIsNotJsonIsRefusedWithTheParsersReason) {
    auto message = parse_bridge_message({true, std::string_view("{\"cmd\":")});
    ASSERT_FALSE(message.has_value());
    EXPECT_TRUE(message.error().starts_with("invalid bridge message: ")) << message.error();
    // Being longer than the prefix shows that some reason follows it. The reason's wording is left
    // open because it comes from the JSON parser.
    EXPECT_GT(message.error().size(), std::string("invalid bridge message: ").size());
}

TEST(BridgeMessage, RepliesTravelInOneEnvelope) {
    struct Case {
        CommandReply reply;
        const char* envelope;
    };
    // A CommandReply carries JSON text, which appears in the envelope unquoted, and an empty one
    // becomes null. refusal_reply takes plain text instead, so its result is a JSON string: the
    // inner quote is escaped while ç stays as it is.
    const Case cases[] = {
        {{true, R"({"a":1})"}, R"({"ok":true,"value":{"a":1}})"},
        {{true, "null"}, R"({"ok":true,"value":null})"},
        {{true, ""}, R"({"ok":true,"value":null})"},
        {{false, R"({"code":"x","message":"y"})"}, R"({"ok":false,"error":{"code":"x","message":"y"}})"},
        {{false, ""}, R"({"ok":false,"error":null})"},
        {refusal_reply("command nope not found"), R"({"ok":false,"error":"command nope not found"})"},
        {refusal_reply("aspas \" e ç"), R"({"ok":false,"error":"aspas \" e ç"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.envelope);
        EXPECT_EQ(reply_envelope(c.reply), c.envelope);
    }
    // The name is repeated with its capital R, not changed to the lower-case spelling.
    EXPECT_EQ(unknown_command_text("Runtime_info"), "command Runtime_info not found");
}

}  // namespace
}  // namespace sormavine
