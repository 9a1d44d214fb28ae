#pragma once
// Service addresses: one table of named addresses with the real public defaults. The JSON file
// named by QM_ENDPOINTS overrides any of them ({"key": "address", ...}), so tests and
// mirrors can point the program at other hosts. With QM_NO_PUBLIC_ENDPOINTS=1 the defaults that
// are web addresses point at a closed port on 127.0.0.1 (scheme and path kept).
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace qm {

// The address for `key`. An unknown key is a programming error.
[[nodiscard]] std::string endpoint(std::string_view key);

// Every address by key, as the pages receive them.
[[nodiscard]] Json endpoints_json();

// The QM_ENDPOINTS file is read once (again only when the variable names another file). Tests
// that rewrite the same file call this so the next look-up reads it afresh.
void reload_endpoints();

}  // namespace qm
