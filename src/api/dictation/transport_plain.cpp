// Plain TCP under the dictation WebSocket (a loopback service only).
#include "api/dictation/transport.h"

#include <boost/asio/connect.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace sormavine::dictation_detail {

namespace {

using tcp = asio::ip::tcp;

class PlainTransport final : public Transport {
public:
    explicit PlainTransport(asio::io_context& io) : socket_(io) {}

    // done is called once for the whole list: Asio tries the endpoints in order until one
    // connects, and reports an error only when none did.
    void connect(std::vector<tcp::endpoint> endpoints, StepDone done) override {
        endpoints_ = std::move(endpoints);
        asio::async_connect(socket_, endpoints_,
                            [done = std::move(done)](beast::error_code ec, const tcp::endpoint&) mutable { done(ec); });
    }

    void read_some(const BufferList<asio::mutable_buffer>& buffers, IoDone done) override {
        socket_.async_read_some(buffers, std::move(done));
    }

    void write_some(const BufferList<asio::const_buffer>& buffers, IoDone done) override {
        socket_.async_write_some(buffers, std::move(done));
    }

    void teardown(beast::role_type role, StepDone done) override {
        // Beast uses the role to decide which side shuts down first, and reads off what the peer
        // still sends.
        beast::websocket::async_teardown(role, socket_, std::move(done));
    }

    void close() override {
        // Errors are dropped because Connector::settle may close a socket that never connected,
        // for example after a cancel that precedes the lookup. Closing also ends pending
        // operations with an error, so their handlers still run.
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

private:
    tcp::socket socket_;
    std::vector<tcp::endpoint> endpoints_;
};

}  // namespace

std::unique_ptr<Transport> make_plain_transport(asio::io_context& io) { return std::make_unique<PlainTransport>(io); }

}  // namespace sormavine::dictation_detail
