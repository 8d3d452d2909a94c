#pragma once
// Start-up's setup step and the window-event hook.
#include "commands/app_state.h"
#include "error/command_error.h"
#include "shell/shell.h"

namespace sormavine {

// Shrinks window "main" to fit its monitor's work area and centres it there.
Result<void> center_main_window(Shell& shell);

// A destroyed window, or the main window's page gone, cancels a running
// dictation.
void handle_window_event(AppState& state, const WindowEvent& event);

}  // namespace sormavine
