#pragma once
// Desktop integration's commands: shortcuts, taskbar mode, registration, uninstall, autostart and
// Discord presence.
#include "core/command.hpp"

namespace qm {

void register_desktop_commands(CommandTable& table);

}  // namespace qm
