#include "core/task_lane.hpp"

#include <algorithm>
#include <utility>

#include "core/error.hpp"

namespace qm {

TaskLane::TaskLane(std::size_t width, TaskRuntime* runtime)
    : width_(std::max<std::size_t>(1, width)), runtime_(runtime) {}

void TaskLane::run(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(job));
  if (tasks_ >= width_) return;  // a working task takes it in turn
  ++tasks_;
  try {
    // Under the lock, so that a failure takes back this very job (the new task waits for the
    // lock before it looks at the queue).
    (runtime_ != nullptr ? *runtime_ : TaskRuntime::get()).spawn([this] { drain(); });
  } catch (const Error&) {
    --tasks_;
    if (tasks_ > 0) return;  // the running ones take it later
    queue_.pop_back();
    throw;
  }
}

void TaskLane::drain() {
  std::unique_lock lock(mutex_);
  while (!queue_.empty()) {
    auto job = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    most_running_ = std::max(most_running_, running_);
    lock.unlock();
    job();
    lock.lock();
    --running_;
  }
  --tasks_;
}

std::size_t TaskLane::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::size_t TaskLane::most_running() const {
  std::lock_guard lock(mutex_);
  return most_running_;
}

}  // namespace qm
