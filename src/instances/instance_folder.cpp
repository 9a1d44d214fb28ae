#include "instances/instance_folder.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/leftovers.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace {

// The place of a shared folder in the list: the instance's known folders first, in the order the
// player meets them, each with what lies below it; then the rest by name.
std::pair<std::size_t, std::string> shared_rank(const std::string& place) {
  static constexpr std::array<std::string_view, 9> kKnown = {
      "saves", "backups", "screenshots", "mods", "resourcepacks", "shaderpacks", "logs", "crash-reports", "config"};
  const std::string_view top = std::string_view(place).substr(0, place.find('/'));
  const auto at = std::find(kKnown.begin(), kKnown.end(), top);
  return {static_cast<std::size_t>(at - kKnown.begin()), place};
}

}  // namespace

SharedPlaces copy_instance_files(std::string_view from_id, std::string_view to_id, std::vector<std::string>* left_out) {
  const fs::path from = instance_dir(from_id);
  if (!platform::entry_info(from)) return {};
  const fs::path to = instance_dir(to_id);
  if (from_id == to_id) throw Error("An instance cannot be copied onto itself");
  // A new copy is marked until whole; a copy over an existing folder replaces file by file, each
  // through a temporary name, so no file there is ever cut short.
  NewFolder folder(to);
  if (!folder.fresh()) {
    // Over an existing instance, a folder there that is a link is refused by name before anything
    // is copied (the copy refuses one further down as it comes to it): nothing goes through it.
    std::error_code ec;
    for (const auto& [name, info] : platform::list_folder_entries(from, ec)) {
      if (info.is_dir) (void)instance_folder(to, path_to_string(name));
    }
  }
  std::vector<std::string> kept;
  copy_dir_recursive(from, to, {}, folder.fresh(), {}, left_out, &kept);
  folder.done();
  // Only what the copy's link and the original's both lead to is shared: a link to nothing (or a
  // loop) shares nothing, nor does one that leads somewhere else from the copy's place.
  SharedPlaces shared;
  for (const std::string& place : kept) {
    const fs::path copied = to / utf8_path(place);
    std::error_code ec;
    if (leads_nowhere(copied) || !fs::equivalent(from / utf8_path(place), copied, ec) || ec) continue;
    if (is_folder_through_links(copied)) {
      shared.folders.push_back(place);
    } else if (file_size_through_links(copied)) {
      shared.files.push_back(place);
    }
  }
  for (auto* list : {&shared.folders, &shared.files}) {
    std::sort(list->begin(), list->end(),
              [](const std::string& a, const std::string& b) { return shared_rank(a) < shared_rank(b); });
  }
  return shared;
}

void delete_instance_files(const Running& running, std::string_view instance_id) {
  const fs::path dir = instance_dir(instance_id);
  if (running.contains(instance_id)) throw Error("The instance is running");
  if (!platform::entry_info(dir)) return;
  // Moved out of "instances" first, so a delete cut short never leaves half an instance there to
  // be offered back. An instance folder that is a link loses the link only, and no link inside is
  // entered (std::filesystem's removal enters both on Windows).
  throw_if(remove_folder_aside(dir));
}

std::vector<std::string> list_instance_folders(const std::filesystem::path& data) {
  std::vector<std::string> out;
  wait_for_leftover_cleanup();
  std::error_code ec;
  for (const auto& entry : platform::list_folder_entries(data / "instances", ec))
    out.push_back(path_to_string(entry.name));
  return out;
}

}  // namespace qm
