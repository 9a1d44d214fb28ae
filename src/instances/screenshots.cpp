#include "instances/screenshots.hpp"

#include <algorithm>
#include <cctype>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/utf8_text.hpp"
#include "platform/folder_entries.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace {

// The extension is the text after the last "." when that "." is not the first character.
bool has_png_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = name.substr(dot + 1);
  return ascii_lower(ext) == "png";
}

}  // namespace

std::vector<ScreenshotInfo> list_screenshots(std::string_view instance_id) {
  // Listed through a "screenshots" folder the player linked.
  const fs::path folder = instance_folder_of(instance_id, "screenshots", Access::read);
  std::vector<ScreenshotInfo> shots;
  std::error_code ec;
  for (const auto& [filename, info] : platform::list_folder_entries(folder, ec)) {
    if (!has_png_extension(platform::path_bytes(filename))) continue;
    shots.push_back(ScreenshotInfo{path_to_string(folder / filename), path_to_string(filename), info.modified_unix});
  }
  std::stable_sort(shots.begin(), shots.end(),
                   [](const ScreenshotInfo& a, const ScreenshotInfo& b) { return a.modified > b.modified; });
  if (shots.size() > kMaxListedScreenshots) shots.resize(kMaxListedScreenshots);
  return shots;
}

void delete_screenshot(std::string_view instance_id, std::string_view name) {
  validate_name(name);
  // A "screenshots" folder the player linked is where the picture is deleted; an entry that is a
  // link is deleted as the link (one that leads nowhere, or to a folder, too), never what it leads
  // to. A folder named like a picture is listed as one, but is no picture to delete: refused, so
  // its tile does not come back unexplained.
  const fs::path file = instance_entry_of(instance_id, "screenshots", name, Access::rename);
  const auto info = platform::entry_info(file);
  if (!info) return;
  if (info->is_link) {
    throw_if(platform::remove_tree(file));
    return;
  }
  if (info->is_dir) throw Error(std::string(name) + " is a folder, not a picture: Quillmora does not delete it");
  throw_if(platform::remove_file(file));
}

}  // namespace qm
