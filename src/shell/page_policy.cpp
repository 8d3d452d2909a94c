/*
 * Two stateless decisions: a URI counts as the program's own when it starts with a known origin
 * and the match ends on a path boundary, and a stock menu action stays only when it is on an
 * allow-list.
 */
#include "shell/page_policy.h"

namespace sormavine {

namespace {

// `prefix` followed by the end of the text or by "/", so that an origin never
// matches a longer host or port that begins like it.
bool is_below(std::string_view uri, std::string_view prefix) {
    while (prefix.ends_with('/')) prefix.remove_suffix(1);
    // A prefix that is empty or only slashes matches nothing; without this check an empty URI or a
    // bare path would pass.
    if (prefix.empty() || !uri.starts_with(prefix)) return false;
    std::string_view rest = uri.substr(prefix.size());
    return rest.empty() || rest.front() == '/';
}

}  // namespace

bool is_app_uri(std::string_view uri, std::string_view app_origin, std::string_view dev_server_url) {
    // The bare origin without a slash is not a page here, whereas the development server's bare
    // address is accepted below.
    if (is_below(uri, app_origin) && uri.size() > app_origin.size()) return true;
    return !dev_server_url.empty() && is_below(uri, dev_server_url);
}

bool keeps_context_menu_action(WebKitContextMenuAction action, bool developer_build) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
            return true;
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
            return developer_build;
        // Whatever is not listed goes, custom items and actions added by later WebKit versions
        // included.
        default:
            return false;
    }
}

}  // namespace sormavine
