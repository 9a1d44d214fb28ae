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

struct LeftOut;

// The chosen parts of the official folder into `instance` (created here); the number of
// folders and files copied. `fresh` as for copy_import_tree. The official folder is the player's
// own, read through its links: a link to a file copies the file, a link to a folder that folder,
// unless it leads back into a folder the copy is walking (a loop) or into the instance itself.
// What is left out goes to `left_out`: such links, links to nothing, pipes and devices, and worlds
// whose names the world commands refuse.
[[nodiscard]] std::uint32_t copy_official_parts(const fs::path& instance, const fs::path& official,
                                                const std::vector<std::string>& parts, bool fresh,
                                                LeftOut* left_out = nullptr);

}  // namespace qm
