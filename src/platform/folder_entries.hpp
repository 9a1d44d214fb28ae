#pragma once
// A folder's entries as the system lists them, at any path length.
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/platform.hpp"

namespace qm::platform {

// One entry of a folder listing: its name and the facts entry_info gives of it.
struct FolderEntry {
  fs::path name;
  EntryInfo info;
};
// The entries of a folder (not "." and ".."), links not followed, at any path length (the C
// library's folder listing on Windows stops at about 260 characters). `ec` is set when the folder
// cannot be listed; an entry that goes away while it is listed is left out.
[[nodiscard]] std::vector<FolderEntry> list_folder_entries(const fs::path& folder, std::error_code& ec);

// Creates a folder and its missing parents at any path length; an existing folder is no failure.
[[nodiscard]] std::error_code make_folders(const fs::path& folder);

// Removes a file, a link (never what it leads to) or a folder with everything below it, entering
// no link (std::filesystem's remove_all on Windows enters junctions and symbolic links to folders),
// at any path length. A missing path is no failure.
[[nodiscard]] std::error_code remove_tree(const fs::path& p);

// The path with every link on the way resolved, as the system finds the file; nullopt when it
// cannot be found. (std::filesystem's canonical on Windows resolves no link.)
[[nodiscard]] std::optional<fs::path> resolve_links(const fs::path& p);

// Whether a program may make symbolic links without special rights (not on Windows, where a copy
// leaves a link out instead; on Linux the environment variable QM_NO_LINKS stands in for that).
[[nodiscard]] bool can_make_links();

}  // namespace qm::platform
