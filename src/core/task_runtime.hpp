#pragma once
// The process-wide task runtime of the asynchronous commands: a pool of threads that grows
// when every thread is busy (so a long command rarely delays another), up to a cap beyond which
// tasks wait in a queue, and lets idle ones end.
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
  // Starts one thread running `body`; throws (std::system_error) when no thread can be made.
  using ThreadStarter = std::function<void(std::function<void()> body)>;

  // The one runtime, built on first use.
  static TaskRuntime& get();

  // A runtime of its own (tests): at most `max_threads` threads, each started by `start`.
  TaskRuntime(std::size_t max_threads, ThreadStarter start);
  // Waits until every thread of this runtime has ended (queued tasks run first).
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Runs `task` on an idle thread, else on a new one while fewer than the cap run, else after
  // the tasks queued before it. When a thread is needed and cannot be made while no thread runs
  // to take the task later, `task` is dropped and Error("Could not start a task: {}") thrown.
  void spawn(std::function<void()> task);

  // Threads started so far, and the cap (for tests).
  [[nodiscard]] std::size_t threads_started() const;
  [[nodiscard]] std::size_t max_threads() const { return max_threads_; }

 private:
  void worker();

  const std::size_t max_threads_;
  ThreadStarter start_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  std::size_t live_ = 0;
  std::size_t started_ = 0;
  bool stopping_ = false;
};

// Moves the request into a new task that decodes, runs and replies. A task that cannot be
// started is answered at once with the failure's text.
void start_async_command(App& app, const Command& command, Request&& request,
                         TaskRuntime& runtime = TaskRuntime::get());

}  // namespace qm
