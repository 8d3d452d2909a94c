/*
 * Answers requests on the custom schemes from memory. Each request is copied into a SchemeRequest,
 * passed to the handler of its SchemeEntry, and the response goes back to WebKit as a memory
 * stream over the handler's own buffer. WebKit holds the entry as a plain pointer, so the entries
 * have to stay alive and in place while requests can arrive.
 */
#include "shell/uri_schemes.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "util/gobject_ptr.h"
#include "shell/web_view.h"

namespace sormavine {

namespace {

// The body as GBytes without copying it: the bytes stay owned by the
// response's buffer, which the GBytes keeps alive.
template <typename Buffer>
GBytes* bytes_sharing(std::shared_ptr<Buffer> buffer) {
    // GLib can carry only a plain pointer, so the shared_ptr itself is put on the heap; the free
    // function deletes it with the last GBytes reference, which releases the buffer.
    auto* owner = new std::shared_ptr<Buffer>(std::move(buffer));
    return g_bytes_new_with_free_func((*owner)->data(), (*owner)->size(),
                                      [](gpointer data) { delete static_cast<std::shared_ptr<Buffer>*>(data); }, owner);
}

// A set shared_body wins over `body` even when its vector is empty. Otherwise the string is moved
// into a shared buffer of its own, so the bytes outlive the response.
GBytes* body_bytes(SchemeResponse&& response) {
    if (response.shared_body) return bytes_sharing(std::move(response.shared_body));
    return bytes_sharing(std::make_shared<const std::string>(std::move(response.body)));
}

// A null from WebKit leaves a field at its default, except that a missing or empty method becomes
// `GET`. An absent Origin header stays unset, which a handler can tell from an empty one.
SchemeRequest read_request(WebKitURISchemeRequest* request) {
    SchemeRequest req;
    if (const char* method = webkit_uri_scheme_request_get_http_method(request)) req.method = method;
    if (req.method.empty()) req.method = "GET";
    if (const char* uri = webkit_uri_scheme_request_get_uri(request)) req.uri = uri;
    if (const char* path = webkit_uri_scheme_request_get_path(request)) req.path = path;
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) req.window_label = window_label_of(view);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        if (const char* origin = soup_message_headers_get_one(headers, "Origin")) req.origin = origin;
    }
    return req;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* entry = static_cast<SchemeEntry*>(data);
    SchemeResponse response;
    // An exception must not unwind through WebKit's C frames, so it ends here as a plain 500 that
    // carries no detail.
    try {
        response = entry->handler(read_request(request));
    } catch (...) {
        response = SchemeResponse{500, "text/plain; charset=utf-8", {{"Content-Type", "text/plain; charset=utf-8"}}, "error"};
    }
    // Only the body buffer is moved out; status, content type and headers are still read from
    // `response` below.
    GBytesPtr bytes(body_bytes(std::move(response)));
    const gsize size = g_bytes_get_size(bytes.get());
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto reply = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(reply.get(), response.status, nullptr);
    if (!response.content_type.empty()) webkit_uri_scheme_response_set_content_type(reply.get(), response.content_type.c_str());
    // Appending keeps repeated header names. The reply takes ownership of this object, so it is
    // not freed here.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

}  // namespace

void register_uri_schemes(WebKitWebContext* context, const std::vector<std::unique_ptr<SchemeEntry>>& schemes) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const auto& scheme : schemes) {
        // The pointer stays valid when the vector grows, because each entry has its own
        // allocation. The null destroy callback leaves ownership with the caller.
        webkit_web_context_register_uri_scheme(context, scheme->scheme.c_str(), on_scheme_request, scheme.get(), nullptr);
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme->scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme->scheme.c_str());
    }
}

}  // namespace sormavine
