#pragma once
// Opening web links in the system's browser, only for a fixed list of sites.
#include <span>
#include <string>
#include <string_view>

namespace qm {

// The allowed link prefixes: scheme, whole host and a path beginning with "/".
[[nodiscard]] std::span<const std::string_view> allowed_link_prefixes();

// Whether the link begins with an allowed prefix (byte for byte) and holds none of "<>|\"^".
[[nodiscard]] bool link_allowed(std::string_view url);

// Hands an allowed link to the shell's "open". "Address not allowed", or
// "Windows could not open the link (code {})" when the shell refuses it.
void open_url(std::string_view url);

}  // namespace qm
