#pragma once
// The companion mods' commands: the three installs and the in-game client's settings files.
#include "core/command.hpp"

namespace qm {

void register_companion_commands(CommandTable& table);

}  // namespace qm
