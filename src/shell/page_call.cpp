/*
 * Calls a JavaScript function body in a web view, with its values passed as named arguments
 * instead of being spliced into the script, so they need no escaping.
 */
#include "shell/page_call.h"

#include <webkit2/webkit2.h>

namespace sormavine {

GVariantPtr page_arguments(std::initializer_list<std::pair<const char*, std::string_view>> values) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    for (const auto& [name, text] : values) {
        // GVariant strings must be valid UTF-8; invalid bytes are replaced in a new copy, which
        // the variant then owns.
        char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        g_variant_builder_add(&builder, "{sv}", name, g_variant_new_take_string(valid));
    }
    // Sinks the builder's floating reference, so the returned pointer owns a full one.
    return GVariantPtr(g_variant_ref_sink(g_variant_builder_end(&builder)));
}

void call_page_function(WebKitWebView* view, const char* body, GVariantPtr arguments, GAsyncReadyCallback done,
                        gpointer data) {
    webkit_web_view_call_async_javascript_function(view, body, -1, arguments.get(), nullptr, nullptr, nullptr, done,
                                                   data);
}

}  // namespace sormavine
