#pragma once
// The page's side door into the program: script messages posted to the
// "sormavine" handler become command calls, their replies go back as the
// message's reply, and per-call channels deliver frames to the page.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/command.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace sormavine {

// The main-thread view of a web view that may go away while workers still
// hold channels to it.
struct ViewHandle {
    WebKitWebView* view = nullptr;  // main thread only; null once destroyed
};

// One window's end of the bridge.
struct BridgeEndpoint {
    std::string window_label;
    std::shared_ptr<ViewHandle> view;
    std::function<bool(std::string_view uri)> is_program_page;
    // Returns false, leaving the call in place, when the name is not a command.
    std::function<bool(CommandCall&)> dispatch;
};

// Registers the message handler on `manager`; `endpoint` must outlive it.
void attach_bridge(WebKitUserContentManager* manager, BridgeEndpoint* endpoint);

}  // namespace sormavine
