#include "api/dictation/dictation_connection.h"

#include <utility>  // Boost 1.74's Asio needs it before its own headers under C++23

#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include "api/dictation/session_loop.h"
#include "api/url.h"
#include "error/messages.h"

namespace sormavine {

namespace dictation_detail {

std::array<unsigned char, 6> empty_close_frame() {
    std::array<unsigned char, 6> frame{0x88, 0x80, 0, 0, 0, 0};
    std::random_device random;
    for (std::size_t i = 2; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(random());
    return frame;
}

}  // namespace dictation_detail

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using dictation_detail::SessionLoop;

// Service messages may carry a whole report; nothing legitimate comes near it.
constexpr std::size_t kServiceMessageMaxBytes = std::size_t{4} << 20;

CommandError unauthorized() { return CommandError::of(errors::kUnauthorized); }

// A header value: no control character may split or end the field.
bool is_header_value(std::string_view value) {
    for (unsigned char c : value) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    return true;
}

// Resolve, connect, TLS and upgrade under one timer; then the builder frame
// and the loop, all on this thread's own io_context.
template <typename Stream>
Result<void> run_on(asio::io_context& io, Stream& ws, const DictationTarget& target, const DictationEventSink& events,
                    const std::optional<Json>& builder, const std::shared_ptr<ControlWatch>& control,
                    const DictationSettings& settings) {
    constexpr bool kTls = !std::is_same_v<typename Stream::next_layer_type, beast::tcp_stream>;
    auto& lowest = beast::get_lowest_layer(ws);

    ws.auto_fragment(false);
    ws.read_message_max(kServiceMessageMaxBytes);
    ws.set_option(websocket::stream_base::decorator([&target](websocket::request_type& request) {
        request.erase(http::field::user_agent);
        request.set(http::field::authorization, target.authorization);
    }));

    tcp::resolver resolver(io);
    asio::steady_timer timer(io);
    bool timed_out = false;
    bool settled = false;
    bool opened = false;
    timer.expires_after(settings.timings.connect);
    timer.async_wait([&](beast::error_code ec) {
        if (ec || settled) return;
        timed_out = true;
        resolver.cancel();
        beast::error_code ignored;
        lowest.socket().close(ignored);
    });
    auto done = [&](beast::error_code ec) {
        settled = true;
        opened = !ec && !timed_out;
        timer.cancel();
    };
    auto upgrade = [&] {
        ws.async_handshake(target.host_header, target.target, [&](beast::error_code ec) { done(ec); });
    };
    resolver.async_resolve(target.host, std::to_string(target.port),
                           [&](beast::error_code ec, const tcp::resolver::results_type& results) {
                               if (ec) return done(ec);
                               lowest.async_connect(results, [&](beast::error_code ec, const tcp::endpoint&) {
                                   if (ec) return done(ec);
                                   if constexpr (kTls) {
                                       ws.next_layer().async_handshake(ssl::stream_base::client,
                                                                       [&](beast::error_code ec) {
                                                                           if (ec) return done(ec);
                                                                           upgrade();
                                                                       });
                                   } else {
                                       upgrade();
                                   }
                               });
                           });
    io.run();
    io.restart();
    if (!opened) return std::unexpected(dictation_failed());

    bool builder_sent = false;
    if (builder && !builder->is_null()) {
        auto text = render_builder(*builder);
        if (!text) return std::unexpected(dictation_failed());
        ws.text(true);
        beast::error_code ec;
        ws.write(asio::buffer(*text), ec);
        if (ec) return std::unexpected(dictation_failed());
        builder_sent = true;
    }
    return SessionLoop<Stream>(io, ws, control, events, builder_sent, settings).run();
}

}  // namespace

Result<DictationTarget> dictation_target(const ApiClient& api) {
    auto token = api.access_token();
    if (!token) return std::unexpected(unauthorized());
    auto resolved = api.api_url("me/dictation");
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    auto url = parse_absolute_url(*resolved);
    if (!url) return std::unexpected(unauthorized());
    DictationTarget target;
    target.tls = url->scheme == "https";
    // The bearer token leaves the machine only inside TLS.
    if (!target.tls && !(url->scheme == "http" && is_loopback_host(url->host))) return std::unexpected(unauthorized());
    target.host = url->host;
    if (target.host.starts_with('[') && target.host.ends_with(']')) target.host = target.host.substr(1, target.host.size() - 2);
    target.port = url->port.value_or(target.tls ? 443 : 80);
    target.host_header = url->host + (url->port ? ":" + std::to_string(*url->port) : std::string());
    target.target = url->path;
    if (target.host.empty() || target.target.empty()) return std::unexpected(unauthorized());
    target.authorization = bearer_value(*token);
    if (!is_header_value(target.authorization)) return std::unexpected(unauthorized());
    return target;
}

Result<void> open_dictation(const DictationTarget& target, const DictationEventSink& events,
                            const std::optional<Json>& builder, const std::shared_ptr<ControlWatch>& control,
                            const DictationSettings& settings) {
    asio::io_context io(1);
    if (!target.tls) {
        websocket::stream<beast::tcp_stream> ws(io);
        return run_on(io, ws, target, events, builder, control, settings);
    }
    ssl::context context(ssl::context::tls_client);
    context.set_default_verify_paths();
    context.set_verify_mode(ssl::verify_peer);
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(io, context);
    // SNI, and the certificate must name the host.
    if (!SSL_set_tlsext_host_name(ws.next_layer().native_handle(), target.host.c_str())) {
        return std::unexpected(dictation_failed());
    }
    ws.next_layer().set_verify_callback(ssl::host_name_verification(target.host));
    return run_on(io, ws, target, events, builder, control, settings);
}

Result<void> connect_dictation(ApiClient& api, const DictationEventSink& events, const std::optional<Json>& builder,
                               const std::shared_ptr<ControlWatch>& control, const DictationSettings& settings) {
    auto profile = api.request_json(HttpMethod::Get, "me");
    if (!profile) return std::unexpected(std::move(profile.error()));
    auto target = dictation_target(api);
    if (!target) return std::unexpected(std::move(target.error()));
    return open_dictation(*target, events, builder, control, settings);
}

}  // namespace sormavine
