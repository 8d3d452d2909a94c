// TLS under the dictation WebSocket: the public authorities of the system's
// store, SNI, and a certificate that must name the host.
#include "api/dictation/transport.h"

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace sormavine::dictation_detail {

namespace {

namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

ssl::context client_context() {
    ssl::context context(ssl::context::tls_client);
    context.set_default_verify_paths();
    // Without this a client handshake would complete even when the certificate chain fails
    // verification.
    context.set_verify_mode(ssl::verify_peer);
    return context;
}

class TlsTransport final : public Transport {
public:
    TlsTransport(asio::io_context& io, const std::string& host)
        : context_(client_context()), stream_(io, context_), host_(host) {}

    // Kept out of the constructor so that a failure can be returned. make_tls_transport calls it
    // before handing the transport out, because both settings must be in place when connect starts
    // the handshake.
    bool prepare() {
        if (!SSL_set_tlsext_host_name(stream_.native_handle(), host_.c_str())) return false;
        // Chain verification alone would accept a valid certificate issued for another host; this
        // callback also matches the certificate against host_.
        stream_.set_verify_callback(ssl::host_name_verification(host_));
        return true;
    }

    void connect(std::vector<tcp::endpoint> endpoints, StepDone done) override {
        endpoints_ = std::move(endpoints);
        asio::async_connect(stream_.next_layer(), endpoints_,
                            [this, done = std::move(done)](beast::error_code ec, const tcp::endpoint&) mutable {
                                // done is called once: here when no endpoint connected, otherwise
                                // by the handshake, so success means that TLS is up and not merely
                                // TCP.
                                if (ec) return done(ec);
                                stream_.async_handshake(ssl::stream_base::client, std::move(done));
                            });
    }

    void read_some(const BufferList<asio::mutable_buffer>& buffers, IoDone done) override {
        stream_.async_read_some(buffers, std::move(done));
    }

    void write_some(const BufferList<asio::const_buffer>& buffers, IoDone done) override {
        stream_.async_write_some(buffers, std::move(done));
    }

    void teardown(beast::role_type role, StepDone done) override {
        using beast::websocket::async_teardown;
        // The unqualified call lets argument-dependent lookup find Beast's overload for the TLS
        // stream.
        async_teardown(role, stream_, std::move(done));
    }

    void close() override {
        beast::error_code ignored;
        stream_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.next_layer().close(ignored);
    }

private:
    // Declared before stream_, which is built from it: members are initialised in declaration
    // order.
    ssl::context context_;
    beast::ssl_stream<tcp::socket> stream_;
    std::string host_;
    std::vector<tcp::endpoint> endpoints_;
};

}  // namespace

std::unique_ptr<Transport> make_tls_transport(asio::io_context& io, const std::string& host) {
    auto transport = std::make_unique<TlsTransport>(io, host);
    if (!transport->prepare()) return nullptr;
    return transport;
}

}  // namespace sormavine::dictation_detail
