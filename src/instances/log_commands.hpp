#pragma once
// The log, crash-report and log-upload commands.
#include "core/command.hpp"

namespace qm {

void register_log_commands(CommandTable& table);

}  // namespace qm
