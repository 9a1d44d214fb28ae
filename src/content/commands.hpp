#pragma once
#include "core/command.hpp"

namespace qm {

// install_mod, toggle_mod, remove_mod, hash_files, export_mrpack, install_mrpack.
void register_content_commands(CommandTable& table);

}  // namespace qm
