// Boost.Asio, its TLS layer and Boost.Beast, compiled once for the whole
// program. Every unit that includes them is built with
// BOOST_ASIO_SEPARATE_COMPILATION and BOOST_BEAST_SEPARATE_COMPILATION (they
// come with the sormavine_boost_net library), so their functions are defined
// here and nowhere else.
#include <utility>  // Boost 1.74's Asio needs it before its own headers under C++23

#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
