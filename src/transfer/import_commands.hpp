#pragma once
// The commands that import instances from other launchers and from the official game folder.

namespace qm {

class CommandTable;

void register_import_commands(CommandTable& table);

}  // namespace qm
