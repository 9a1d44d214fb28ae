#pragma once
// The window icon of a start from an instance shortcut.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/launch_args.hpp"

namespace qm {

namespace fs = std::filesystem;

// Among "<id>.ico" and "<id>-*.ico" in `folder`, the one written last (the first listed on equal
// times); nullopt when there is none or the folder cannot be read.
[[nodiscard]] std::optional<fs::path> find_shortcut_icon(const fs::path& folder, std::string_view instance_id);

// The PNG picture inside the shortcut icon of the instance named by "--launch": the icon files
// are single-picture ICO containers whose header and one directory entry take 22 bytes. nullopt
// on any failure (no or invalid "--launch", no data folder, no file, a file of 30 bytes or less).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> shortcut_icon_png(const CommandLine& argv);

}  // namespace qm
