#pragma once
// The commands of starting, watching and stopping games, and of the Java runtimes.
#include "core/command.hpp"

namespace qm {

void register_java_commands(CommandTable& table);
void register_launch_commands(CommandTable& table);

}  // namespace qm
