#pragma once
// How much input and output a started process and its tree have done: the sign that a process
// that writes no output is still at work (a download on a slow line).
#include <cstdint>
#include <optional>

namespace qm::platform {

// The bytes that a process started by spawn() and the processes it started (its process group
// here, its job on Windows) have read and written so far: files, pipes and the network alike. The
// figure moves only while they do input or output of their own, and stands still while they wait
// or sleep. A process of the tree that ends may take its share with it, so compare it for a
// change, not for a rise. nullopt when the system keeps no such count.
[[nodiscard]] std::optional<std::uint64_t> process_tree_io(std::int64_t pid);

}  // namespace qm::platform
