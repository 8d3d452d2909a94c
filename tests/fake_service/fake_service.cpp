/*
 * Runs an HTTP and WebSocket server on the loopback address that gives scripted answers and
 * records what it was asked. One thread accepts connections and starts a thread for each, which
 * reads a request, records it, and then either hands the socket to a WebSocket handler or sends
 * the reply chosen by answer(). The state shared by these threads and the test sits in Impl under
 * one mutex, and one condition variable announces new requests, silent connections and the stop.
 * stop() wakes the blocked threads by shutting their sockets down and joins them before it closes
 * the listeners. A multipart parser for handlers that take uploads closes the file.
 */
#include "fake_service/fake_service.h"

#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "fake_service/fake_websocket.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace sormavine::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Header names are compared without regard to case. The casts are needed because tolower() is
// undefined for negative values, which a plain char can hold.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Gives keys such as "GET reports". Exact routes, prefix routes and queued replies share this
// form, and the comparison is case-sensitive.
std::string route_key(std::string_view method, std::string_view path) {
    return std::string(method) + " " + std::string(path);
}

FakeReply not_found() { return FakeReply::error(404, "not_found", "Rota não encontrada."); }

}  // namespace

FakeReply FakeReply::json(unsigned status, const Json& body) {
    FakeReply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", "application/json");
    reply.body = body.dump();
    return reply;
}

FakeReply FakeReply::error(unsigned status, std::string_view code, std::string_view message) {
    return json(status, Json{{"error", code}, {"message", message}});
}

FakeReply FakeReply::text(unsigned status, std::string body, std::string content_type) {
    FakeReply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", std::move(content_type));
    reply.body = std::move(body);
    return reply;
}

// Returns the first match, so later duplicates of a header are not seen.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) return value;
    }
    return std::nullopt;
}

// The scheme must be written exactly "Bearer " with its space, seven characters: "Bearer abc"
// gives "abc", while "bearer abc" gives nullopt.
std::optional<std::string> RecordedRequest::bearer() const {
    auto value = header("Authorization");
    if (!value || !value->starts_with("Bearer ")) return std::nullopt;
    return value->substr(7);
}

// An unparseable body and a literal null both come back as JSON null, so callers test the type
// before they look up keys.
Json RecordedRequest::json() const {
    auto parsed = parse_json(body);
    return parsed ? *parsed.value : Json();
}

// The threads hold this through a shared_ptr, so it stays alive until the last of them ends.
// `mutex` guards the state they share; handlers and blocking reads and writes run without it,
// otherwise one slow connection would hold up the rest.
struct FakeService::Impl {
    // Declared before the acceptors because they are built on it and must be destroyed first. It
    // is not run, since all socket calls here block.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::string base_path;
    std::uint16_t port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    std::map<std::string, FakeHandler> routes;
    // Routes of a whole family of paths ("me/patients/" + id), keyed like
    // `routes` by method and prefix.
    std::map<std::string, FakeHandler> prefix_routes;
    // One-time replies, used up in order before any route for the same key is consulted.
    std::map<std::string, std::deque<FakeReply>> queued;
    struct WebSocketRoute {
        FakeWebSocketHandler handler;
        bool reads = true;
        // False: the upgrade is held unanswered.
        bool answered = true;
    };
    std::map<std::string, WebSocketRoute> websockets;
    // The silent port: accepted connections are kept, never read.
    tcp::acceptor silent{io};
    std::thread silent_thread;
    // Holding the sockets keeps the connections open, so the peer sees a server that accepts and
    // then says nothing.
    std::list<tcp::socket> silent_sockets;
    std::vector<RecordedRequest> recorded;
    // Descriptors that stop() has to shut down to wake their threads. A connection removes its own
    // before closing it, so a number the system has reused is not hit by mistake.
    std::set<int> open_sockets;
    std::thread accept_thread;
    std::list<std::thread> connection_threads;
    // A thread cannot join itself, so it leaves its id here and reap() or stop() joins it later.
    std::vector<std::thread::id> finished;

