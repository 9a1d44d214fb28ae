#pragma once
// The table of every built command, gathered from every subsystem's registration function.
#include "core/command.hpp"

namespace qm {

// Filled once, on first use.
[[nodiscard]] const CommandTable& command_table();

}  // namespace qm
