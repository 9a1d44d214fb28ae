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

// The PNG picture inside the current shortcut icon of the instance named by "--launch" (the
// instance's icon file written last, found by its exact name; its largest PNG picture, read
// through the icon file's directory). nullopt on any failure (no or invalid "--launch", no data
// folder, no file, no PNG picture in it, a picture larger than an icon).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> shortcut_icon_png(const CommandLine& argv);

}  // namespace qm
