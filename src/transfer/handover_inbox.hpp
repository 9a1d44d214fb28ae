#pragma once
// The running copy's side of the archive hand-over: the archive paths that second starts left
// in the data folder's "inbox" folder.
#include <filesystem>
#include <string>
#include <vector>

namespace qm {

namespace fs = std::filesystem;

// Reads and deletes every finished hand-over file ("*.txt"; a "*.tmp" is still being written and
// is left for the next poll) and returns the trimmed texts that name a ".qminst" file. Never
// fails; a missing folder gives an empty list and creates nothing.
[[nodiscard]] std::vector<std::string> take_inbox(const fs::path& inbox);

}  // namespace qm
