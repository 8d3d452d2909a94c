#pragma once
// The HTTP client of every request to the service: libcurl, one easy handle
// per request, blocking on the calling worker. send() returns once a reply's
// header block has arrived; the body is received when the caller reads it,
// within a cap, so an oversized or endless body never exhausts memory and a
// caller can let go of its locks before the body's transfer.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/command_error.h"

namespace sormavine {

struct HttpLimits {
    std::chrono::milliseconds connect{std::chrono::seconds(60)};
    // Longest wait for more bytes in either direction.
    std::chrono::milliseconds read_idle{std::chrono::seconds(60)};
    // The whole request, redirects included, unless a request sets its own.
    std::chrono::milliseconds total{std::chrono::seconds(180)};
};

struct HttpSettings {
    std::string user_agent;
    HttpLimits limits;
    // Plain http redirect targets are accepted only when the base itself is
    // a loopback http URL.
    bool allow_http_redirects = false;
};

// Body caps for the callers that read JSON or errors; a caller that expects
// a file gives its own.
// Large enough for a validation error that lists every field of a long report.
inline constexpr std::size_t kErrorBodyCap = 1024 * 1024;
inline constexpr std::size_t kJsonBodyCap = 16 * 1024 * 1024;

enum class HttpMethod { Get, Post, Put, Delete };

std::string_view method_name(HttpMethod method);

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::vector<HttpHeader> headers;
    std::optional<std::string> body;
    std::string content_type;  // with a body
    // Replaces the client's whole-request limit.
    std::optional<std::chrono::milliseconds> total_limit;
    // The most bytes kept of a 2xx body; other replies keep kErrorBodyCap.
    std::size_t body_cap = kJsonBodyCap;
    // A request whose body carries a secret (a code, a refresh token) follows
    // a redirect only within its own origin. Any other request follows one to
    // another origin too, without its Authorization header from there on.
    bool body_carries_secret = true;
    // Asked from the sending thread while the request waits (a few times a
    // second): true gives the request up as a network_error, its body too.
    std::function<bool()> abandoned;
};

enum class BodyFailure {
    TooLarge,   // more bytes than the cap arrived; the transfer was stopped
    Transport,  // the connection broke or a time limit ran out mid-body
};

class HttpResponse {
public:
    // A reply received whole (tests build these).
    HttpResponse(std::uint16_t status, std::vector<HttpHeader> headers, std::string body,
                 std::optional<BodyFailure> failure);
    // A reply whose body is still on the connection.
    struct PendingBody;
    HttpResponse(std::uint16_t status, std::vector<HttpHeader> headers, std::shared_ptr<PendingBody> pending);
    HttpResponse(HttpResponse&&) noexcept;
    HttpResponse& operator=(HttpResponse&&) noexcept;
    ~HttpResponse();

    std::uint16_t status() const { return status_; }
    bool is_success() const { return status_ >= 200 && status_ <= 299; }
    // Names are compared without regard to case; the first match wins.
    std::optional<std::string_view> header(std::string_view name) const;
    const std::vector<HttpHeader>& headers() const { return headers_; }
    // The whole body when it arrived complete and holds at most `cap` bytes.
    // The first call receives the rest of the body (on the calling thread).
    std::expected<std::string_view, BodyFailure> read_body(std::size_t cap) const;

private:
    void finish() const;

    std::uint16_t status_;
    std::vector<HttpHeader> headers_;
    mutable std::string body_;
    mutable std::optional<BodyFailure> failure_;
    // Dropping it unread closes the connection without reading the body.
    mutable std::shared_ptr<PendingBody> pending_;
};

class HttpClient {
public:
    // Fails with network_error when libcurl cannot be set up.
    static Result<std::shared_ptr<HttpClient>> create(HttpSettings settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Any reply whose status line arrived, whatever its status; network_error
    // when no reply arrived (no connection, TLS, a limit, a refused
    // redirect). Safe to call from many threads at once.
    Result<HttpResponse> send(const HttpRequest& request) const;

    const HttpSettings& settings() const { return settings_; }

private:
    struct Shared;
    explicit HttpClient(HttpSettings settings, std::shared_ptr<Shared> shared);

    HttpSettings settings_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace sormavine