    // Joins the connection threads that have ended; the caller holds `mutex`.
    void reap() {
        for (auto it = connection_threads.begin(); it != connection_threads.end();) {
            if (std::find(finished.begin(), finished.end(), it->get_id()) != finished.end()) {
                finished.erase(std::find(finished.begin(), finished.end(), it->get_id()));
                // This cannot deadlock although the mutex is held: a thread adds its id under the
                // same mutex and does not ask for it again, so it has nothing left to wait for.
                it->join();
                it = connection_threads.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Looks for a queued reply, then an exact route, then the longest matching prefix, and
    // otherwise answers 404.
    FakeReply answer(const RecordedRequest& request) {
        FakeHandler handler;
        {
            std::lock_guard lock(mutex);
            std::string key = route_key(request.method, request.path);
            auto queue = queued.find(key);
            // A used-up queue stays in the map, so finding the key is not enough.
            if (queue != queued.end() && !queue->second.empty()) {
                FakeReply reply = std::move(queue->second.front());
                queue->second.pop_front();
                return reply;
            }
            auto route = routes.find(key);
            if (route != routes.end()) {
                handler = route->second;
            } else if (auto family = longest_prefix_route(request.method, request.path)) {
                handler = *family;
            } else {
                return not_found();
            }
        }
        // The handler is a copy and runs after the lock is released. It can therefore call back
        // into the service, for instance to enqueue a reply, without a deadlock.
        return handler(request);
    }

    // Returns a copy, so the route can be replaced while a connection still uses it. An upgrade
    // request for a path that is not registered goes on to answer() like any other request.
    std::optional<WebSocketRoute> websocket_for(const RecordedRequest& request) {
        auto upgrade = request.header("Upgrade");
        if (request.method != "GET" || !upgrade || !iequals(*upgrade, "websocket")) return std::nullopt;
        std::lock_guard lock(mutex);
        auto found = websockets.find(request.path);
        if (found == websockets.end()) return std::nullopt;
        return found->second;
    }

    void silent_loop() {
        for (;;) {
            beast::error_code ec;
            tcp::socket socket(io);
            silent.accept(socket, ec);
            std::lock_guard lock(mutex);
            // `stopping` is tested as well as the error because a connection may be accepted just
            // as the stop begins.
            if (ec || stopping) return;
            silent_sockets.push_back(std::move(socket));
            changed.notify_all();
        }
    }

    // The caller holds `mutex`.
    std::optional<FakeHandler> longest_prefix_route(std::string_view method, std::string_view path) const {
        std::optional<FakeHandler> found;
        std::size_t longest = 0;
        std::string wanted = route_key(method, "");
        for (const auto& [key, handler] : prefix_routes) {
            if (!key.starts_with(wanted)) continue;
            std::string_view prefix = std::string_view(key).substr(wanted.size());
            // With prefixes "a/" and "a/b/", the path "a/b/7" goes to "a/b/". The path must be
            // longer than the prefix, so "a/" alone does not match "a/". Using >= lets an empty
            // prefix match too.
            if (path.starts_with(prefix) && path.size() > prefix.size() && prefix.size() >= longest) {
                longest = prefix.size();
                found = handler;
            }
        }
        return found;
    }

    // Waits until `until` or until the service stops; false when stopping.
    bool wait(std::optional<std::chrono::milliseconds> duration) {
        std::unique_lock lock(mutex);
        if (!duration) {
            changed.wait(lock, [&] { return stopping; });
            return false;
        }
        // wait_for() returns the predicate's value, true when stopping, hence the negation. The
        // predicate also keeps the thread waiting when `changed` is signalled for a recorded
        // request.
        return !changed.wait_for(lock, *duration, [&] { return stopping; });
    }

    void accept_loop(const std::shared_ptr<Impl>& self) {
        for (;;) {
            beast::error_code ec;
            tcp::socket socket(io);
            acceptor.accept(socket, ec);
            std::lock_guard lock(mutex);
            if (ec || stopping) return;
            // Ended threads are joined at the next connection, so they do not pile up during a
            // long run; stop() takes the rest.
            reap();
            // Registered here and not in the new thread, so that stop() cannot run in between and
            // miss the socket.
            open_sockets.insert(socket.native_handle());
            connection_threads.emplace_back(
                [self, s = std::make_shared<tcp::socket>(std::move(socket))]() mutable { self->serve(*s); });
        }
    }

    // Serves one connection until the peer leaves, a reply ends it, or the service stops. The
    // buffer lives across requests because a read may already have taken in bytes of the next one;
    // the parser is new for each message.
    void serve(tcp::socket& socket) {
        int fd = socket.native_handle();
        bool reset = false;
        beast::flat_buffer buffer;
        for (;;) {
            http::request_parser<http::string_body> parser;
            // Raised to 256 MiB so that large uploads pass the parser's much lower default. Beyond
            // either limit the read fails and the connection ends without a reply.
            parser.body_limit(256 * 1024 * 1024);
            parser.header_limit(64 * 1024);
            beast::error_code ec;
            http::read(socket, buffer, parser, ec);
            if (ec) break;
            auto& message = parser.get();
            RecordedRequest request = record(message);
            // Checked before answer(), so a queued reply for the same path does not apply to a
            // WebSocket upgrade.
            if (auto route = websocket_for(request)) {
                if (!route->answered) {
                    hold_until_peer_leaves(fd, std::chrono::hours(1));
                    break;
                }
                if (!route->reads) stop_reading_on(fd);
                auto key = request.header("Sec-WebSocket-Key").value_or("");
                std::string head = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Accept: " + websocket_accept(key) + "\r\n\r\n";
                asio::write(socket, asio::buffer(head), ec);
                if (ec) break;
                // The client may send frames right behind its upgrade request. Those bytes are
                // already in the buffer and would be lost if they were not handed over. The
                // connection ends when the handler returns.
                FakeWebSocket peer(fd, beast::buffers_to_string(buffer.data()), request);
                route->handler(peer);
                break;
            }
            bool keep_alive = message.keep_alive();
            FakeReply reply = answer(request);
            if (reply.reset) {
                reset = true;
                break;
            }
            if (!send(socket, reply, keep_alive) || !keep_alive) break;
        }
        // Removal from the set and the close happen under one lock, so stop() sees the descriptor
        // either open and listed or not at all.
        std::lock_guard lock(mutex);
        open_sockets.erase(fd);
        finished.push_back(std::this_thread::get_id());
        beast::error_code ignored;
        if (reset) {
            // Linger 0 makes close send a reset instead of an orderly end.
            socket.set_option(asio::socket_base::linger(true, 0), ignored);
        } else {
            socket.shutdown(tcp::socket::shutdown_both, ignored);
        }
        socket.close(ignored);
    }

    // Splits the target into path and query and strips the base path. With base path "/v1/", the
    // target "/v1/reports?limit=5" gives path "reports" and query "limit=5". A path outside the
    // base is kept whole, and nothing is percent-decoded.
    RecordedRequest record(const http::request<http::string_body>& message) {
        RecordedRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        std::string_view target = request.target;
        auto question = target.find('?');
        std::string_view path = target.substr(0, question);
        if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
        if (path.starts_with(base_path)) path.remove_prefix(base_path.size());
        request.path = std::string(path);
        for (const auto& field : message) {
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        request.body = message.body();
        std::lock_guard lock(mutex);
        // Recorded before the answer is chosen, so wait_for() can return while the reply is still
        // to be sent.
        recorded.push_back(request);
        changed.notify_all();
        return request;
    }

    // Returns whether the connection may carry another request. A delay comes first, then a stall,
    // which sends nothing at all and holds the connection until the service stops.
    bool send(tcp::socket& socket, const FakeReply& reply, bool keep_alive) {
        if (reply.delay.count() > 0 && !wait(reply.delay)) return false;
        if (reply.stall) {
            wait(std::nullopt);
            return false;
        }
        beast::error_code ec;
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Fake\r\n";
        bool has_length = false;
        for (const auto& [name, value] : reply.headers) {
            head += name + ": " + value + "\r\n";
            // A Content-Length set by the script replaces the computed one, so a reply can
            // announce a length that differs from its body.
            has_length = has_length || iequals(name, "Content-Length");
        }
        if (reply.chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (!has_length) {
            head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        }
        if (!keep_alive) head += "Connection: close\r\n";
        head += "\r\n";
        // The header still announces the full size: a body of 10 bytes cut after 4 says 10 and
        // sends 4, which the peer sees as a broken transfer. A cut beyond the end is limited to
        // the body's size but still ends the connection.
        std::size_t sent_body = reply.cut_after ? std::min(*reply.cut_after, reply.body.size()) : reply.body.size();
        asio::write(socket, asio::buffer(head), ec);
        if (reply.chunked) {
            // At least 1, because a step of 0 would not advance the loop below.
            std::size_t step = std::max<std::size_t>(*reply.chunked, 1);
            // A body of 10 bytes in chunks of 4 goes out as 4, 4 and 2. Chunk sizes are written in
            // hexadecimal, so 16 bytes are announced as "10".
            for (std::size_t at = 0; !ec && at < sent_body; at += step) {
                std::size_t n = std::min(step, sent_body - at);
                char size_line[32];
                int length = std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
                asio::write(socket, asio::buffer(size_line, static_cast<std::size_t>(length)), ec);
                if (!ec) asio::write(socket, asio::buffer(reply.body.data() + at, n), ec);
                if (!ec) asio::write(socket, asio::buffer("\r\n", 2), ec);
            }
            // The empty chunk marks the end of the body. A cut reply leaves it out so that the
            // peer notices the missing rest.
            if (!ec && !reply.cut_after) asio::write(socket, asio::buffer("0\r\n\r\n", 5), ec);
        } else if (!ec && sent_body > 0) {
            asio::write(socket, asio::buffer(reply.body.data(), sent_body), ec);
        }
        if (ec) return false;
        if (reply.cut_after) {
            if (reply.stall_after_cut) wait(std::nullopt);
            return false;
        }
        return true;
    }
};

// Port 0 lets the system pick a free port, which is why the number is read back after the bind.
// Opening or binding throws on failure. The socket already listens when the constructor returns,
// so a client can connect at once.
FakeService::FakeService(std::uint16_t port, std::string base_path) : impl_(std::make_shared<Impl>()) {
    impl_->base_path = std::move(base_path);
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    impl_->port = impl_->acceptor.local_endpoint().port();
    impl_->accept_thread = std::thread([impl = impl_] { impl->accept_loop(impl); });
}

FakeService::~FakeService() { stop(); }

// Must be called from outside the connection threads, since a handler that called it would end up
// joining itself. It waits for running handlers to return, so one that blocks holds it up. Later
// calls return at once.
void FakeService::stop() {
    std::list<std::thread> threads;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopping) return;
        impl_->stopping = true;
        impl_->changed.notify_all();
        // shutdown(2) wakes a thread blocked in accept or read on the socket.
        ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
        for (int fd : impl_->open_sockets) ::shutdown(fd, SHUT_RDWR);
        if (impl_->silent.is_open()) ::shutdown(impl_->silent.native_handle(), SHUT_RDWR);
    }
    // The accept thread is joined first; after that no new connection thread can be added to the
    // list taken below.
    if (impl_->accept_thread.joinable()) impl_->accept_thread.join();
    if (impl_->silent_thread.joinable()) impl_->silent_thread.join();
    {
        std::lock_guard lock(impl_->mutex);
        // Moved out so that the joins happen without the mutex, which each connection thread needs
        // in order to finish.
        threads.swap(impl_->connection_threads);
    }
    for (auto& thread : threads) thread.join();
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->silent.close(ignored);
    impl_->silent_sockets.clear();
}

std::uint16_t FakeService::port() const { return impl_->port; }

std::string FakeService::base_url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + impl_->base_path;
}

// Replaces an earlier handler for the same method and path, also while the service runs. Requests
// already being handled keep their copy.
void FakeService::route(std::string method, std::string path, FakeHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[route_key(method, path)] = std::move(handler);
}

void FakeService::route_prefix(std::string method, std::string prefix, FakeHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->prefix_routes[route_key(method, prefix)] = std::move(handler);
}

// An empty handler removes the route, after which upgrades on this path are answered like ordinary
// requests.
void FakeService::websocket(std::string path, FakeWebSocketHandler handler, bool reads) {
    std::lock_guard lock(impl_->mutex);
    if (!handler) {
        impl_->websockets.erase(path);
        return;
    }
    impl_->websockets[std::move(path)] = Impl::WebSocketRoute{std::move(handler), reads};
}

void FakeService::hold_upgrade(std::string path) {
    std::lock_guard lock(impl_->mutex);
    // The null handler is not called, because serve() tests `answered` before it gets that far.
    impl_->websockets[std::move(path)] = Impl::WebSocketRoute{nullptr, false, false};
}

// Opens the listener and its thread on the first call; later calls return the same port.
std::uint16_t FakeService::silent_port() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->silent.is_open()) {
        tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        impl_->silent.open(endpoint.protocol());
        impl_->silent.bind(endpoint);
        impl_->silent.listen();
        impl_->silent_thread = std::thread([impl = impl_] { impl->silent_loop(); });
    }
    return impl_->silent.local_endpoint().port();
}

