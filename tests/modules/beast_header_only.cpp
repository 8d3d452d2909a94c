// As a unit that asked for Beast header-only would be built.
#undef BOOST_BEAST_SEPARATE_COMPILATION
#include "api/dictation/transport.h"

namespace sormavine {

bool module_beast_header_only() { return true; }

}  // namespace sormavine
