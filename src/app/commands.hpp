#pragma once
// The application's own commands: launch arguments, the window, the safety copy, opening links,
// files and images, system facts, launcher memory and the taskbar mode.
#include "core/command.hpp"

namespace qm {

void register_app_commands(CommandTable& table);
// Launch arguments, launcher memory, safety copy, opening links and files (app/shell_commands.cpp).
void register_shell_commands(CommandTable& table);

}  // namespace qm
