#include "instances/backups.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/name_length.hpp"
#include "core/utf8_text.hpp"
#include "instances/unique_child_name.hpp"
#include "instances/world_copy.hpp"
#include "instances/worlds.hpp"
#include "platform/folder_entries.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace {

constexpr std::string_view kBadDestination = "Pick a normal folder, for example one inside OneDrive or Documents";

std::uint64_t now_unix() {
  const auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

// An unsigned decimal number with at most one leading "+"; nullopt for anything else or overflow.
std::optional<std::uint64_t> parse_seconds(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// A real folder: a link to one is not followed (it may lead out of the instance).
bool is_folder(const fs::path& p) {
  const auto info = platform::entry_info(p);
  return info && info->is_dir;
}

// Whether `inner` is `outer` or lies below it, compared component by component.
bool is_within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// The path as the system finds it: the longest part that exists with its links resolved by the
// platform (std::filesystem's canonical on Windows resolves none, so a link into the data folder
// would pass as another place), the rest as written.
fs::path resolved(const fs::path& p) {
  fs::path head = p.lexically_normal();
  fs::path tail;
  for (;;) {
    if (const auto r = platform::resolve_links(head)) {
      return without_long_path_prefix(tail.empty() ? *r : *r / tail).lexically_normal();
    }
    if (head == head.parent_path() || head.filename().empty()) break;
    tail = tail.empty() ? head.filename() : head.filename() / tail;
    head = head.parent_path();
  }
  return p.lexically_normal();
}

}  // namespace

std::string backup_world(std::string_view instance_id, std::string_view world, std::vector<std::string>* left_out) {
  validate_world_name(world);
  const fs::path dir = instance_dir(instance_id);
  // The world is read through the player's links (a shared "saves", a world moved elsewhere; a
  // link inside it stays a link); a "backups" folder the player linked (another drive) is where
  // the backup goes.
  const fs::path source = instance_entry(dir, "saves", world, Access::read);
  if (!is_folder_through_links(source)) throw Error("World not found");
  const fs::path backups = make_instance_folder(dir, "backups", Access::add);
  const std::uint64_t ts = now_unix();
  // A world whose name is near the system's limit backs up under a shortened name.
  const std::string name = copy_dir_as_new(
      source, backups, [&](std::uint64_t i) { return name_within_limit(world, "-" + std::to_string(ts + i)); },
      left_out);
  return path_to_string(backups / utf8_path(name));
}

std::vector<BackupInfo> list_backups(std::string_view instance_id) {
  // A backups folder the player linked elsewhere is read through.
  const fs::path backups = instance_folder_of(instance_id, "backups", Access::read);
  std::vector<BackupInfo> out;
  std::error_code ec;
  for (const auto& [filename, info] : platform::list_folder_entries(backups, ec)) {
    if (!info.is_dir) continue;
    const fs::path p = backups / filename;
    const std::string name = path_to_string(filename);
    const auto dash = name.rfind('-');
    if (dash == std::string::npos) continue;
    const std::optional<std::uint64_t> ts = parse_seconds(std::string_view(name).substr(dash + 1));
    if (!ts) continue;
    out.push_back(BackupInfo{name, name.substr(0, dash), *ts, dir_size(p)});
  }
  std::stable_sort(out.begin(), out.end(), [](const BackupInfo& a, const BackupInfo& b) { return a.ts > b.ts; });
  if (out.size() > kMaxListedBackups) out.resize(kMaxListedBackups);
  return out;
}

std::string restore_backup(std::string_view instance_id, std::string_view backup, std::vector<std::string>* left_out) {
  // A backup is named after its world: "<world>-<seconds>".
  validate_world_name(backup);
  const fs::path dir = instance_dir(instance_id);
  // A "backups" folder the player linked elsewhere is read through, and the world is restored into
  // a "saves" folder the player linked (shared between instances), under a new name; a backup that
  // is itself a link is refused by name (its contents would be another place's).
  const fs::path source = instance_folder(dir, "backups", Access::read) / utf8_path(backup);
  if (is_link_entry(source)) throw Error(linked_entry_text(backup));
  if (!is_folder(source)) throw Error("That backup does not exist any more");
  const auto dash = backup.rfind('-');
  if (dash == std::string_view::npos) throw Error("Unknown backup name");
  const fs::path saves = make_instance_folder(dir, "saves", Access::add);
  const std::string_view world = backup.substr(0, dash);
  const std::string suffix = "-restored-" + std::string(backup.substr(dash + 1));
  return copy_dir_as_new(
      source, saves,
      [&](std::uint64_t i) { return name_within_limit(world, i == 0 ? suffix : suffix + "-" + std::to_string(i + 1)); },
      left_out);
}

std::string check_mirror_destination(std::string_view dest) {
  const std::string trimmed(trim_ascii_space(dest));
  const std::string lower = ascii_lower(trimmed);
  if (has_nul(trimmed)) throw Error("invalid path");
  const fs::path path = utf8_path(trimmed);
  if (trimmed.empty() || !path.is_absolute() || lower.starts_with("c:\\windows"))
    throw Error(std::string(kBadDestination));
  // The system's own folders (and its root) hold no backups.
  const fs::path real = resolved(path);
  if (real == real.root_path()) throw Error(std::string(kBadDestination));
  for (const fs::path& system : platform::system_folders()) {
    if (is_within(real, system)) throw Error(std::string(kBadDestination));
  }
  // Links are resolved first: a link that leads into the data folder is the data folder.
  if (is_within(resolved(path), resolved(data_dir()))) throw Error(std::string(kBadDestination));
  return trimmed;
}

std::pair<std::uint64_t, std::uint64_t> mirror_backups(std::string_view instance_id, std::string_view dest,
                                                       std::vector<std::string>* left_out) {
  // The copies stay on this machine: a linked backups folder is read through (links inside
  // each backup are still never followed).
  const fs::path backups = instance_folder_of(instance_id, "backups", Access::read);
  const fs::path target = utf8_path(check_mirror_destination(dest)) / "Quillmora backups" / utf8_path(instance_id);
  std::pair<std::uint64_t, std::uint64_t> done{0, 0};
  if (!is_folder_through_links(backups)) return done;

  std::error_code ec;
  fs::create_directories(target, ec);
  throw_if(ec);
  std::vector<fs::path> entries;
  for (const auto& entry : platform::list_folder_entries(backups, ec)) entries.push_back(backups / entry.name);
  throw_if(ec);
  for (const fs::path& p : entries) {
    const std::string name = platform::path_bytes(p.filename());
    if (is_partial_name(name) || !is_folder(p) || names_something(target / p.filename())) continue;
    // An earlier copy is never refreshed: a name taken meanwhile is skipped.
    std::vector<std::string> links;
    const std::string copied = copy_dir_as_new(
        p, target, [&](std::uint64_t i) { return i == 0 ? name : std::string(); }, &links);
    if (copied.empty()) continue;
    if (left_out != nullptr) {
      for (auto& link : links) left_out->push_back(name + "/" + link);
    }
    done.first += 1;
    done.second += dir_size(target / utf8_path(copied));
  }
  return done;
}

}  // namespace qm
