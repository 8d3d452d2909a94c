#pragma once
// The only way to the service's REST API: the base URL, the shared HTTP
// client, the access token in memory, the refresh token in the secure store
// and the lock that orders refreshes.
//
// Lock order: refresh_lock() first, then the access-token lock inside it. The
// access-token lock is held only to copy or replace the token, never across a
// request or a store call.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "api/http_client.h"
#include "api/multipart.h"
#include "api/secure_store.h"
#include "api/session_records.h"
#include "api/url.h"
#include "error/command_error.h"
#include "error/messages.h"
#include "files/staged_file.h"
#include "util/json.h"

namespace sormavine {

struct ApiClientOptions {
    HttpLimits limits;  // client-wide: connect 60 s, 60 s between reads, 180 s in all
    // Whole-request limit of "me", "me/signature", "auth/..." and
    // "me/training..." requests and of the token refresh.
    std::chrono::milliseconds short_request_limit{std::chrono::seconds(20)};
    // Whole-request limit of the report-schema fetch.
    std::chrono::milliseconds schema_timeout{std::chrono::seconds(10)};
    // The most bytes read of a 2xx JSON body.
    std::size_t json_body_cap = kJsonBodyCap;
};

// "Bearer " followed by the token, for requests built by hand.
std::string bearer_value(std::string_view token);

// True when `path`, as the caller wrote it, gets the short whole-request
// limit instead of the client's.
bool has_short_limit(std::string_view path);

// Whether a request goes with the bearer token, refreshed once after a 401.
enum class Auth { None, Bearer };

// A body already written, sent as it is.
struct TextBody {
    std::string_view text;
    std::string_view content_type = "application/json";
};

// Uploads: one part per file, named `file_part` ("image" for exam files,
// "logo" for the clinic logo), then the text part (none when its name is
// empty). Built again from the same files for a retry.
struct UploadBody {
    std::span<const StagedFile> files;
    TextPart text;
    std::string_view file_part = "image";
};

// One request to the service, described once; ApiClient::send builds it.
// Everything it refers to must outlive the call.
struct ApiRequest {
    HttpMethod method = HttpMethod::Get;
    std::string_view path;
    Auth auth = Auth::Bearer;
    std::variant<std::monostate, const Json*, TextBody, UploadBody> body;
    // Replaces the client's whole-request limit.
    std::optional<std::chrono::milliseconds> total_limit;
    // The most bytes kept of a 2xx body; by default the client's JSON cap.
    std::optional<std::size_t> body_cap;
    // By default a body sent without the bearer token carries a secret (a
    // code, a phone number, a refresh token) and nothing else does.
    std::optional<bool> body_carries_secret;
    // Gives up this request's own attempts (HttpRequest::abandoned). A token
    // refresh between them is never given up: the service may already have
    // replaced the stored refresh token, and only its answer carries the new one.
    std::function<bool()> abandoned;
};

class ApiClient {
public:
    // https, or http on "localhost", "127.0.0.1" or "[::1]"; query and
    // fragment dropped; the path made to end with "/".
    static Result<std::unique_ptr<ApiClient>> create(std::string_view base_url, std::shared_ptr<SecureStore> store,
                                                     ApiClientOptions options = {});

    const Url& base_url() const { return base_url_; }
    std::chrono::milliseconds schema_timeout() const { return options_.schema_timeout; }
    const ApiClientOptions& options() const { return options_; }
    const HttpClient& http() const { return *http_; }
    SecureStore& store() { return *store_; }

    // Every leading "/" dropped, the rest resolved below the base URL; a
    // result outside the base fails with invalid_configuration.
    Result<std::string> api_url(std::string_view path) const;

    // --- the access token and the refresh lock ---
    std::optional<std::string> access_token() const;
    // Sign-in sets it; the session operations below replace or drop it.
    void set_access_token(std::optional<std::string> token);
    std::mutex& refresh_lock() { return refresh_lock_; }

    // --- the secure store, on a blocking worker ---
    Result<std::optional<std::string>> load_refresh_token();
    Result<void> save_refresh_token(const std::string& token);
    Result<void> delete_refresh_token();

