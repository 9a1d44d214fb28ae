#pragma once
// The server address that a start joins: a shortcut's "--join" value and the launch's `join`.
#include <string_view>

namespace qm {

// At most 100 bytes of ASCII letters, digits, ".", "_", ":" and "-", not empty and not beginning
// with "-": the address goes onto command lines (the shortcut's, the game's), where it must never
// read as a switch.
[[nodiscard]] bool valid_server_address(std::string_view text);

}  // namespace qm
