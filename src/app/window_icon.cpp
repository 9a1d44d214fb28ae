#include "app/window_icon.hpp"

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/ico.hpp"

namespace qm {
namespace {
constexpr std::size_t kIcoHeader = 22;
constexpr std::size_t kShortestIcon = 30;
}  // namespace

std::optional<fs::path> find_shortcut_icon(const fs::path& folder, std::string_view instance_id) {
  const std::string exact = std::string(instance_id) + ".ico";
  const std::string prefix = std::string(instance_id) + "-";
  std::optional<fs::path> best;
  fs::file_time_type best_time{};
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = path_to_string(it->path().filename());
    const bool matches = name == exact || (name.starts_with(prefix) && name.ends_with(".ico"));
    if (!matches) continue;
    const auto t = it->last_write_time(ec);
    if (ec) continue;
    if (!best || t > best_time) {
      best = it->path();
      best_time = t;
    }
  }
  return best;
}

std::optional<std::vector<std::uint8_t>> shortcut_icon_png(const CommandLine& argv) {
  const auto id = launch_arg(argv);
  if (!id) return std::nullopt;
  try {
    validate_name(*id);
    const auto file = find_shortcut_icon(data_dir() / "shortcuts", *id);
    if (!file) return std::nullopt;
    const auto bytes = read_file(*file, Links::follow);
    if (!bytes || bytes->size() <= kShortestIcon) return std::nullopt;
    const std::string_view png = std::string_view(*bytes).substr(kIcoHeader);
    // Whatever is on disk: a picture declaring more pixels than an icon has is never decoded.
    if (!is_icon_sized_png(png)) return std::nullopt;
    return std::vector<std::uint8_t>(png.begin(), png.end());
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace qm
