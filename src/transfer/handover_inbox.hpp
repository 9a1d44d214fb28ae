#pragma once
// The running copy's side of the archive hand-over: the archive paths that second starts left
// in the data folder's "inbox" folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm {

namespace fs = std::filesystem;

// Reads and deletes every finished hand-over file ("*.txt"; a "*.tmp" is still being written and
// is left for the next poll) and returns the trimmed texts that name a ".qminst" file. Never
// fails; a missing folder gives an empty list and creates nothing.
[[nodiscard]] std::vector<std::string> take_inbox(const fs::path& inbox);

// The start-up clean-up: removes the "*.tmp" hand-over files that a second start left when it
// died while writing (a live one is renamed within moments; older than a minute is stale).
// Returns how many it removed; never fails.
std::uint64_t remove_stale_handovers(const fs::path& inbox);

}  // namespace qm
