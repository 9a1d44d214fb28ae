#include "instances/worlds.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/leftovers.hpp"
#include "core/name_length.hpp"
#include "core/utf8_text.hpp"
#include "instances/unique_child_name.hpp"
#include "instances/world_copy.hpp"
#include "platform/folder_entries.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace {

// The last-write time through links, in whole seconds since 1970 (0 before 1970).
std::optional<std::uint64_t> modified_unix(const fs::path& p) {
  std::error_code ec;
  const auto t = fs::last_write_time(p, ec);
  if (ec) return std::nullopt;
  const auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(t).time_since_epoch()).count();
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

bool same_ignoring_case(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

// Whether anything in `folder` bears `name`, letter case ignored as Windows names do.
bool name_taken(const fs::path& folder, std::string_view name) {
  if (names_something(folder / utf8_path(name))) return true;
  std::error_code ec;
  for (const auto& entry : platform::list_folder_entries(folder, ec)) {
    if (same_ignoring_case(platform::path_bytes(entry.name), name)) return true;
  }
  return false;
}

// A world of the instance, for what `access` does with it.
fs::path world_folder(std::string_view instance_id, std::string_view world, Access access) {
  validate_world_name(world);
  return instance_entry_of(instance_id, "saves", world, access);
}

}  // namespace

void refuse_while_running(const Running& running, std::string_view instance_id) {
  if (running.contains(instance_id)) throw Error("The instance is running");
}

std::vector<WorldInfo> list_worlds(std::string_view instance_id) {
  // Read through a "saves" folder the player linked (shared between instances).
  const fs::path saves = instance_folder_of(instance_id, "saves", Access::read);
  std::vector<WorldInfo> worlds;
  std::error_code ec;
  for (const auto& [filename, info] : platform::list_folder_entries(saves, ec)) {
    const fs::path p = saves / filename;
    if (is_partial_name(platform::path_bytes(filename))) continue;
    // A world that is a link to a folder (moved to another disk) is a world too, its time and
    // size those of the place it leads to.
    const bool link = info.is_link && is_folder_through_links(p);
    if (!info.is_dir && !link) continue;
    const std::optional<std::uint64_t> modified = modified_unix(p);
    if (!modified) continue;
    // A name that does not come back as the same path (bytes that are not UTF-8) could be shown
    // but never found again by a command: such a world is left out.
    std::string name = path_to_string(p.filename());
    if (utf8_path(name) != p.filename()) continue;
    // Only a world that every world command takes is listed.
    if (!is_world_name(name)) continue;
    worlds.push_back(WorldInfo{std::move(name), *modified, dir_size(p), link});
  }
  std::stable_sort(worlds.begin(), worlds.end(),
                   [](const WorldInfo& a, const WorldInfo& b) { return a.modified > b.modified; });
  return worlds;
}

void delete_world(const Running& running, std::string_view instance_id, std::string_view world) {
  // A "saves" folder the player linked is where the world is deleted; a world that is a link goes
  // as the link, also one that leads nowhere (its drive unplugged) or only to itself (a loop),
  // never what it leads to. A link to a file is no world and is left alone, as a file is.
  const fs::path dir = world_folder(instance_id, world, Access::rename);
  refuse_while_running(running, instance_id);
  const auto info = platform::entry_info(dir);
  if (!info) throw Error("World not found");
  if (info->is_link) {
    if (!file_size_through_links(dir)) throw_if(platform::remove_tree(dir));
    return;
  }
  // Moved out of "saves" first, so a delete cut short never leaves half a world listed; the
  // platform's removal enters no link inside the world (std::filesystem's does on Windows).
  if (info->is_dir) throw_if(remove_folder_aside(dir));
}

std::string world_op(const Running& running, std::string_view instance_id, std::string_view world, std::string_view op,
                     std::string_view arg, std::vector<std::string>* left_out) {
  // The world is read through its links (a shared "saves", a world moved elsewhere); a copy or a
  // new name goes into the "saves" folder where the world lies, the player's linked one too.
  const fs::path source = world_folder(instance_id, world, Access::read);
  if (!is_folder_through_links(source)) throw Error("World not found");

  if (op == "duplicate" || op == "rename") {
    const fs::path saves = instance_folder_of(instance_id, "saves", op == "rename" ? Access::rename : Access::add);
    if (op == "duplicate") {
      return copy_dir_as_new(
          source, saves, [&](std::uint64_t i) { return name_within_limit(world, numbered_name(" copy", i)); },
          left_out);
    }
    // The name is checked once trimmed: Windows refuses a name with a trailing blank, which a
    // name typed with blanks around it would be before trimming.
    const std::string name = trim_unicode_space(arg);
    if (arg.empty()) validate_world_name(arg);
    // Only blanks trims to "saves" itself, which exists.
    if (name.empty()) throw Error("A world with that name already exists");
    validate_world_name(name);
    if (name_taken(saves, name)) throw Error("A world with that name already exists");
    refuse_while_running(running, instance_id);
    // A world that is a link is renamed as the link.
    throw_if(platform::rename_no_replace(saves / utf8_path(world), saves / utf8_path(name)));
    return name;
  }
  if (op == "copy") {
    const fs::path target_saves = make_instance_folder_of(arg, "saves", Access::add);
    return copy_dir_as_new(
        source, target_saves, [&](std::uint64_t i) { return name_within_limit(world, numbered_name("", i)); },
        left_out);
  }
  throw Error("unknown action");
}

}  // namespace qm
