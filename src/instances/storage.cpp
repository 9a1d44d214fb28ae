#include "instances/storage.hpp"

#include <system_error>

#include "core/data_dir.hpp"
#include "core/instance_paths.hpp"
#include "core/leftovers.hpp"
#include "platform/folder_entries.hpp"

namespace qm {
namespace {

// The folders directly inside `dir`, and the links there that lead to a folder (an instance's
// own folder may be a link the player made).
std::vector<InstanceFolder> folders_in(const fs::path& dir) {
  std::vector<InstanceFolder> out;
  std::error_code ec;
  for (const auto& [filename, info] : platform::list_folder_entries(dir, ec)) {
    const fs::path p = dir / filename;
    std::error_code st;
    if (!info.is_dir && !(info.is_link && fs::is_directory(p, st) && !st)) continue;
    out.push_back({path_to_string(filename), p});
  }
  return out;
}

// The size of a folder inside an instance; one that is a link leads elsewhere and counts nothing,
// as the instance's own size does not enter it.
std::uint64_t part_size(const fs::path& instance, const char* part) {
  const fs::path p = instance / part;
  return is_link_entry(p) ? 0 : dir_size(p);
}

}  // namespace

std::vector<InstanceFolder> instance_folders(const fs::path& data) {
  // A look over the instances never sees a folder that the start-up clean-up is taking away.
  wait_for_leftover_cleanup();
  return folders_in(data / "instances");
}

Json measure_storage(const fs::path& data) {
  Json list = Json::array();
  for (const auto& f : instance_folders(data)) list.push_back({{"id", f.id}, {"size", dir_size(f.path)}});
  return Json{{"shared", dir_size(data / "shared")}, {"instances", std::move(list)}};
}

Json measure_disk_usage(const fs::path& data) {
  Json list = Json::array();
  for (const auto& f : instance_folders(data)) {
    list.push_back({{"id", f.id},
                    {"size", dir_size(f.path)},
                    {"saves", part_size(f.path, "saves")},
                    {"mods", part_size(f.path, "mods")},
                    {"logs", part_size(f.path, "logs") + part_size(f.path, "crash-reports")}});
  }
  Json other = Json::array();
  for (const auto& f : folders_in(data)) {
    if (f.id == "instances") continue;
    other.push_back({{"name", f.id}, {"size", dir_size(f.path)}});
  }
  return Json{{"instances", std::move(list)}, {"other", std::move(other)}};
}

}  // namespace qm
