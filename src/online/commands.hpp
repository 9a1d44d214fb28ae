#pragma once
#include "core/command.hpp"

namespace qm {

// Online services: the allow-listed text fetch.
void register_online_commands(CommandTable& t);

}  // namespace qm
