#pragma once
// A folder's entries as the system lists them, at any path length.
#include <filesystem>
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

}  // namespace qm::platform
