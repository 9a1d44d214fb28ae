#pragma once
#include <string>

namespace qm {

// "separate" when "taskbar-mode.txt" in the data folder holds exactly that (white space
// trimmed), else "together". Never fails.
[[nodiscard]] std::string read_taskbar_mode();

}  // namespace qm
