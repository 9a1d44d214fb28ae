#pragma once
// Work on a list of items shared among tasks of the task runtime: the calling thread takes part,
// so the work finishes even when no further task can start at once.
#include <cstddef>
#include <functional>

namespace qm {

// Calls `work(i)` once for every i below `count`, on the calling thread and on up to
// `max_workers` - 1 tasks of the runtime. After a call throws qm::Error no further item is
// started and that error is rethrown once the items in progress are done.
void for_each_parallel(std::size_t count, std::size_t max_workers, const std::function<void(std::size_t)>& work);

}  // namespace qm
