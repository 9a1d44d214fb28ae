/*
 * Decides which folders an import may read. Candidate roots come from a fixed list built on the
 * environment's folders and from the official launcher's profile file; both pass through
 * resolved_root, which follows links first and then lets acceptable_root judge the real place.
 * check_import_source tests one named source against them, while LauncherRoots keeps the resolved
 * roots so that many links can be tested during a copy. Containment is compared between resolved
 * paths, so a source must be resolved before it is tested.
 */
#include "transfer/import_source.hpp"

#include <string>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "platform/environment_folders.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"
#include "transfer/launcher_files.hpp"
#include "transfer/official_folder.hpp"

namespace qm {

// Lists candidates without looking whether they exist; one that is not there drops out later, in
// resolved_root. A missing variable skips only its own group.
std::vector<fs::path> fixed_launcher_roots() {
  std::vector<fs::path> roots;
  if (const auto roaming = platform::app_data_variable()) {
    for (const char* name : {"PrismLauncher", "PolyMC", "MultiMC", "ATLauncher", "ModrinthApp", "gdlauncher_carbon"}) {
      roots.push_back(*roaming / name);
    }
    const fs::path official = *roaming / ".minecraft";
    if (has_sign_in_file(official) || lunar_client_installed()) roots.push_back(official);
  }
  if (const auto profile = platform::user_profile_variable()) {
    roots.push_back(*profile / "MultiMC");
    roots.push_back(*profile / "curseforge");
    roots.push_back(*profile / "Documents" / "curseforge");
    roots.push_back(*profile / "OneDrive" / "Documents" / "curseforge");
  }
  roots.push_back(platform::system_drive_root() / "MultiMC");
  return roots;
}

std::optional<fs::path> profile_game_dir_path(std::string_view text, const fs::path& official) {
  // An empty text would otherwise join to the official folder itself and count as a profile
  // folder.
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path p = utf8_path(text);
  if (p.is_absolute()) return p;
  // Rooted without a drive, or on a drive without a root: no one folder.
  if (p.has_root_name() || p.has_root_directory()) return std::nullopt;
  const fs::path base = official.lexically_normal();
  fs::path joined = (base / p).lexically_normal();
  // Normalising keeps a trailing separator: "profiles/sandbox/" ends in an empty file name, and
  // parent_path then gives "profiles/sandbox". A text of "." comes out as the official folder in
  // the same way.
  if (!joined.has_filename()) joined = joined.parent_path();
  // Only a ".." that climbs out of the official folder as written is refused. A link on the way
  // is the player's (a profile folder moved to another disk) and leads where an absolute
  // "gameDir" to the same place would.
  if (!path_within(joined, base)) return std::nullopt;
  return joined;
}

// A profile that is no object, or whose "gameDir" is missing, no text or refused, is skipped alone
// and the others still count. Absolute folders come back unjudged, so callers must pass them
// through resolved_root.
std::vector<fs::path> profile_game_dirs() {
  std::vector<fs::path> dirs;
  const auto file = official_profile_file();
  if (!file) return dirs;
  const auto doc = read_json_file(*file);
  if (!doc || !doc->is_object()) return dirs;
  const auto profiles = doc->find("profiles");
  if (profiles == doc->end() || !profiles->is_object()) return dirs;
  for (const auto& [key, profile] : profiles->items()) {
    if (!profile.is_object()) continue;
    const auto dir = profile.find("gameDir");
    if (dir == profile.end() || !dir->is_string()) continue;
    if (auto p = profile_game_dir_path(dir->get_ref<const std::string&>(), file->parent_path())) {
      dirs.push_back(std::move(*p));
    }
  }
  return dirs;
}

namespace {

// Links resolved by the platform (std::filesystem's canonical on Windows resolves none).
std::optional<fs::path> resolved(const fs::path& p) { return platform::resolve_links(p); }

// `source` must already be resolved, as only the roots are resolved here.
bool inside_any(const fs::path& source, const std::vector<fs::path>& roots) {
  for (const auto& root : roots) {
    const auto r = resolved_root(root);
    if (r && path_within(source, *r)) return true;
  }
  return false;
}

}  // namespace

// The order of the arguments matters: path_within(home, root) asks whether the root holds the
// home. With the home at C:\Users\a, both C:\Users and C:\Users\a are refused, while
// C:\Users\a\curseforge passes.
bool acceptable_root(const fs::path& root) {
  if (root.empty() || root == root.root_path()) return false;
  if (const auto profile = platform::user_profile()) {
    if (const auto home = resolved(*profile); home && path_within(*home, root)) return false;
  }
  if (const auto roaming = platform::roaming_app_data()) {
    std::error_code ec;
    // weakly_canonical also accepts a path whose last part does not exist yet.
    const fs::path data = fs::weakly_canonical(*roaming / kAppIdentifier, ec);
    // Not the data folder, a folder holding it, nor one inside it (an instance is no other
    // launcher's folder).
    if (!ec && (path_within(data, root) || path_within(root, data))) return false;
  }
  return true;
}

// Judged after resolving, so a link that leads to a drive's root is refused like the root itself.
std::optional<fs::path> resolved_root(const fs::path& root) {
  auto r = resolved(root);
  if (!r || !acceptable_root(*r)) return std::nullopt;
  return r;
}

// The home folder itself counts as inside.
bool outside_home(const fs::path& folder) {
  const auto profile = platform::user_profile();
  if (!profile) return false;
  const auto home = resolved(*profile);
  const auto f = resolved(folder);
  return home && f && !path_within(*f, *home);
}

// Reads the profile file and resolves each root anew, so load once and pass the result along for a
// whole copy.
LauncherRoots LauncherRoots::load() {
  LauncherRoots out;
  for (const auto& root : fixed_launcher_roots()) out.add(root);
  for (const auto& root : profile_game_dirs()) out.add(root);
  return out;
}

void LauncherRoots::add(const fs::path& root) {
  if (auto r = resolved_root(root)) roots_.push_back(std::move(*r));
}

// `p` must be resolved: a link below a root would otherwise be judged by where it lies, not by
// where it leads.
bool LauncherRoots::contains(const fs::path& p) const {
  for (const auto& root : roots_) {
    if (path_within(p, root)) return true;
  }
  return false;
}

fs::path check_import_source(std::string_view source) {
  const fs::path path = without_long_path_prefix(utf8_path(source));
  if (source.find('\0') != std::string_view::npos || !path.is_absolute() || !leads_to_folder(path)) {
    throw Error(std::string(kSourceNotValid));
  }
  const auto final_path = resolved(path);
  if (!final_path) throw Error(std::string(kOnlyKnownLaunchers));
  // A folder below the data folder, such as an instance, gets kSourceNotValid. The data folder
  // itself goes on to the last throw, as acceptable_root refuses a root that holds it.
  if (const auto roaming = platform::roaming_app_data()) {
    if (const auto data = resolved(*roaming / kAppIdentifier);
        data && *final_path != *data && path_within(*final_path, *data)) {
      throw Error(std::string(kSourceNotValid));
    }
  }
  // The profile file is read only when no fixed root admits the source.
  if (inside_any(*final_path, fixed_launcher_roots()) || inside_any(*final_path, profile_game_dirs())) {
    return *final_path;
  }
  throw Error(std::string(kOnlyKnownLaunchers));
}

}  // namespace qm
