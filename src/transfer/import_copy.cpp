#include "transfer/import_copy.hpp"

#include <algorithm>
#include <chrono>
#include <span>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/leftovers.hpp"
#include "core/utf8_text.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"
#include "transfer/launcher_files.hpp"

namespace qm {

namespace {

constexpr std::string_view kFolderParts[] = {"mods", "config", "resourcepacks", "shaderpacks", "screenshots"};
constexpr std::string_view kModDataFolders[] = {"defaultconfigs", "journeymap", "XaeroWaypoints",
                                                "XaeroWorldMap",  "schematics", "kubejs"};

bool is_one_of(std::string_view part, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), part) != names.end();
}

std::uint64_t unix_seconds(fs::file_time_type t) {
  const auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(fs::file_time_type::clock::to_sys(t).time_since_epoch()).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

}  // namespace

std::optional<fs::path> allowed_source(const fs::path& p, const LauncherRoots& allowed, bool want_file) {
  // Links are resolved by the platform (std::filesystem's canonical on Windows resolves none).
  const auto resolved = platform::resolve_links(p);
  if (!resolved) return std::nullopt;
  const fs::path& r = *resolved;
  std::error_code ec;
  const auto st = fs::status(r, ec);
  if (ec || (want_file ? !fs::is_regular_file(st) : !fs::is_directory(st))) return std::nullopt;
  if (!allowed.contains(r)) return std::nullopt;
  return r;
}

namespace {

// Whether an entry of the source is there but was not taken: a link that leads elsewhere (or to a
// folder), a pipe, device or socket. A missing entry, or one of the other kind, is no game file
// left out.
bool left_out_entry(const fs::path& p, bool want_file) {
  const auto info = platform::entry_info(p);
  if (!info) return false;
  if (info->is_link) return true;
  return want_file ? !info->is_file && !info->is_dir : false;
}

void note(LeftOut* left_out, std::string name) {
  if (left_out != nullptr) left_out->entries.push_back(std::move(name));
}

}  // namespace

bool copy_import_folder(const fs::path& source, const fs::path& instance, std::string_view name,
                        const LauncherRoots& allowed, bool fresh, LeftOut* left_out) {
  const auto from = allowed_source(source / utf8_path(name), allowed, false);
  if (!from) {
    if (left_out_entry(source / utf8_path(name), false)) note(left_out, std::string(name));
    return false;
  }
  // An instance folder on the way ("saves", the world) that is a link is refused by name.
  copy_import_tree(*from, instance_folder(instance, name), allowed, fresh, name, left_out);
  return true;
}

bool copy_import_file(const fs::path& source, const fs::path& instance, const fs::path& name,
                      const LauncherRoots& allowed, bool fresh, LeftOut* left_out) {
  const auto from = allowed_source(source / name, allowed, true);
  if (!from) {
    if (left_out_entry(source / name, true)) note(left_out, path_to_string(name));
    return false;
  }
  try {
    if (fresh) {
      copy_file_fresh(*from, instance / name, Links::follow);
    } else {
      copy_file_safely(*from, instance / name, Links::follow);
    }
  } catch (const Error&) {
    note(left_out, path_to_string(name));
    return false;
  }
  return true;
}

void copy_import_tree(const fs::path& from, const fs::path& to, const LauncherRoots& allowed, bool fresh,
                      std::string_view to_name, LeftOut* left_out) {
  // An entry's name as the player knows it: its place inside the instance ("mods/a.jar").
  const auto shown = [&](const fs::path& entry) {
    std::string rel = path_to_string(entry.lexically_relative(from));
    for (char& c : rel) c = c == '\\' ? '/' : c;
    return to_name.empty() ? rel : std::string(to_name) + "/" + rel;
  };
  copy_dir_recursive(
      from, to,
      [&](const fs::path& entry, const platform::EntryInfo& info) -> std::optional<fs::path> {
        if (info.is_file) return entry;
        std::optional<fs::path> picked;
        if (info.is_link) picked = allowed_source(entry, allowed, true);
        // Links that lead elsewhere or to a folder, sockets, pipes and devices: no game files, named.
        if (!picked) note(left_out, shown(entry));
        return picked;
      },
      fresh, to_name);
}

std::uint32_t copy_into_new_instance(const fs::path& instance, const std::function<std::uint32_t(bool fresh)>& copy) {
  NewFolder folder(instance);
  const std::uint32_t count = copy(folder.fresh());
  folder.done();
  return count;
}

