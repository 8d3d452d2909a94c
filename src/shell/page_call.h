#pragma once
// Calls from the native side into the page: a function body run in the page,
// its values passed as arguments, so that no text of ours or of the service's
// ever becomes script source.
#include <gio/gio.h>

#include <initializer_list>
#include <string_view>
#include <utility>

#include "util/gobject_ptr.h"

typedef struct _WebKitWebView WebKitWebView;

namespace sormavine {

// `a{sv}` of text values by name, each made valid UTF-8, as a reference of our
// own (never a floating one).
GVariantPtr page_arguments(std::initializer_list<std::pair<const char*, std::string_view>> values);

// Runs `body` as an async function of the page whose parameters are the
// members of `arguments`; `done`, when given, receives the outcome. WebKit only
// reads the arguments during the call and takes no reference to them, so they
// are released here on return: a floating reference handed to WebKit is never
// released, and every reply or frame sent that way would stay in memory.
void call_page_function(WebKitWebView* view, const char* body, GVariantPtr arguments,
                        GAsyncReadyCallback done = nullptr, gpointer data = nullptr);

}  // namespace sormavine
