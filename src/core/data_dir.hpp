#pragma once
// The data folder and the small helpers every subsystem shares on it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/platform.hpp"

namespace qm {

namespace fs = std::filesystem;

inline constexpr std::string_view kAppIdentifier = "com.ostrevik.quillmora";

// The data folder, created when missing. Fails with "unknown path" or the OS error text.
[[nodiscard]] fs::path data_dir();

// One path component from the pages: refuses empty, "/", "\", ":", "..", "." and control
// characters with "invalid name: {}".
void validate_name(std::string_view name);

// The name of a world (a folder in "saves", and the backups named after it), wherever a world is
// listed, imported, copied, backed up or exported: validate_name's rule, except that two full
// stops inside a name ("My..World", which the game makes) lead nowhere and pass; ".." alone is
// refused. Fails with "invalid name: {}".
void validate_world_name(std::string_view name);
[[nodiscard]] bool is_world_name(std::string_view name);

// The folder of an instance (not created). The id is checked before the data folder is touched.
[[nodiscard]] fs::path instance_dir(std::string_view instance_id);

// "mods", "resourcepacks" or "shaderpacks"; anything else fails with "invalid folder".
[[nodiscard]] std::string_view check_content_folder(std::string_view folder);

// Picks what a non-folder entry of a copied tree is copied from (its path and what the platform's
// listing says of it: a link, a regular file, neither); nothing leaves the entry out.
using CopySource = std::function<std::optional<fs::path>(const fs::path& entry, const platform::EntryInfo& info)>;

// Copies a tree, each file through a temporary name beside its target, or, with `fresh` (a
// folder still marked as being made), straight to its name. The walk lists through the platform
// (links decided there, any path length). Without `source` a link is copied as a link where the
// system lets a program make one and left out elsewhere (never followed), and pipes, devices and
// sockets are left out; with it, every non-folder entry is copied from the regular file `source`
// picks. Entries with the program's reserved names (temporary files of writers at work,
// new-folder marks) are left out. Nothing is written through a link on the target side: a folder
// there that is a link is refused with linked_folder_text, named by its path inside the instance
// (`to_name`, the name of `to` there: empty for the instance's own folder, else "saves/World").
// Stops at the first failure (OS text, naming the file). Each link left out because the system
// lets no program make one is named in `left_out` (its place below `from`, "/"-separated), so the
// caller can tell the player what the copy lacks; each link copied as a link, in `kept`, so the
// caller can tell what the copy shares with its source.
void copy_dir_recursive(const fs::path& from, const fs::path& to, const CopySource& source = {}, bool fresh = false,
                        std::string_view to_name = {}, std::vector<std::string>* left_out = nullptr,
                        std::vector<std::string>* kept = nullptr);

// "Left out 2 <many> <why>: a; b" in name order, at most 50 names and then how many more.
[[nodiscard]] std::string left_out_sentence(std::vector<std::string> names, std::string_view one,
                                            std::string_view many, std::string_view why);

// "Left out 2 links that this system does not let Quillmora copy: a; b", the names in order (at
// most 50, then how many more), shown as text; empty when nothing was left out.
[[nodiscard]] std::string links_left_out_text(std::vector<std::string> names);

// Total size of everything under a folder, from the listing alone; 0 when it cannot be listed.
[[nodiscard]] std::uint64_t dir_size(const fs::path& folder);

// Whether `p` is `root` or lies below it, comparing whole components from the beginning as the
// system compares names (on Windows without letter case, the long-path prefix removed); no
// resolution: resolve both first where links matter.
[[nodiscard]] bool path_within(const fs::path& p, const fs::path& root);

// On Windows a path without its long-path prefix ("\\?\C:\x" is "C:\x", "\\?\UNC\s\x" is
// "\\s\x"); elsewhere, and for other paths, the path itself.
[[nodiscard]] fs::path without_long_path_prefix(const fs::path& p);

// A path as UTF-8 text; bytes that are not valid UTF-8 become U+FFFD.
[[nodiscard]] std::string path_to_string(const fs::path& p);

// Windows file time (100 ns since 1601) to whole Unix seconds; 0 before 1970.
[[nodiscard]] std::uint64_t filetime_to_unix(std::uint32_t low, std::uint32_t high);

// "<system message> (os error N)".
[[nodiscard]] std::string error_text(const std::error_code& ec);
// Throws qm::Error with the OS text when `ec` holds a failure.
void throw_if(const std::error_code& ec);

}  // namespace qm
