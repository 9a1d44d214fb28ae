#include "transfer/official_import.hpp"

#include <algorithm>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/leftovers.hpp"
#include "core/utf8_text.hpp"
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

namespace {

// A copy of the player's own folder that reads through its links, with a guard against loops.
class FollowedCopy {
 public:
  FollowedCopy(const fs::path& instance, bool fresh, LeftOut* left_out)
      : instance_(platform::resolve_links(instance).value_or(instance)), fresh_(fresh), left_out_(left_out) {}

  // The folder `from` (resolved) into `to`; `name` is its place in the instance ("saves/World").
  // `walking`: the resolved folders in which the links that led here were met.
  void folder(const fs::path& from, const fs::path& to, const std::string& name,
              const std::vector<fs::path>& walking) const {
    copy_dir_recursive(
        from, to,
        [&](const fs::path& entry, const platform::EntryInfo& info) {
          const fs::path rel = entry.lexically_relative(from);
          return pick(entry, info, to / rel, name + "/" + slashed(rel), walking);
        },
        fresh_, name);
  }

  // What an entry that is no real folder is copied from: itself (a file), the file a link leads
  // to, or none (left out and named; a folder a link leads to is copied here).
  std::optional<fs::path> pick(const fs::path& entry, const platform::EntryInfo& info, const fs::path& to,
                               const std::string& name, const std::vector<fs::path>& walking) const {
    if (info.is_file) return entry;
    const auto target = info.is_link ? platform::resolve_links(entry) : std::nullopt;
    const auto target_info = target ? platform::entry_info(*target) : std::nullopt;
    if (target_info && target_info->is_file) return target;
    if (!target_info || !target_info->is_dir) {
      leave_out(name);
      return std::nullopt;
    }
    // A folder that holds one the copy is walking would be met again and again, and one in or
    // around the instance would copy the copy.
    std::vector<fs::path> deeper = walking;
    deeper.push_back(platform::resolve_links(entry.parent_path()).value_or(entry.parent_path()));
    const bool loops =
        std::any_of(deeper.begin(), deeper.end(), [&](const fs::path& w) { return path_within(w, *target); });
    if (loops || path_within(*target, instance_) || path_within(instance_, *target)) {
      leave_out(name);
      return std::nullopt;
    }
    folder(*target, to, name, deeper);
    return std::nullopt;
  }

  // The resolved folder a part of the official folder leads to, or none (missing, no folder, or
  // left out and named).
  [[nodiscard]] std::optional<fs::path> part_folder(const fs::path& p, const std::string& name) const {
    const auto info = platform::entry_info(p);
    if (!info) return std::nullopt;
    const auto target = platform::resolve_links(p);
    const auto target_info = target ? platform::entry_info(*target) : std::nullopt;
    if (!target_info || !target_info->is_dir) {
      if (info->is_link && !target_info) leave_out(name);
      return std::nullopt;
    }
    if (path_within(*target, instance_) || path_within(instance_, *target)) {
      leave_out(name);
      return std::nullopt;
    }
    return target;
  }

  // "saves" with each world by the world rule: a world whose name the world commands refuse is
  // left out, and named.
  void saves(const fs::path& from, const fs::path& to) const {
    if (const auto ec = platform::make_folders(to)) throw Error(path_to_string(to) + ": " + error_text(ec));
    std::error_code ec;
    const auto entries = platform::list_folder_entries(from, ec);
    if (ec) throw Error(path_to_string(from) + ": " + error_text(ec));
    for (const auto& [filename, info] : entries) {
      const std::string world = folder_name(from / filename);
      if (is_reserved_name(world)) continue;
      if (utf8_path(world) != filename || !is_world_name(world)) {
        if (left_out_ != nullptr) left_out_->worlds.push_back("saves/" + shown_text(world));
        continue;
      }
      const fs::path source = from / filename;
      const fs::path target = to / filename;
      if (info.is_dir) {
        folder(source, target, "saves/" + world, {});
      } else if (const auto picked = pick(source, info, target, "saves/" + world, {})) {
        copy_file(*picked, target);
      }
    }
  }

  // A single file of the official folder (a link read through), over the instance's file; false
  // when it is not there as a file or its copy failed (then named).
  bool file(const fs::path& from, const fs::path& to, const std::string& name) const {
    const auto info = platform::entry_info(from);
    if (!info || info->is_dir) return false;
    const auto picked = pick(from, *info, to, name, {});
    if (!picked) return false;
    try {
      copy_file(*picked, to);
    } catch (const Error&) {
      leave_out(name);
      return false;
    }
    return true;
  }

 private:
  static std::string slashed(const fs::path& rel) {
    std::string text = path_to_string(rel);
    for (char& c : text) c = c == '\\' ? '/' : c;
    return text;
  }
  void leave_out(const std::string& name) const {
    if (left_out_ != nullptr) left_out_->entries.push_back(name);
  }
  void copy_file(const fs::path& from, const fs::path& to) const {
    if (fresh_) {
      copy_file_fresh(from, to, Links::follow);
    } else {
      copy_file_safely(from, to, Links::follow);
    }
  }

  fs::path instance_;
  bool fresh_;
  LeftOut* left_out_;
};

}  // namespace

std::uint32_t copy_official_parts(const fs::path& instance, const fs::path& official,
                                  const std::vector<std::string>& parts, bool fresh, LeftOut* left_out) {
  const FollowedCopy copy(instance, fresh, left_out);
  std::uint32_t count = 0;
  for (const auto& part : parts) {
    if (part == "mods" || part == "saves" || part == "resourcepacks" || part == "shaderpacks" ||
        part == "screenshots") {
      const auto from = copy.part_folder(official / part, part);
      if (!from) continue;
      if (part == "saves") {
        copy.saves(*from, instance / part);
      } else {
        copy.folder(*from, instance / part, part, {});
      }
      ++count;
    } else if (part == "options") {
      for (const char* name : {"options.txt", "optionsof.txt"}) {
        if (copy.file(official / name, instance / name, name)) ++count;
      }
    } else if (part == "servers") {
      if (copy.file(official / "servers.dat", instance / "servers.dat", "servers.dat")) ++count;
    }
  }
  return count;
}

}  // namespace qm
