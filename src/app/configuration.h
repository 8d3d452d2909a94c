#pragma once
// The program's own shell configuration: its identity, its one window and the
// page it shows.
#include "shell/app_context.h"

namespace sormavine {

AppContext build_app_context();

}  // namespace sormavine