    // --- requests ---
    // The one way out. Without the token: one attempt. With it: the current
    // token, and after a 401 one refresh and one retry; the reply is then
    // never a 401. Any other reply is returned whatever its status, its body
    // for the caller to read after the refresh lock is free.
    Result<HttpResponse> send(const ApiRequest& request);

    // send with the token and the short limit on the paths has_short_limit
    // names. `body_cap` bounds a 2xx body; by default the JSON cap. A caller
    // that expects a file passes its own limit.
    Result<HttpResponse> send_authorized(HttpMethod method, std::string_view path,
                                         const std::optional<Json>& body = std::nullopt,
                                         std::optional<std::size_t> body_cap = std::nullopt);
    // send_authorized, then read_json_response.
    Result<Json> request_json(HttpMethod method, std::string_view path, const std::optional<Json>& body = std::nullopt);
    // A typed body turned into JSON first (invalid_request "Dados inválidos."
    // when it cannot be); the body is always sent, also for DELETE.
    template <typename T>
    Result<Json> send_json(HttpMethod method, std::string_view path, const T& body);

    // A request without the bearer token (sign-in, code requests): no
    // refresh, no retry. `total_limit` replaces the client's.
    Result<HttpResponse> send_public(HttpMethod method, std::string_view path, const std::optional<Json>& body,
                                     std::optional<std::chrono::milliseconds> total_limit = std::nullopt,
                                     std::optional<std::size_t> body_cap = std::nullopt);

    // An upload with the token, under the client-wide limits on every path;
    // the reply read as JSON, after a retry while refresh_lock() is still held.
    Result<Json> send_authorized_multipart(std::string_view path, std::span<const StagedFile> files,
                                           const TextPart& text, std::string_view file_part = "image");

    // --- the session ---
    // The caller holds refresh_lock(). Exchanges the stored refresh token for
    // a new session, stores the new refresh token and keeps the new access
    // token; a failed save ends the session.
    Result<SessionWire> refresh_session();
    // Drops the access token, then deletes the stored refresh token.
    Result<void> clear_session();
    // Ends the session when a refresh was refused with "unauthorized".
    CommandError clear_session_if_unauthorized(CommandError refresh_error);
    // POST "auth/logout" {refresh_token}; touches neither token here.
    Result<void> revoke_session(const std::string& refresh_token);

private:
    ApiClient(Url base_url, std::shared_ptr<HttpClient> http, std::shared_ptr<SecureStore> store,
              ApiClientOptions options);

    // One attempt, with `token` when there is one.
    Result<HttpResponse> send_once(const ApiRequest& request, const std::optional<std::string>& token);
    // send's rule, written once; `finish` turns the last reply into the
    // result, after a retry while refresh_lock() is still held.
    template <typename T, typename Finish>
    Result<T> exchange(const ApiRequest& request, Finish finish);
    // Steps after a first 401: under refresh_lock, the token to retry with,
    // or the error that ends the request.
    Result<std::string> token_for_retry(const std::string& refused);

    Url base_url_;
    ApiClientOptions options_;
    std::shared_ptr<HttpClient> http_;
    std::shared_ptr<SecureStore> store_;
    mutable std::shared_mutex token_mutex_;
    std::optional<std::string> access_token_;
    std::mutex refresh_lock_;
};

// A reply's body as JSON: a 2xx body that is empty, unreadable, over the
// JSON cap or not JSON is invalid_server_response; any other status goes
// through error_from_response.
Result<Json> read_json_response(const HttpResponse& response);
// As read_json_response, the 2xx body decoded as a SessionWire.
Result<SessionWire> read_session_response(const HttpResponse& response);
// A non-2xx reply as a CommandError, always carrying its status; a body that
// is over kErrorBodyCap or broke off keeps the defaults.
CommandError error_from_response(const HttpResponse& response);

template <typename T>
Result<Json> ApiClient::send_json(HttpMethod method, std::string_view path, const T& body) {
    std::optional<Json> value;
    try {
        value = Json(body);
    } catch (...) {
        return fail(errors::kInvalidRequest);
    }
    return request_json(method, path, value);
}

}  // namespace sormavine
