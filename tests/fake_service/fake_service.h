#pragma once
// A loopback fake of the service's REST API for tests and local demos:
// plain HTTP/1.1 on 127.0.0.1, replies scripted per method and path, every
// request recorded.
//
//   sormavine::test::FakeService service;            // ephemeral port
//   service.reply("GET", "me", FakeReply::json(200, {{"id", "u1"}}));
//   auto client = ApiClient::create(service.base_url(), store);
//   ...
//   EXPECT_EQ(service.count("GET", "me"), 1u);
//
// Paths are relative to the base path ("/v1/"), exactly as the API client's
// callers write them ("me", "auth/refresh"), without the query.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.h"

namespace sormavine::test {

using FakeHeaders = std::vector<std::pair<std::string, std::string>>;

struct FakeReply {
    unsigned status = 200;
    FakeHeaders headers;
    std::string body;
    // Wait this long before sending anything.
    std::chrono::milliseconds delay{0};
    // Never answer; the connection is held open until the service stops.
    bool stall = false;
    // Announce the whole body but send only this many bytes of it, then
    // close the connection (or hold it open with `stall_after_cut`).
    std::optional<std::size_t> cut_after;
    bool stall_after_cut = false;
    // Reset the connection instead of answering.
    bool reset = false;
    // Send the body with chunked transfer coding (no Content-Length), in
    // chunks of at most this many bytes; `cut_after` still counts body bytes.
    std::optional<std::size_t> chunked;

    static FakeReply json(unsigned status, const Json& body);
    // A BackendError body {error, message}.
    static FakeReply error(unsigned status, std::string_view code, std::string_view message);
    static FakeReply text(unsigned status, std::string body, std::string content_type = "text/plain");
};

struct RecordedRequest {
    std::string method;
    std::string path;    // relative to the base path; the whole path when outside it
    std::string query;   // without "?"
    std::string target;  // as it arrived
    FakeHeaders headers;
    std::string body;

    // Case-insensitive; the first one.
    std::optional<std::string> header(std::string_view name) const;
    // The token of "Authorization: Bearer ...".
    std::optional<std::string> bearer() const;
    // The body as JSON (null when it is not JSON).
    Json json() const;
};

using FakeHandler = std::function<FakeReply(const RecordedRequest&)>;

class FakeWebSocket;
using FakeWebSocketHandler = std::function<void(FakeWebSocket&)>;

class FakeService {
public:
    // Port 0 picks a free one.
    explicit FakeService(std::uint16_t port = 0, std::string base_path = "/v1/");
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:PORT/v1/"
    std::string base_url() const;

    // The handler answers every request to method + path (replacing any
    // earlier one); it runs on the connection's own thread.
    void route(std::string method, std::string path, FakeHandler handler);
    // The handler answers every request to method + a path that begins with
    // `prefix` and goes on after it, unless a route names the path itself;
    // the longest prefix wins.
    void route_prefix(std::string method, std::string prefix, FakeHandler handler);
    // A WebSocket upgrade to GET + path is accepted and the connection handed
    // to `handler` on its own thread (fake_websocket.h); without one, an
    // upgrade is answered like any request (a refusal is an ordinary reply).
    // The upgrade is recorded like a request; an empty handler removes it.
    // With `reads` false this side stops reading (FakeWebSocket::
    // stop_reading) before it answers the upgrade, so that the client's very
    // first writes block.
    void websocket(std::string path, FakeWebSocketHandler handler, bool reads = true);
    // An upgrade to GET + path is recorded and never answered: the
    // connection is held, unread, until the client leaves or the service
    // stops. websocket(path, ...) replaces it.
    void hold_upgrade(std::string path);
    // A port of its own on which TCP connections are accepted and then
    // never read or answered (no TLS, no HTTP) until the service stops.
    std::uint16_t silent_port();
    // Waits (bounded) until `n` connections have reached the silent port.
    bool wait_silent_connections(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Always this reply.
    void reply(std::string method, std::string path, FakeReply reply);
    // One-shot replies, used in order before the route's handler.
    void enqueue(std::string method, std::string path, FakeReply reply);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(std::string_view method, std::string_view path) const;
    std::size_t count(std::string_view method, std::string_view path) const;
    // Waits (bounded) until `n` requests to method + path have arrived.
    bool wait_for(std::string_view method, std::string_view path, std::size_t n,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    void clear_requests();

    // Closes every connection and wakes stalled replies; the destructor calls it.
    void stop();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// A part of a multipart/form-data body, for checking uploads.
struct FormPart {
    std::string name;
    std::optional<std::string> file_name;
    std::optional<std::string> content_type;
    std::string data;
};

// nullopt when the body is not multipart/form-data with that boundary.
std::optional<std::vector<FormPart>> parse_form_data(std::string_view content_type, std::string_view body);

}  // namespace sormavine::test
