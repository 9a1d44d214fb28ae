#pragma once
// The game's screenshots in the "screenshots" folder of an instance.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct ScreenshotInfo {
  std::string path;  // the full path of the file
  std::string name;
  std::uint64_t modified = 0;  // seconds since 1970
};

inline constexpr std::size_t kMaxListedScreenshots = 200;

// Entries whose name ends ".png" in any case, the 200 newest first.
[[nodiscard]] std::vector<ScreenshotInfo> list_screenshots(std::string_view instance_id);

// Deletes one screenshot file; a missing one is no failure and a folder is left alone.
void delete_screenshot(std::string_view instance_id, std::string_view name);

}  // namespace qm
