#pragma once
// The window commands: the page's own title bar and settings drive the window through them.
#include "core/command.hpp"

namespace qm {

void register_window_commands(CommandTable& table);

}  // namespace qm
