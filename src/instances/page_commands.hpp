#pragma once
// The commands on what lies inside an instance folder: game options, worlds, backups and their
// mirror, screenshots and content files.
#include "core/command.hpp"

namespace qm {

void register_instance_page_commands(CommandTable& table);

}  // namespace qm
