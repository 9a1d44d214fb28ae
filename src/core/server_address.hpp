#pragma once
// The server address that a start joins: a shortcut's "--join" value and the launch's `join`.
#include <string_view>

namespace qm {

// At most 100 bytes of ASCII letters, digits, ".", "_" and "-", optionally followed by ":" and a
// port from 1 to 65535; a letter or digit in the host; never beginning with "-": the address goes
// onto command lines (the shortcut's, the game's), where it must never read as a switch. The
// pages keep the same rule for every address they store or join.
[[nodiscard]] bool valid_server_address(std::string_view text);

}  // namespace qm
