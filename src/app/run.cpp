#include "app/run.h"

namespace sormavine {

int run() { return 0; }

}  // namespace sormavine
