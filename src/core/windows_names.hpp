#pragma once
// Names that Windows cannot store as a file or folder name although they hold no forbidden
// character: the reserved device names (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-COM9,
// LPT1-LPT9, and COM and LPT with a superscript 1, 2 or 3) in any letter case, alone or with an
// extension ("nul.txt", "Com1.tar.gz"), and names that end in a blank or a full stop (Windows drops
// those, so the name would not be the one asked for), and names holding a character Windows
// refuses in file names ("<", ">", "\"", "|", "?", "*").
#include <string_view>

namespace qm {

[[nodiscard]] bool windows_cannot_store_name(std::string_view name);

// Whether the name opens a device on Windows (the device names above, with or without extension).
[[nodiscard]] bool windows_device_name(std::string_view name);

}  // namespace qm