// Counts the connections accepted so far, including those from before the call. Returns false if
// the timeout passes first.
bool FakeService::wait_silent_connections(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->silent_sockets.size() >= n; });
}

void FakeService::reply(std::string method, std::string path, FakeReply reply) {
    route(std::move(method), std::move(path), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

// Each queued reply serves one request, first in, first out. When the queue is empty, the path
// falls back to its route.
void FakeService::enqueue(std::string method, std::string path, FakeReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->queued[route_key(method, path)].push_back(std::move(reply));
}

std::vector<RecordedRequest> FakeService::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->recorded;
}

std::vector<RecordedRequest> FakeService::requests_to(std::string_view method, std::string_view path) const {
    std::vector<RecordedRequest> out;
    // requests() returns a copy, so moving elements out of it leaves the record untouched.
    for (auto& request : requests()) {
        if (request.method == method && request.path == path) out.push_back(std::move(request));
    }
    return out;
}

std::size_t FakeService::count(std::string_view method, std::string_view path) const {
    return requests_to(method, path).size();
}

// Counts from the start or from the last clear_requests(), so a request that arrived before this
// call is not missed. To wait for one more request, pass the current count plus one.
bool FakeService::wait_for(std::string_view method, std::string_view path, std::size_t n,
                           std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const auto& request : impl_->recorded) {
            if (request.method == method && request.path == path) ++seen;
        }
        return seen >= n;
    });
}

