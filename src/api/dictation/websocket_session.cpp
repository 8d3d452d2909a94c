// The dictation WebSocket over either transport: resolve, connect (and TLS)
// and upgrade under one timer, then the builder frame and the session loop,
// all on this thread's own io_context.
#include "api/dictation/websocket_streams.h"

#include <utility>  // Boost 1.74's Asio needs it before its own headers under C++23

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "api/dictation/dictation_messages.h"
#include "api/dictation/session_loop.h"
#include "api/dictation/transport.h"

namespace sormavine::dictation_detail {

namespace {

namespace http = beast::http;
using tcp = asio::ip::tcp;
using WebSocket = websocket::stream<TransportStream>;

// Service messages may carry a whole report; nothing legitimate comes near it.
constexpr std::size_t kServiceMessageMaxBytes = std::size_t{4} << 20;

}  // namespace

Result<void> open_dictation_session(const DictationTarget& target, const DictationEventSink& events,
                                    const std::optional<Json>& builder, const std::shared_ptr<ControlWatch>& control,
                                    const DictationSettings& settings) {
    asio::io_context io(1);
    auto transport = target.tls ? make_tls_transport(io, target.host) : make_plain_transport(io);
    if (!transport) return std::unexpected(dictation_failed());
    WebSocket ws(io, std::move(transport));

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
        ws.next_layer().transport().close();
    });
    auto done = [&](beast::error_code ec) {
        settled = true;
        opened = !ec && !timed_out;
        timer.cancel();
    };
    resolver.async_resolve(
        target.host, std::to_string(target.port), [&](beast::error_code ec, const tcp::resolver::results_type& results) {
            if (ec) return done(ec);
            ws.next_layer().transport().connect({results.begin(), results.end()}, [&](beast::error_code ec) {
                if (ec) return done(ec);
                ws.async_handshake(target.host_header, target.target, [&](beast::error_code ec) { done(ec); });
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
        beast::error_code written;
        ws.async_write(asio::buffer(*text), [&](beast::error_code ec, std::size_t) { written = ec; });
        io.run();
        io.restart();
        if (written) return std::unexpected(dictation_failed());
        builder_sent = true;
    }
    return SessionLoop<WebSocket>(io, ws, control, events, builder_sent, settings).run();
}

}  // namespace sormavine::dictation_detail
