#include "core/task_runtime.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "core/dispatch.hpp"
#include "core/error.hpp"

namespace qm {
namespace {

constexpr auto kIdleExit = std::chrono::seconds(30);

// Enough for every long command a player can have running at once (downloads, games being
// watched, sign-in polls); beyond it tasks queue instead of each taking a thread's stack.
std::size_t default_max_threads() {
  return std::max<std::size_t>(64, static_cast<std::size_t>(std::thread::hardware_concurrency()) * 4);
}

void start_detached(std::function<void()> body) { std::thread(std::move(body)).detach(); }

}  // namespace

TaskRuntime& TaskRuntime::get() {
  // Never destroyed: detached workers may still wait on it while the process ends.
  static TaskRuntime* runtime = new TaskRuntime(default_max_threads(), start_detached);
  return *runtime;
}

TaskRuntime::TaskRuntime(std::size_t max_threads, ThreadStarter start)
    : max_threads_(std::max<std::size_t>(1, max_threads)), start_(std::move(start)) {}

TaskRuntime::~TaskRuntime() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  ended_.wait(lock, [this] { return live_ == 0; });
}

void TaskRuntime::spawn(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(task));
  if (queue_.size() <= idle_ || live_ >= max_threads_) {
    // An idle thread takes it, or the next thread that finishes its task.
    wake_.notify_one();
    return;
  }
  ++live_;
  ++started_;
  try {
    start_([this] { worker(); });
  } catch (const std::exception& e) {
    --live_;
    --started_;
    // Threads that run will take it in turn; with none, nothing ever would.
    if (live_ > 0) return;
    queue_.pop_back();
    throw Error(std::string("Could not start a task: ") + e.what());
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
      if (stopping_) break;
      ++idle_;
      const bool woke = wake_.wait_for(lock, kIdleExit, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (!woke) break;
      if (queue_.empty()) continue;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
  --live_;
  // Notified while the lock is held: a destructor waiting for this may free the runtime as soon
  // as it sees live_ == 0.
  ended_.notify_all();
}

void start_async_command(App& app, const Command& command, Request&& request, TaskRuntime& runtime) {
  auto shared = std::make_shared<Request>(std::move(request));
  try {
    runtime.spawn([&app, &command, shared] {
      shared->reply(run_command(command, app, shared->window, shared->args, shared->duplicate_keys));
    });
  } catch (const Error& e) {
    shared->reply(Reply::failure(e.text()));
  }
}

}  // namespace qm
