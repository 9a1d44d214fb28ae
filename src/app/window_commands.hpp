#pragma once
// The window commands: the page's own title bar and settings drive the window through them.
#include "core/command.hpp"
#include "core/window.hpp"

namespace qm {

// Puts the window in the start screen's mode (small, fixed, on top, the shortcut's icon) or the
// normal one, centred: what `set_window_mode` does, for a shell that sets it up before showing.
void apply_window_mode(Window& window, bool splash);

void register_window_commands(CommandTable& table);

}  // namespace qm
