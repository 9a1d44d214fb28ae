#pragma once
// The process-wide task runtime of the asynchronous commands: a pool of threads that grows
// when every thread is busy (so a long command never delays another) and lets idle ones end.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "core/app.hpp"
#include "core/command.hpp"

namespace qm {

struct Request;

class TaskRuntime {
 public:
  // The one runtime, built on first use.
  static TaskRuntime& get();

  // Runs `task` on a free thread, starting one when none is idle. Keeps no handle.
  void spawn(std::function<void()> task);

  // Threads started so far (for tests).
  [[nodiscard]] std::size_t threads_started() const;

 private:
  TaskRuntime() = default;
  void worker();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  std::size_t started_ = 0;
};

// Moves the request into a new task that decodes, runs and replies.
void start_async_command(App& app, const Command& command, Request&& request);

}  // namespace qm
