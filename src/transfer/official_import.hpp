#pragma once
// Turning the official launcher's game folder into an instance.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace qm {

namespace fs = std::filesystem;

// What the official folder holds: {found, versions, mods, saves, resourcepacks, shaderpacks,
// screenshots, options, servers}, or {found: false}.
[[nodiscard]] Json scan_official_folder();

// The chosen parts of the official folder into `instance` (created here); the number of
// folders and files copied. `fresh` as for copy_import_tree.
[[nodiscard]] std::uint32_t copy_official_parts(const fs::path& instance, const fs::path& official,
                                                const std::vector<std::string>& parts, bool fresh);

}  // namespace qm
