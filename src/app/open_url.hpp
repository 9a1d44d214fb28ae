#pragma once
// Opening web links in the system's browser, only for a fixed list of sites.
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The allowed link prefixes: scheme, whole host (a service-address setting) and a path beginning
// with "/".
[[nodiscard]] std::vector<std::string> allowed_link_prefixes();

// Whether the link begins with an allowed prefix (byte for byte) and holds none of "<>|\"^".
[[nodiscard]] bool link_allowed(std::string_view url);

// Hands an allowed link to the shell's "open". "Address not allowed", or
// "Windows could not open the link (code {})" when the shell refuses it.
void open_url(std::string_view url);

}  // namespace qm