std::uint32_t copy_import_parts(const fs::path& instance, const fs::path& source, const std::vector<std::string>& parts,
                                const std::optional<std::vector<std::string>>& worlds, const ProgressText& progress,
                                bool fresh, LeftOut* left_out) {
  const LauncherRoots allowed = LauncherRoots::load();
  // An existing instance whose folder for a chosen part is a link is refused by name before
  // anything is copied: nothing is written through it.
  for (const auto& part : parts) {
    if (is_one_of(part, kFolderParts) || part == "saves") (void)instance_folder(instance, part);
    if (part == "moddata") {
      for (const auto name : kModDataFolders) (void)instance_folder(instance, name);
    }
  }
  std::uint32_t count = 0;
  for (const auto& part : parts) {
    if (is_one_of(part, kFolderParts)) {
      progress("Copying " + part + "...");
      if (copy_import_folder(source, instance, part, allowed, fresh, left_out)) ++count;
    } else if (part == "saves") {
      // A "saves" folder that leads out of the launcher's folders is left out, and named.
      if (!allowed_source(source / "saves", allowed, false) && left_out_entry(source / "saves", false)) {
        note(left_out, "saves");
      }
      // Each name with whether it names its folder again (a listed name that is not UTF-8 would not).
      std::vector<std::pair<std::string, bool>> names;
      if (worlds) {
        for (const auto& name : *worlds) names.emplace_back(name, true);
      } else {
        for (const auto& w : list_folder(source / "saves")) {
          const std::string name = folder_name(w);
          names.emplace_back(name, utf8_path(name) == w.filename());
        }
      }
      for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& [name, found_again] = names[i];
        // A world that the world commands could not take is left out, and named.
        if (!found_again || !is_world_name(name)) {
          if (left_out != nullptr) left_out->worlds.push_back("saves/" + shown_text(name));
          continue;
        }
        // A picked world whose folder is not there (gone since the list, or a name that was not
        // UTF-8 and came back with U+FFFD in it) is left out, and named.
        if (worlds && !platform::entry_info(source / "saves" / utf8_path(name))) {
          if (left_out != nullptr) left_out->missing.push_back("saves/" + shown_text(name));
          continue;
        }
        progress("Copying world " + std::to_string(i + 1) + " of " + std::to_string(names.size()) + ": " + name);
        if (copy_import_folder(source, instance, "saves/" + name, allowed, fresh, left_out)) ++count;
      }
    } else if (part == "options") {
      progress("Copying game options and key bindings...");
      for (const char* name : {"options.txt", "optionsof.txt", "optionsshaders.txt"}) {
        if (copy_import_file(source, instance, name, allowed, fresh, left_out)) ++count;
      }
    } else if (part == "servers") {
      progress("Copying the server list...");
      for (const char* name : {"servers.dat", "servers.dat_old"}) {
        if (copy_import_file(source, instance, name, allowed, fresh, left_out)) ++count;
      }
    } else if (part == "moddata") {
      progress("Copying mod data...");
      for (const auto name : kModDataFolders) {
        if (copy_import_folder(source, instance, name, allowed, fresh, left_out)) ++count;
      }
    }
  }
  return count;
}

std::string import_left_out_text(LeftOut left_out) {
  std::string text;
  if (!left_out.entries.empty()) {
    text =
        left_out_sentence(std::move(left_out.entries), " entry that is", " entries that are",
                          " no plain file of the launcher's folders (a link to another place, a pipe or a device): ");
  }
  if (!left_out.worlds.empty()) {
    if (!text.empty()) text += ". ";
    text += left_out_sentence(std::move(left_out.worlds), " world", " worlds",
                              " whose names Quillmora cannot use (a control character, a character the system "
                              "refuses, or a name that leads out of the folder): ");
  }
  if (!left_out.missing.empty()) {
    if (!text.empty()) text += ". ";
    text += left_out_sentence(std::move(left_out.missing), " picked world that is", " picked worlds that are",
                              " not in the launcher's folder (gone since the list, or a name that is not readable "
                              "text): ");
  }
  return text;
}

Json measure_source_sizes(const fs::path& source) {
  Json out = Json::object();
  for (const char* name : {"mods", "config", "saves", "resourcepacks", "shaderpacks", "screenshots"}) {
    // A part folder that is a link counts nothing: sizing follows no link inside the source.
    const auto info = platform::entry_info(source / name);
    out[name] = info && info->is_dir ? dir_size(source / name) : 0;
  }
  return out;
}

Json collect_source_worlds(const fs::path& source) {
  struct World {
    std::string name;
    std::uint64_t size;
    std::uint64_t modified;
  };
  std::vector<World> worlds;
  // A linked world is listed only when the copy takes it (it leads inside a launcher's folder).
  std::optional<LauncherRoots> roots;
  for (const auto& dir : list_folder(source / "saves")) {
    std::error_code ec;
    // Only a world the import takes is offered.
    if (!is_world_name(folder_name(dir))) continue;
    if (const auto info = platform::entry_info(dir); !info || info->is_link) {
      if (!roots) roots = LauncherRoots::load();
      if (!allowed_source(dir, *roots, false)) continue;
    }
    const auto t = fs::last_write_time(dir, ec);
    worlds.push_back({folder_name(dir), dir_size(dir), ec ? 0 : unix_seconds(t)});
  }
  std::stable_sort(worlds.begin(), worlds.end(),
                   [](const World& a, const World& b) { return a.modified > b.modified; });
  Json out = Json::array();
  for (const auto& w : worlds) out.push_back({{"name", w.name}, {"size", w.size}, {"modified", w.modified}});
  return out;
}

void check_not_overlapping(const fs::path& source, const fs::path& instance) {
  std::error_code ec;
  fs::path target = fs::weakly_canonical(instance, ec);
  if (ec) target = instance;
  if (path_within(source, target) || path_within(target, source)) throw Error(std::string(kSourceNotValid));
}

}  // namespace qm
