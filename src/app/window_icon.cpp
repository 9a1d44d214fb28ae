#include "app/window_icon.hpp"

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/ico.hpp"
#include "desktop/icons.hpp"

namespace qm {

std::optional<std::vector<std::uint8_t>> shortcut_icon_png(const CommandLine& argv) {
  const auto id = launch_arg(argv);
  if (!id) return std::nullopt;
  try {
    validate_name(*id);
    const auto file = find_instance_icons(data_dir() / "shortcuts", *id);
    if (!file) return std::nullopt;
    const auto bytes = read_file(*file, Links::follow);
    if (!bytes) return std::nullopt;
    const auto png = largest_png(*bytes);
    // Whatever is on disk: a picture declaring more pixels than an icon has is never decoded.
    if (!png || !is_icon_sized_png(*png)) return std::nullopt;
    return std::vector<std::uint8_t>(png->begin(), png->end());
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace qm
