#include "core/task_runtime.hpp"

#include <chrono>
#include <thread>

#include "core/dispatch.hpp"

namespace qm {
namespace {
constexpr auto kIdleExit = std::chrono::seconds(30);
}

TaskRuntime& TaskRuntime::get() {
  // Never destroyed: detached workers may still wait on it while the process ends.
  static TaskRuntime* runtime = new TaskRuntime();
  return *runtime;
}

void TaskRuntime::spawn(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(task));
  if (queue_.size() > idle_) {
    ++started_;
    std::thread([this] { worker(); }).detach();
  } else {
    wake_.notify_one();
  }
}

std::size_t TaskRuntime::threads_started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

void TaskRuntime::worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      ++idle_;
      const bool woke = wake_.wait_for(lock, kIdleExit, [this] { return !queue_.empty(); });
      --idle_;
      if (!woke) return;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

void start_async_command(App& app, const Command& command, Request&& request) {
  TaskRuntime::get().spawn([&app, &command, req = std::move(request)]() mutable {
    req.reply(run_command(command, app, req.window, req.args, req.duplicate_keys));
  });
}

}  // namespace qm
