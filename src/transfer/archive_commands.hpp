#pragma once
// The commands of the instance archive: export, preview, unpack, hand-over and discovery.
#include "core/command.hpp"

namespace qm {

void register_archive_commands(CommandTable& table);

}  // namespace qm
