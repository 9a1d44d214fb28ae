#pragma once
#include "core/command.hpp"

namespace qm {

// install_mod, toggle_mod, hash_files (remove_mod is the core's), export_mrpack, install_mrpack.
void register_content_commands(CommandTable& table);

}  // namespace qm
