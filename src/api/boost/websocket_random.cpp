// The random source of Beast's WebSocket: the client's handshake key and the
// mask of every frame it sends. Boost 1.74's own generator advances its block
// counter only every sixteenth block, so its output repeats: the same
// handshake key came back on later connections of one thread, and masks
// repeated with it. Compiled separately (boost_sources.cpp leaves Beast's
// definition out), Beast takes this one, which reads the kernel's random
// source for every value.
//
// This holds only while every unit uses Beast's separate compilation (the
// top-level CMakeLists.txt sets it for all of them): a unit built header-only
// would inline Beast's own generator, silently. Keep this replacement after a
// Boost upgrade unless the upgrade's generator is known not to repeat; Beast's
// own still repeats in the versions checked.
//
// When the kernel refuses its random source (no getrandom, or a sandbox that
// forbids it) the generator throws; the dictation session catches that and
// ends as a failed connection.
#include <sys/random.h>

#include <utility>  // Boost 1.74's Asio needs it before its own headers under C++23

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <boost/beast/core/detail/config.hpp>

#if !defined(BOOST_BEAST_SEPARATE_COMPILATION) || defined(BOOST_BEAST_HEADER_ONLY)
#error "Beast must be compiled separately for this generator to replace its own"
#endif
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
