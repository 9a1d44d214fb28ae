#pragma once
// A lane of the task runtime: jobs that mostly wait (network calls) run on at most a fixed
// number of the runtime's tasks at once, in the order given; the others wait in the lane's own
// queue without holding a thread, so a burst of them never takes the runtime from other commands.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "core/task_runtime.hpp"

namespace qm {

class TaskLane {
 public:
  // At most `width` jobs at once, on tasks of `runtime` (the process-wide runtime by default).
  explicit TaskLane(std::size_t width, TaskRuntime* runtime = nullptr);
  TaskLane(const TaskLane&) = delete;
  TaskLane& operator=(const TaskLane&) = delete;

  // Queues `job` (which must not throw). Throws Error("Could not start a task: {}") when the lane has no running task
  // and none can be started; the job is then dropped.
  void run(std::function<void()> job);

  // Jobs running now, and the most that ever ran at once (for tests).
  [[nodiscard]] std::size_t running() const;
  [[nodiscard]] std::size_t most_running() const;

 private:
  void drain();

  const std::size_t width_;
  TaskRuntime* runtime_;
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::size_t tasks_ = 0;    // tasks of the runtime working for this lane
  std::size_t running_ = 0;  // jobs inside their body
  std::size_t most_running_ = 0;
};

}  // namespace qm
