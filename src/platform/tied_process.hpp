#pragma once
// Processes started to end with the launcher (`SpawnOptions::end_with_launcher`).
#include <cstdint>

namespace qm::platform {

// For such a process that has ended but is not collected yet: what it started and left running
// no longer ends with the launcher, as if started without.
void release_process_tree(std::int64_t pid);

}  // namespace qm::platform
