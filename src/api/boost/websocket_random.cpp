// The random source of Beast's WebSocket: the client's handshake key and the
// mask of every frame it sends. Boost 1.74's own generator advances its block
// counter only every sixteenth block, so its output repeats: the same
// handshake key came back on later connections of one thread, and masks
// repeated with it. Compiled separately (boost_sources.cpp leaves Beast's
// definition out), Beast takes this one, which reads the kernel's random
// source for every value.
#include <sys/random.h>

#include <utility>  // Boost 1.74's Asio needs it before its own headers under C++23

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <boost/beast/core/detail/config.hpp>
#include <boost/beast/websocket/detail/prng.hpp>

namespace boost::beast::websocket::detail {

namespace {

std::uint32_t system_random() {
    std::uint32_t value = 0;
    for (;;) {
        ssize_t got = ::getrandom(&value, sizeof value, 0);
        if (got == static_cast<ssize_t>(sizeof value)) return value;
        // A read this short is whole or interrupted before it began.
        if (got < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "getrandom");
    }
}

}  // namespace

// Every generator Beast asks for, secure or not, is the kernel's.
generator make_prng(bool) { return &system_random; }

}  // namespace boost::beast::websocket::detail
