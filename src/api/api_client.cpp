#include "api/api_client.h"

#include "app/identity.h"
#include "error/messages.h"
#include "error/service_error.h"
#include "util/runtime.h"

namespace sormavine {

namespace {

std::unexpected<CommandError> unauthorized() { return fail(errors::kUnauthorized); }

std::unexpected<CommandError> invalid_server_response() {
    return fail(errors::kInvalidServerResponse);
}

CommandError store_no_answer() { return CommandError::of(store_errors::kNoAnswer); }

// Request bodies must be valid UTF-8; a value that cannot be written is the
// caller's data error, reported before anything is sent.
std::optional<std::string> serialize_body(const Json& body) {
    try {
        return body.dump();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::string bearer_value(std::string_view token) { return "Bearer " + std::string(token); }

bool has_short_limit(std::string_view path) {
    return path == "me" || path == "me/signature" || path.starts_with("auth/") || path.starts_with("me/training");
}

ApiClient::ApiClient(Url base_url, std::shared_ptr<HttpClient> http, std::shared_ptr<SecureStore> store,
                     ApiClientOptions options)
    : base_url_(std::move(base_url)), options_(options), http_(std::move(http)), store_(std::move(store)) {}

Result<std::unique_ptr<ApiClient>> ApiClient::create(std::string_view base_url, std::shared_ptr<SecureStore> store,
                                                     ApiClientOptions options) {
    auto parsed = parse_absolute_url(base_url);
    bool loopback_http = parsed && parsed->scheme == "http" && is_loopback_host(parsed->host);
    auto http = HttpClient::create(HttpSettings{
        .user_agent = kUserAgent, .limits = options.limits, .allow_http_redirects = loopback_http});
    if (!http) return std::unexpected(std::move(http.error()));
    if (!parsed) return fail(errors::kInvalidAddress);
    if (parsed->scheme != "https" && !loopback_http) {
        return fail(errors::kHttpsRequired);
    }
    Url url = std::move(*parsed);
    url.query.reset();
    url.fragment.reset();
    if (!url.path.ends_with('/')) url.path += '/';
    return std::unique_ptr<ApiClient>(new ApiClient(std::move(url), std::move(*http), std::move(store), options));
}

Result<std::string> ApiClient::api_url(std::string_view path) const {
    while (path.starts_with('/')) path.remove_prefix(1);
    auto resolved = resolve_below(base_url_, path);
    if (!resolved) return fail(errors::kInvalidAddress);
    return resolved->serialize();
}

std::optional<std::string> ApiClient::access_token() const {
    std::shared_lock lock(token_mutex_);
    return access_token_;
}

void ApiClient::set_access_token(std::optional<std::string> token) {
    std::unique_lock lock(token_mutex_);
    access_token_ = std::move(token);
}

Result<std::optional<std::string>> ApiClient::load_refresh_token() {
    auto store = store_;
    return run_blocking<std::optional<std::string>>([store] { return store->load_refresh_token(); },
                                                    store_no_answer());
}

Result<void> ApiClient::save_refresh_token(const std::string& token) {
    auto store = store_;
    return run_blocking<void>([store, token] { return store->save_refresh_token(token); }, store_no_answer());
}

Result<void> ApiClient::delete_refresh_token() {
    auto store = store_;
    return run_blocking<void>([store] { return store->delete_refresh_token(); }, store_no_answer());
}

Result<HttpResponse> ApiClient::send_json_request(HttpMethod method, std::string_view path,
                                                  const std::optional<Json>& body,
                                                  const std::optional<std::string>& token,
                                                  std::optional<std::chrono::milliseconds> total_limit,
                                                  std::optional<std::size_t> body_cap) {
    auto url = api_url(path);
    if (!url) return std::unexpected(std::move(url.error()));
    HttpRequest request;
    request.method = method;
    request.url = std::move(*url);
    request.total_limit = total_limit;
    request.body_cap = body_cap.value_or(options_.json_body_cap);
    if (token) request.headers.push_back({"Authorization", bearer_value(*token)});
    // Without a token the body is a code, a phone number or a refresh token.
    request.body_carries_secret = !token && body;
    if (body) {
        auto text = serialize_body(*body);
        if (!text) return fail(errors::kInvalidRequest);
        request.body = std::move(*text);
        request.content_type = "application/json";
    }
    return http_->send(request);
}

Result<HttpResponse> ApiClient::send_with_token(HttpMethod method, std::string_view path, const std::string& token,
                                                const std::optional<Json>& body, std::optional<std::size_t> body_cap) {
    std::optional<std::chrono::milliseconds> limit;
    if (has_short_limit(path)) limit = options_.short_request_limit;
    return send_json_request(method, path, body, token, limit, body_cap);
}

Result<HttpResponse> ApiClient::send_public(HttpMethod method, std::string_view path, const std::optional<Json>& body,
                                            std::optional<std::chrono::milliseconds> total_limit,
                                            std::optional<std::size_t> body_cap) {
    return send_json_request(method, path, body, std::nullopt, total_limit, body_cap);
}

Result<std::string> ApiClient::token_for_retry(const std::string& refused) {
    auto current = access_token();
    if (!current) return unauthorized();
    if (*current != refused) return *current;
    auto session = refresh_session();
    if (!session) return std::unexpected(clear_session_if_unauthorized(std::move(session.error())));
    return std::move(session->access_token);
}

Result<HttpResponse> ApiClient::send_authorized(HttpMethod method, std::string_view path,
                                                const std::optional<Json>& body, std::optional<std::size_t> body_cap) {
    auto token = access_token();
    if (!token) return unauthorized();
    auto first = send_with_token(method, path, *token, body, body_cap);
    if (!first || first->status() != 401) return first;

    std::lock_guard refresh(refresh_lock_);
    auto retry_token = token_for_retry(*token);
    if (!retry_token) return std::unexpected(std::move(retry_token.error()));
    auto retry = send_with_token(method, path, *retry_token, body, body_cap);
    if (!retry || retry->status() != 401) return retry;
    if (auto cleared = clear_session(); !cleared) return std::unexpected(std::move(cleared.error()));
    return unauthorized();
}

Result<Json> ApiClient::request_json(HttpMethod method, std::string_view path, const std::optional<Json>& body) {
    auto response = send_authorized(method, path, body);
    if (!response) return std::unexpected(std::move(response.error()));
    return read_json_response(*response);
}

Result<HttpResponse> ApiClient::send_multipart_with_token(std::string_view path, std::span<const StagedFile> files,
                                                          const TextPart& text, const std::string& token,
                                                          std::string_view file_part) {
    auto multipart = build_multipart(files, text, file_part);
    if (!multipart) return std::unexpected(std::move(multipart.error()));
    auto url = api_url(path);
    if (!url) return std::unexpected(std::move(url.error()));
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = std::move(*url);
    request.headers.push_back({"Authorization", bearer_value(token)});
    request.body_carries_secret = false;
    request.body_cap = options_.json_body_cap;
    request.body = std::move(multipart->body);
    request.content_type = std::move(multipart->content_type);
    return http_->send(request);
}

Result<Json> ApiClient::send_authorized_multipart(std::string_view path, std::span<const StagedFile> files,
                                                  const TextPart& text, std::string_view file_part) {
    auto token = access_token();
    if (!token) return unauthorized();
    auto first = send_multipart_with_token(path, files, text, *token, file_part);
    if (!first) return std::unexpected(std::move(first.error()));
    if (first->status() != 401) return read_json_response(*first);

    std::lock_guard refresh(refresh_lock_);
    auto retry_token = token_for_retry(*token);
    if (!retry_token) return std::unexpected(std::move(retry_token.error()));
    auto retry = send_multipart_with_token(path, files, text, *retry_token, file_part);
    if (!retry) return std::unexpected(std::move(retry.error()));
    if (retry->status() != 401) return read_json_response(*retry);
    if (auto cleared = clear_session(); !cleared) return std::unexpected(std::move(cleared.error()));
    return unauthorized();
}

Result<SessionWire> ApiClient::refresh_session() {
    auto stored = load_refresh_token();
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (!*stored) return unauthorized();
    Json body = {{"refresh_token", std::move(**stored)}};
    auto response = send_public(HttpMethod::Post, "auth/refresh", body, options_.short_request_limit);
    if (!response) return std::unexpected(std::move(response.error()));
    auto session = read_session_response(*response);
    if (!session) return session;
    if (auto saved = save_refresh_token(session->refresh_token); !saved) {
        set_access_token(std::nullopt);
        (void)delete_refresh_token();
        return std::unexpected(std::move(saved.error()));
    }
    set_access_token(session->access_token);
    return session;
}

Result<void> ApiClient::clear_session() {
    set_access_token(std::nullopt);
    return delete_refresh_token();
}

CommandError ApiClient::clear_session_if_unauthorized(CommandError refresh_error) {
    if (refresh_error.code == errors::kUnauthorized.code) {
        if (auto cleared = clear_session(); !cleared) return std::move(cleared.error());
    }
    return refresh_error;
}

Result<void> ApiClient::revoke_session(const std::string& refresh_token) {
    Json body = {{"refresh_token", refresh_token}};
    auto response = send_public(HttpMethod::Post, "auth/logout", body, std::nullopt, kErrorBodyCap);
    if (!response) return std::unexpected(std::move(response.error()));
    if (!response->is_success()) return std::unexpected(error_from_response(*response));
    return {};
}

CommandError error_from_response(const HttpResponse& response) {
    auto body = response.read_body(kErrorBodyCap);
    std::optional<std::string_view> text;
    if (body) text = *body;
    return error_from_status_and_body(response.status(), text);
}

Result<Json> read_json_response(const HttpResponse& response) {
    if (!response.is_success()) return std::unexpected(error_from_response(response));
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
    return decode_session_wire(*body);
}

}  // namespace sormavine
