/*
 * Checks two decisions that need no web view: which page addresses is_app_uri admits, and which
 * WebKit context menu actions keeps_context_menu_action leaves in place. Both are asked directly
 * with plain values.
 */
#include <gtest/gtest.h>

#include "shell/page_policy.h"

namespace sormavine {
namespace {

TEST(PagePolicy, OnlyTheProgramsOwnDocumentsMayCallCommands) {
    struct Case {
        const char* uri;
        // A dev server's address is admitted besides the program's own: the page on port 1420 is
        // refused without it and allowed with it.
        const char* dev_server;
        bool allowed;
    };
    const Case cases[] = {
        {"sormavine://localhost/index.html", "", true},
        {"sormavine://localhost/", "", true},
        {"sormavine://localhost", "", false},
        {"sormavine://localhost.evil.example/index.html", "", false},
        {"sormavine://localhostx/index.html", "", false},
        {"https://example.com/index.html", "", false},
        {"about:blank", "", false},
        {"data:text/html,<script></script>", "", false},
        {"", "", false},
        {"http://127.0.0.1:1420/", "", false},
        {"http://127.0.0.1:1420/", "http://127.0.0.1:1420/", true},
        {"http://127.0.0.1:1420/src/main.ts", "http://127.0.0.1:1420/", true},
        {"http://127.0.0.1:14200/", "http://127.0.0.1:1420/", false},
        {"sormavine://localhost/index.html", "http://127.0.0.1:1420/", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_app_uri(c.uri, "sormavine://localhost", c.dev_server), c.allowed) << c.uri << " " << c.dev_server;
    }
}

TEST(PagePolicy, ContextMenuKeepsEditingActionsOnly) {
    for (auto action : {WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS}) {
        EXPECT_TRUE(keeps_context_menu_action(action, false)) << action;
    }
    for (auto action : {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
                        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
                        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
                        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, WEBKIT_CONTEXT_MENU_ACTION_STOP,
                        WEBKIT_CONTEXT_MENU_ACTION_CUSTOM}) {
        EXPECT_FALSE(keeps_context_menu_action(action, false)) << action;
    }
    // The second argument alone changes the answer here, since the same action is refused above
    // with false.
    EXPECT_TRUE(keeps_context_menu_action(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, true));
}

}  // namespace
}  // namespace sormavine
