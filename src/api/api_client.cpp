/*
 * Carries requests to the service and keeps the session's two tokens in step. The public calls
 * fill in an ApiRequest and pass it to exchange, which has send_once build and send it, and on a
 * 401 takes refresh_lock_, obtains a token from token_for_retry and sends once more. The refresh
 * is itself a request, but one with Auth::None, which leaves exchange before the lock;
 * refresh_lock_ is not recursive, so that path must stay free of it. Replies become JSON, a
 * session or a CommandError in the free functions at the end.
 */
#include "api/api_client.h"

#include "error/messages.h"
#include "error/service_error.h"
#include "util/identity.h"
#include "util/runtime.h"

namespace sormavine {

namespace {

std::unexpected<CommandError> unauthorized() { return fail(errors::kUnauthorized); }

std::unexpected<CommandError> invalid_server_response() { return fail(errors::kInvalidServerResponse); }

CommandError store_no_answer() { return CommandError::of(store_errors::kNoAnswer); }

// Request bodies must be valid UTF-8; a value that cannot be written is the
// caller's data error, reported before anything is sent.
std::optional<std::string> serialize_body(const Json& body) {
    try {
        return body.dump();
    } catch (...) {
        // send_once answers this with kInvalidRequest, so an exception from dump does not leave
        // the client.
        return std::nullopt;
    }
}

ApiRequest json_request(HttpMethod method, std::string_view path, Auth auth, const std::optional<Json>& body) {
    ApiRequest request{.method = method, .path = path, .auth = auth};
    // Only the address is kept, so the caller's optional must outlive the request. An engaged
    // optional holding JSON null is still a body and is sent as "null"; only an empty optional
    // means no body.
    if (body) request.body = &*body;
    return request;
}

}  // namespace

std::string bearer_value(std::string_view token) { return "Bearer " + std::string(token); }

bool has_short_limit(std::string_view path) {
    // The text is compared as given, before api_url drops leading slashes: "me" matches but "/me"
    // does not. The last prefix has no slash after it, so it also covers longer names such as
    // "me/training-x".
    return path == "me" || path == "me/signature" || path.starts_with("auth/") || path.starts_with("me/training");
}

ApiClient::ApiClient(Url base_url, std::shared_ptr<HttpClient> http, std::shared_ptr<SecureStore> store,
                     ApiClientOptions options)
    : base_url_(std::move(base_url)), options_(options), http_(std::move(http)), store_(std::move(store)) {}

Result<std::unique_ptr<ApiClient>> ApiClient::create(std::string_view base_url, std::shared_ptr<SecureStore> store,
                                                     ApiClientOptions options) {
    auto parsed = parse_absolute_url(base_url);
    bool loopback_http = parsed && parsed->scheme == "http" && is_loopback_host(parsed->host);
    // Redirects to plain http are allowed only when the base address is itself http on a loopback
    // host. That is why the address is parsed first, although a failure to create the client is
    // reported ahead of a bad address.
    auto http = HttpClient::create(
        HttpSettings{.user_agent = kUserAgent, .limits = options.limits, .allow_http_redirects = loopback_http});
    if (!http) return std::unexpected(std::move(http.error()));
    if (!parsed) return fail(errors::kInvalidAddress);
    if (parsed->scheme != "https" && !loopback_http) {
        return fail(errors::kHttpsRequired);
    }
    Url url = std::move(*parsed);
    url.query.reset();
    url.fragment.reset();
    // Under the URL rules a relative path replaces whatever follows the last slash of the base.
    // With "/v1/" the path "me" gives "/v1/me"; with "/v1" it would give "/me".
    if (!url.path.ends_with('/')) url.path += '/';
    return std::unique_ptr<ApiClient>(new ApiClient(std::move(url), std::move(*http), std::move(store), options));
}

// A leading slash would make the path start at the host's root, and two would make it name another
// host, so "me" and "//me" are brought to the same relative form before resolving.
Result<std::string> ApiClient::api_url(std::string_view path) const {
    while (path.starts_with('/')) path.remove_prefix(1);
    auto resolved = resolve_below(base_url_, path);
    if (!resolved) return fail(errors::kInvalidAddress);
    return resolved->serialize();
}

// Returns a copy, which another thread can outdate at once; token_for_retry compares tokens for
// this reason.
std::optional<std::string> ApiClient::access_token() const {
    std::shared_lock lock(token_mutex_);
    return access_token_;
}

void ApiClient::set_access_token(std::optional<std::string> token) {
    std::unique_lock lock(token_mutex_);
    access_token_ = std::move(token);
}

Result<std::optional<std::string>> ApiClient::load_refresh_token() {
    // The worker's lambda holds its own reference, so the store stays alive even if the work
    // outlasts this call. The token to save is captured by value for the same reason.
    auto store = store_;
    return run_blocking<std::optional<std::string>>([store] { return store->load_refresh_token(); }, store_no_answer());
}

Result<void> ApiClient::save_refresh_token(const std::string& token) {
    auto store = store_;
    return run_blocking<void>([store, token] { return store->save_refresh_token(token); }, store_no_answer());
}

Result<void> ApiClient::delete_refresh_token() {
    auto store = store_;
    return run_blocking<void>([store] { return store->delete_refresh_token(); }, store_no_answer());
}

Result<HttpResponse> ApiClient::send_once(const ApiRequest& description, const std::optional<std::string>& token) {
    // An upload's files are checked before its path: a bad file is reported
    // whatever the path.
    std::optional<MultipartBody> multipart;
    if (const auto* upload = std::get_if<UploadBody>(&description.body)) {
        auto built = build_multipart(upload->files, upload->text, upload->file_part);
        if (!built) return std::unexpected(std::move(built.error()));
        multipart = std::move(*built);
    }
    auto url = api_url(description.path);
    if (!url) return std::unexpected(std::move(url.error()));
    HttpRequest request;
    request.method = description.method;
    request.url = std::move(*url);
    request.total_limit = description.total_limit;
    request.body_cap = description.body_cap.value_or(options_.json_body_cap);
    if (token) request.headers.push_back({"Authorization", bearer_value(*token)});
    bool has_body = !std::holds_alternative<std::monostate>(description.body);
    // The default is true for "auth/refresh", which has a body and no token, and false for a GET
    // without a body or for anything sent with the bearer token.
    request.body_carries_secret = description.body_carries_secret.value_or(!token && has_body);
    request.abandoned = description.abandoned;
    if (const auto* json = std::get_if<const Json*>(&description.body)) {
        auto text = serialize_body(**json);
        if (!text) return fail(errors::kInvalidRequest);
        request.body = std::move(*text);
        request.content_type = "application/json";
    } else if (const auto* text = std::get_if<TextBody>(&description.body)) {
        // TextBody only views the caller's text; the HTTP request gets its own copy.
        request.body = std::string(text->text);
        request.content_type = std::string(text->content_type);
    } else if (multipart) {
        request.body = std::move(multipart->body);
        request.content_type = std::move(multipart->content_type);
    }
    return http_->send(request);
}

Result<std::string> ApiClient::token_for_retry(const std::string& refused) {
    auto current = access_token();
    if (!current) return unauthorized();
    // Suppose two requests are refused with token A. The first to get the lock refreshes to B; the
    // second then finds B instead of A and retries with it, without spending the new refresh
    // token. If the session was cleared meanwhile, the check above ends the request with no
    // refresh at all.
    if (*current != refused) return *current;
    auto session = refresh_session();
    if (!session) return std::unexpected(clear_session_if_unauthorized(std::move(session.error())));
    return std::move(session->access_token);
}

template <typename T, typename Finish>
Result<T> ApiClient::exchange(const ApiRequest& request, Finish finish) {
    // Without the token a 401 is an ordinary reply and goes to finish; neither the lock nor the
    // session is touched.
    if (request.auth == Auth::None) {
        auto response = send_once(request, std::nullopt);
        if (!response) return std::unexpected(std::move(response.error()));
        return finish(std::move(*response));
    }
    auto token = access_token();
    if (!token) return unauthorized();
    auto first = send_once(request, token);
    if (!first) return std::unexpected(std::move(first.error()));
    if (first->status() != 401) return finish(std::move(*first));

    // Held until the function returns, through the retry and finish, so refreshes started here run
    // one at a time. Requests whose first reply is not a 401 never wait for it.
    std::lock_guard refresh(refresh_lock_);
    auto retry_token = token_for_retry(*token);
    if (!retry_token) return std::unexpected(std::move(retry_token.error()));
    // The same description is built into a new request, so the views, the JSON and the upload
    // files it refers to must still be there.
    auto retry = send_once(request, std::move(*retry_token));
    if (!retry) return std::unexpected(std::move(retry.error()));
    if (retry->status() != 401) return finish(std::move(*retry));
    // A 401 for the retry token ends the session. If the stored token cannot be deleted, that
    // store error is returned instead of unauthorized.
    if (auto cleared = clear_session(); !cleared) return std::unexpected(std::move(cleared.error()));
    return unauthorized();
}

Result<HttpResponse> ApiClient::send(const ApiRequest& request) {
    return exchange<HttpResponse>(request,
                                  [](HttpResponse&& response) -> Result<HttpResponse> { return std::move(response); });
}

Result<HttpResponse> ApiClient::send_authorized(HttpMethod method, std::string_view path,
                                                const std::optional<Json>& body, std::optional<std::size_t> body_cap) {
    auto request = json_request(method, path, Auth::Bearer, body);
    if (has_short_limit(path)) request.total_limit = options_.short_request_limit;
    request.body_cap = body_cap;
    return send(request);
}

Result<Json> ApiClient::request_json(HttpMethod method, std::string_view path, const std::optional<Json>& body) {
    auto response = send_authorized(method, path, body);
    if (!response) return std::unexpected(std::move(response.error()));
    return read_json_response(*response);
}

Result<HttpResponse> ApiClient::send_public(HttpMethod method, std::string_view path, const std::optional<Json>& body,
                                            std::optional<std::chrono::milliseconds> total_limit,
                                            std::optional<std::size_t> body_cap) {
    auto request = json_request(method, path, Auth::None, body);
    request.total_limit = total_limit;
    request.body_cap = body_cap;
    return send(request);
}

Result<Json> ApiClient::send_authorized_multipart(std::string_view path, std::span<const StagedFile> files,
                                                  const TextPart& text, std::string_view file_part) {
    ApiRequest request{.method = HttpMethod::Post,
                       .path = path,
                       .body = UploadBody{.files = files, .text = text, .file_part = file_part}};
    return exchange<Json>(request, [](HttpResponse&& response) { return read_json_response(response); });
}

Result<SessionWire> ApiClient::refresh_session() {
    auto stored = load_refresh_token();
    if (!stored) return std::unexpected(std::move(stored.error()));
    // With nothing stored there is no request to make. token_for_retry sees the unauthorized code
    // and drops the access token as well.
    if (!*stored) return unauthorized();
    Json body = {{"refresh_token", std::move(**stored)}};
    auto response = send_public(HttpMethod::Post, "auth/refresh", body, options_.short_request_limit);
    if (!response) return std::unexpected(std::move(response.error()));
    auto session = read_session_response(*response);
    // A failed request or an unreadable reply leaves both tokens as they were; dropping them is
    // left to the caller, which does so only for unauthorized.
    if (!session) return session;
    // The new refresh token is saved before the new access token is published, so no request uses
    // a session that could not be stored. When the save fails both tokens go, and its error is
    // reported whatever the deletion returns.
    if (auto saved = save_refresh_token(session->refresh_token); !saved) {
        set_access_token(std::nullopt);
        (void)delete_refresh_token();
        return std::unexpected(std::move(saved.error()));
    }
    set_access_token(session->access_token);
    return session;
}

Result<void> ApiClient::clear_session() {
    // Memory comes first: even when the store fails to delete, later requests find no access token
    // and stop.
    set_access_token(std::nullopt);
    return delete_refresh_token();
}

CommandError ApiClient::clear_session_if_unauthorized(CommandError refresh_error) {
    // Other errors, such as a lost connection, pass through unchanged and keep the session, so a
    // later request can try the refresh again.
    if (refresh_error.code == errors::kUnauthorized.code) {
        if (auto cleared = clear_session(); !cleared) return std::move(cleared.error());
    }
    return refresh_error;
}

Result<void> ApiClient::revoke_session(const std::string& refresh_token) {
    Json body = {{"refresh_token", refresh_token}};
    // The success body is never read, so the small error cap is enough. No short limit is passed,
    // and send_public does not consult has_short_limit, so the client-wide limit applies despite
    // the "auth/" path.
    auto response = send_public(HttpMethod::Post, "auth/logout", body, std::nullopt, kErrorBodyCap);
    if (!response) return std::unexpected(std::move(response.error()));
    if (!response->is_success()) return std::unexpected(error_from_response(*response));
    return {};
}

CommandError error_from_response(const HttpResponse& response) {
    auto body = response.read_body(kErrorBodyCap);
    // Stays empty when the body cannot be read, so the error is then formed from the status alone.
    // The view needs body to remain in scope until the call below.
    std::optional<std::string_view> text;
    if (body) text = *body;
    return error_from_status_and_body(response.status(), text);
}

Result<Json> read_json_response(const HttpResponse& response) {
    if (!response.is_success()) return std::unexpected(error_from_response(response));
    // The bound is the constant kJsonBodyCap, whatever json_body_cap the client was given.
    auto body = response.read_body(kJsonBodyCap);
    if (!body) return invalid_server_response();
    auto parsed = parse_json(*body);
    if (!parsed) return invalid_server_response();
    return std::move(*parsed.value);
}

Result<SessionWire> read_session_response(const HttpResponse& response) {
    if (!response.is_success()) return std::unexpected(error_from_response(response));
    auto body = response.read_body(kJsonBodyCap);
    if (!body) return invalid_server_response();
    // Decoded straight from the text, so a malformed session is reported with the decoder's own
    // error.
    return decode_session_wire(*body);
}

}  // namespace sormavine
