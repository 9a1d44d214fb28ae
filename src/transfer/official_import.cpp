#include "transfer/official_import.hpp"

#include "core/data_dir.hpp"
#include "platform/folder_entries.hpp"
#include "transfer/import_copy.hpp"
#include "transfer/import_source.hpp"
#include "transfer/launcher_files.hpp"
#include "transfer/official_folder.hpp"

namespace qm {

Json scan_official_folder() {
  const auto official = official_game_dir();
  if (!official) return {{"found", false}};
  Json versions = Json::array();
  std::error_code ec;
  // Names only: a version is counted when its folder holds its version file; nothing is copied.
  const fs::path folder = *official / "versions";
  for (const auto& entry : platform::list_folder_entries(folder, ec)) {
    const fs::path& name = entry.name;
    fs::path version_file = folder / name / name;
    version_file += ".json";
    if (is_file(version_file)) versions.push_back(path_to_string(name));
  }
  return {{"found", true},
          {"versions", versions},
          {"mods", count_jars(*official / "mods")},
          {"saves", count_entries(*official / "saves")},
          {"resourcepacks", count_entries(*official / "resourcepacks")},
          {"shaderpacks", count_entries(*official / "shaderpacks")},
          {"screenshots", count_entries(*official / "screenshots")},
          {"options", is_file(*official / "options.txt")},
          {"servers", is_file(*official / "servers.dat")}};
}

std::uint32_t copy_official_parts(const fs::path& instance, const fs::path& official,
                                  const std::vector<std::string>& parts, bool fresh) {
  LauncherRoots allowed = LauncherRoots::load();
  allowed.add(official);
  std::uint32_t count = 0;
  for (const auto& part : parts) {
    if (part == "mods" || part == "saves" || part == "resourcepacks" || part == "shaderpacks" ||
        part == "screenshots") {
      if (copy_import_folder(official, instance, part, allowed, fresh)) ++count;
    } else if (part == "options") {
      for (const char* name : {"options.txt", "optionsof.txt"}) {
        if (copy_import_file(official, instance, name, allowed, fresh)) ++count;
      }
    } else if (part == "servers") {
      if (copy_import_file(official, instance, "servers.dat", allowed, fresh)) ++count;
    }
  }
  return count;
}

}  // namespace qm
