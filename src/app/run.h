#pragma once

namespace sormavine {

// The program: builds the state, configures the shell, runs the event loop
// until the last window closes.
int run();

}  // namespace sormavine
