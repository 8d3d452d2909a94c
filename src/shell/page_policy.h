#pragma once
// What the shell lets the page's web view do: which documents may call the
// program's commands, how large one call may be, and which context-menu
// actions the physician sees.
#include <webkit2/webkit2.h>

#include <cstddef>
#include <string_view>

namespace sormavine {

// The largest command message the bridge parses; the page's calls carry
// records and ids, never files.
inline constexpr std::size_t kMaxBridgeMessageBytes = 16 * 1024 * 1024;

// Whether `uri` is a document of the program's own origin, or of the
// development server when the build loads the page from it (empty otherwise).
bool is_app_uri(std::string_view uri, std::string_view app_origin, std::string_view dev_server_url);

// Editing actions only: no reload, no navigation, no downloads, and the
// inspector only in development builds.
bool keeps_context_menu_action(WebKitContextMenuAction action, bool developer_build);

}  // namespace sormavine
