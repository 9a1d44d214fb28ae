#pragma once
// Choosing a NeoForge version for a game version.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace qm {

// The NeoForge version prefix of a game version: "1.21" gives "21.0.", "1.21.1" gives "21.1.".
// nullopt for a game version outside that scheme.
[[nodiscard]] std::optional<std::string> neoforge_prefix(std::string_view mc);

// The texts of `versions` that begin with `prefix`, in list order; other elements are dropped.
[[nodiscard]] std::vector<std::string> filter_neoforge_versions(std::string_view prefix, const Json& versions);

// The newest release among `versions` (pre-releases only when nothing else is there); nullopt
// for an empty list.
[[nodiscard]] std::optional<std::string> pick_neoforge_version(const std::vector<std::string>& versions);

}  // namespace qm