void FakeService::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->recorded.clear();
}

// Expects the body to begin with the boundary and returns nullopt on any break in the structure,
// without partial results. All that follows "boundary=" is taken as the boundary, so it has to be
// the last parameter and unquoted.
std::optional<std::vector<FormPart>> parse_form_data(std::string_view content_type, std::string_view body) {
    auto at = content_type.find("boundary=");
    if (!content_type.starts_with("multipart/form-data") || at == std::string_view::npos) return std::nullopt;
    std::string boundary = "--" + std::string(content_type.substr(at + 9));
    std::vector<FormPart> parts;
    std::size_t pos = body.find(boundary);
    if (pos != 0) return std::nullopt;
    for (;;) {
        pos += boundary.size();
        // After a boundary, "--" ends the form and a line break starts another part.
        if (body.substr(pos, 2) == "--") return parts;
        if (body.substr(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        auto head_end = body.find("\r\n\r\n", pos);
        if (head_end == std::string_view::npos) return std::nullopt;
        std::string_view head = body.substr(pos, head_end - pos);
        std::size_t data_start = head_end + 4;
        // The line break before the boundary belongs to the delimiter, so it is searched for along
        // with it and stays out of the data. A part with no data is found too.
        auto next = body.find("\r\n" + boundary, data_start);
        if (next == std::string_view::npos) return std::nullopt;
        FormPart part;
        part.data = std::string(body.substr(data_start, next - data_start));
        std::size_t line_start = 0;
        while (line_start <= head.size()) {
            auto line_end = head.find("\r\n", line_start);
            std::string_view line = head.substr(line_start, line_end == std::string_view::npos ? std::string_view::npos
                                                                                               : line_end - line_start);
            auto param = [&](std::string_view key) -> std::optional<std::string> {
                std::string needle = std::string(key) + "=\"";
                auto p = line.find(needle);
                if (p == std::string_view::npos) return std::nullopt;
                p += needle.size();
                auto q = line.find('"', p);
                if (q == std::string_view::npos) return std::nullopt;
                return std::string(line.substr(p, q - p));
            };
            if (iequals(line.substr(0, 20), "Content-Disposition:")) {
                // The space before "name" keeps the search from matching inside "filename=".
                part.name = param(" name").value_or("");
                // Stays empty for a plain field, which is how handlers tell it from a file.
                part.file_name = param("filename");
            } else if (iequals(line.substr(0, 13), "Content-Type:")) {
                std::string_view value = line.substr(13);
                while (value.starts_with(' ')) value.remove_prefix(1);
                part.content_type = std::string(value);
            }
            if (line_end == std::string_view::npos) break;
            line_start = line_end + 2;
        }
        parts.push_back(std::move(part));
        // Skips the line break so that `pos` stands on the boundary again, as the top of the loop
        // expects.
        pos = next + 2;
    }
}

}  // namespace sormavine::test
