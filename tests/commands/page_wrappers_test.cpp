// The page's command wrappers against the native table: every command the
// page calls exists, and the page sends exactly the argument keys it reads.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "commands/dispatcher.h"

namespace sormavine {
namespace {

// A path that cannot be opened yields an empty string, not an error, which is why the test asserts
// that the text is not empty before it searches it.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The top-level keys of the object literal that starts at `open` ("{ id, input: { ... } }").
std::set<std::string> object_keys(const std::string& text, std::size_t open) {
    std::set<std::string> keys;
    std::string current;
    bool in_value = false;
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        char c = text[i];
        if (c == '{' || c == '[' || c == '(') {
            // Only the outermost opening bracket skips the rest of the pass here. A nested one
            // raises the depth to 2 and is dropped by the depth check, so keys inside a value are
            // not collected.
            if (depth++ == 0) continue;
        } else if (c == '}' || c == ']' || c == ')') {
            if (--depth == 0) break;
        }
        if (depth != 1) continue;
        if (c == ',') {
            in_value = false;
            continue;
        }
        if (c == ':') in_value = true;
        if (in_value) continue;
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            current += c;
        } else if (!current.empty()) {
            keys.insert(current);
            current.clear();
        }
    }
    // A key followed by a value stays pending until that value is over. In `{ id, input: { a } }`
    // the space after the comma stores `id`, but the closing brace ends the loop with `input`
    // still in `current`.
    if (!current.empty()) keys.insert(current);
    return keys;
}

TEST(PageWrappers, CallOnlyCommandsOfTheTableWithItsArgumentKeys) {
    // Group 1 is the command name. Group 2 takes part only when an object literal follows the
    // name, and it ends on that literal's brace. The `re` delimiter is needed because the pattern
    // itself contains `)"`.
    const std::regex call(R"re(invoke(?:Parsed|Command)\(\s*(?:[\w.]+(?:\(\))?\s*,\s*)?"(\w+)"\s*(,\s*\{)?)re");
    std::size_t found = 0;
    for (const char* file : {"/web/src/lib/commands/commands.ts", "/web/src/lib/commands/session.ts",
                             "/web/src/lib/commands/client.ts"}) {
        const std::string text = read_text(std::string(SORMAVINE_SOURCE_DIR) + file);
        ASSERT_FALSE(text.empty()) << file;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[1];
            SCOPED_TRACE(name);
            ++found;
            const CommandSpec* spec = find_command(name);
            ASSERT_NE(spec, nullptr);
            std::set<std::string> sent;
            if ((*it)[2].matched) {
                // The last character of group 2 is the opening brace, where object_keys has to
                // start. Without a literal `sent` stays empty, so the command must read no
                // arguments.
                sent = object_keys(text, static_cast<std::size_t>(it->position(2) + it->length(2) - 1));
            }
            const std::set<std::string> read(spec->arguments.begin(), spec->arguments.end());
            // Equality of the sets fails in both directions: for a key the command does not read
            // and for one the page leaves out.
            EXPECT_EQ(sent, read);
        }
    }
    // Guards the pattern itself: the wrappers were found.
    EXPECT_GT(found, 40u);
}

}  // namespace
}  // namespace sormavine
