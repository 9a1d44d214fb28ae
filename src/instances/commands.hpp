#pragma once
// The instance subsystem's commands: whole instance folders, storage use and lost instances.
#include "core/command.hpp"

namespace qm {

void register_instance_commands(CommandTable& table);

}  // namespace qm
