#pragma once
// The sign-in commands, and the commands of the game profile, capes and skins.
#include "core/command.hpp"

namespace qm {

void register_auth_commands(CommandTable& table);
void register_profile_commands(CommandTable& table);

}  // namespace qm
