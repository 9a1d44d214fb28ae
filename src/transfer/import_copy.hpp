#pragma once
// Copying the chosen parts of another launcher's game folder into a new instance, and the
// measurements the import dialog shows before it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "transfer/import_source.hpp"

namespace qm {

namespace fs = std::filesystem;

using ProgressText = std::function<void(const std::string&)>;
// What an import left out, each by its place inside the instance ("mods/link.jar", "options.txt").
struct LeftOut {
  std::vector<std::string> entries;  // links that lead elsewhere, pipes, devices, files that failed
  std::vector<std::string> worlds;   // worlds whose names the world commands refuse ("saves/a?b")
  std::vector<std::string> missing;  // picked worlds whose folder is not there ("saves/Gone")
  [[nodiscard]] bool empty() const { return entries.empty() && worlds.empty() && missing.empty(); }
};

// Copies a folder tree for an import: real folders are descended, files copied over same-named
// ones. A link is copied as the file it leads to only when that file lies inside `allowed`;
// links to folders and links that lead elsewhere are left out, so an import never brings in
// files from outside the launchers' folders. Stops at the first failure (the system's text).
// `fresh`: `to` lies in a folder still marked as being made, so files go straight to their names.
// A folder of the target that is a link is refused by name (`to_name`: `to` inside its instance).
// Each entry left out (a link not taken, a pipe, device or socket) is added to `left_out`.
void copy_import_tree(const fs::path& from, const fs::path& to, const LauncherRoots& allowed, bool fresh,
                      std::string_view to_name = {}, LeftOut* left_out = nullptr);

// The resolved form of `p` when it is a folder (or, with `want_file`, a file) inside `allowed`.
[[nodiscard]] std::optional<fs::path> allowed_source(const fs::path& p, const LauncherRoots& allowed, bool want_file);

// One folder / one file of `source` to the same name in `instance`, when it is there as that
// kind (links followed inside `allowed`); true when copied. A failed folder copy throws (the
// system's text), and so does a folder of the instance on the way that is a link (named: the
// copy writes nothing through it); a failed file copy is only false. `name` is "/"-separated
// ("saves/World"). `fresh` as for copy_import_tree. What is there but not taken (a link that leads
// elsewhere, a pipe or device in a file's place, a file that failed to copy) is added to `left_out`.
bool copy_import_folder(const fs::path& source, const fs::path& instance, std::string_view name,
                        const LauncherRoots& allowed, bool fresh, LeftOut* left_out = nullptr);
bool copy_import_file(const fs::path& source, const fs::path& instance, const fs::path& name,
                      const LauncherRoots& allowed, bool fresh, LeftOut* left_out = nullptr);

// Runs `copy` into `instance`, creating the folder first. When the copy fails and the folder did
// not exist before, it is removed again, so a failed import leaves no half-filled instance.
// `copy` learns whether the folder is new (marked until the copy is done and on the disk): its
// files then go straight to their names, each without a temporary name or a wait for the disk.
std::uint32_t copy_into_new_instance(const fs::path& instance, const std::function<std::uint32_t(bool fresh)>& copy);

// The chosen parts of `source` (resolved, checked) into `instance`; the number of folders and
// files copied. `worlds` none means every world of the source. What was left out goes to `left_out`,
// a world whose name the world commands refuse (or that would not name the same folder again)
// among them.
[[nodiscard]] std::uint32_t copy_import_parts(const fs::path& instance, const fs::path& source,
                                              const std::vector<std::string>& parts,
                                              const std::optional<std::vector<std::string>>& worlds,
                                              const ProgressText& progress, bool fresh, LeftOut* left_out = nullptr);

// "Left out 2 entries that are no plain file of the launcher's folders (...): mods/a.jar; options.txt"
// in name order (at most 50 names, then how many more), then the worlds left out for their names
// the same way; empty when nothing was left out.
[[nodiscard]] std::string import_left_out_text(LeftOut left_out);

// {mods, config, saves, resourcepacks, shaderpacks, screenshots}: bytes below each folder.
[[nodiscard]] Json measure_source_sizes(const fs::path& source);

// The worlds of the source, {name, size, modified}, newest first.
[[nodiscard]] Json collect_source_worlds(const fs::path& source);

// Refuses (kSourceNotValid) a source that is the instance folder, lies inside it, or holds it.
void check_not_overlapping(const fs::path& source, const fs::path& instance);

}  // namespace qm
