#pragma once
// The byte stream under the dictation WebSocket: plain TCP or TLS behind one
// interface. The WebSocket and the session over it are then built once, for
// this stream, instead of once per transport; each transport's own templates
// stay in its unit (transport_plain.cpp, transport_tls.cpp).
#include <utility>  // Boost 1.74's Asio needs it before its own headers under C++23

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// Beast's random generator is replaced at link time (websocket_random.cpp),
// which a header-only copy of Beast would silently undo.
#if !defined(BOOST_BEAST_SEPARATE_COMPILATION) || !defined(BOOST_ASIO_SEPARATE_COMPILATION) || \
    defined(BOOST_BEAST_HEADER_ONLY)
#error "Asio and Beast are compiled separately in this program (sormavine_boost_net)"
#endif

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>

namespace sormavine::dictation_detail {

namespace asio = boost::asio;
namespace beast = boost::beast;

using IoDone = std::move_only_function<void(beast::error_code, std::size_t)>;
using StepDone = std::move_only_function<void(beast::error_code)>;

// The first buffers of a sequence, for one read or write: either may move
// fewer bytes than asked, and its caller goes on with the rest.
template <typename Buffer>
struct BufferList {
    static constexpr std::size_t kMax = 16;
    std::array<Buffer, kMax> items{};
    std::size_t count = 0;

    template <typename Sequence>
    static BufferList of(const Sequence& sequence) {
        BufferList list;
        for (auto it = asio::buffer_sequence_begin(sequence); it != asio::buffer_sequence_end(sequence); ++it) {
            Buffer buffer(*it);
            if (buffer.size() == 0) continue;
            if (list.count == kMax) break;
            list.items[list.count++] = buffer;
        }
        return list;
    }
    const Buffer* begin() const { return items.data(); }
    const Buffer* end() const { return items.data() + count; }
};

class Transport {
public:
    virtual ~Transport() = default;
    // TCP to the first endpoint that takes it, then TLS when the transport
    // has it.
    virtual void connect(std::vector<asio::ip::tcp::endpoint> endpoints, StepDone done) = 0;
    virtual void read_some(const BufferList<asio::mutable_buffer>& buffers, IoDone done) = 0;
    virtual void write_some(const BufferList<asio::const_buffer>& buffers, IoDone done) = 0;
    // The orderly end of the connection after a closing handshake.
    virtual void teardown(beast::role_type role, StepDone done) = 0;
    // Drops the connection at once: every pending operation ends as aborted.
    virtual void close() = 0;
};

std::unique_ptr<Transport> make_plain_transport(asio::io_context& io);
// None when the TLS session cannot be set up for `host`.
std::unique_ptr<Transport> make_tls_transport(asio::io_context& io, const std::string& host);

// A transport as the stream under Beast's WebSocket.
class TransportStream {
public:
    using executor_type = asio::io_context::executor_type;

    TransportStream(asio::io_context& io, std::unique_ptr<Transport> transport)
        : io_(io), transport_(std::move(transport)) {}

    executor_type get_executor() noexcept { return io_.get_executor(); }
    Transport& transport() { return *transport_; }

    template <typename MutableBuffers, typename Handler>
    void async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        transport_->read_some(BufferList<asio::mutable_buffer>::of(buffers),
                              IoDone(std::decay_t<Handler>(std::forward<Handler>(handler))));
    }

    template <typename ConstBuffers, typename Handler>
    void async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        transport_->write_some(BufferList<asio::const_buffer>::of(buffers),
                               IoDone(std::decay_t<Handler>(std::forward<Handler>(handler))));
    }

private:
    asio::io_context& io_;
    std::unique_ptr<Transport> transport_;
};

// Beast's customisation points for a stream of its own kind.
inline void beast_close_socket(TransportStream& stream) { stream.transport().close(); }

template <typename Handler>
void async_teardown(beast::role_type role, TransportStream& stream, Handler&& handler) {
    stream.transport().teardown(role, StepDone(std::decay_t<Handler>(std::forward<Handler>(handler))));
}

}  // namespace sormavine::dictation_detail
