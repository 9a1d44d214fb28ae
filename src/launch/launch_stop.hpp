#pragma once
// The stop of one launch preparation. `kill_game` asks for it while an instance is being prepared,
// and the end of the program asks for every one at once (`Running::end_launches`). A wait that the preparation makes
// (for another launch's install) ends early, and a process that it runs (a loader's installer) is ended with its whole
// tree, so a stop always ends the launch and nothing it started outlives it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.hpp"

namespace qm {

// The reply of a launch that was stopped while the game was being prepared.
inline constexpr std::string_view kStartCancelled = "The start was cancelled";

// How a process run under a stop ended.
struct StoppableRun {
  enum class End { exited, stopped, timed_out };
  End end = End::exited;
  std::optional<int> code;  // the exit code, when it exited
};

class LaunchStop {
 public:
  LaunchStop() = default;
  LaunchStop(const LaunchStop&) = delete;
  LaunchStop& operator=(const LaunchStop&) = delete;
  ~LaunchStop();

  // Asks for the stop: waits end, processes started under it are ended. Later calls do nothing.
  void request();
  // Whether the stop was asked for.
  [[nodiscard]] bool requested() const;
  // Waits up to `wait`; true, at once, when the stop is asked for.
  [[nodiscard]] bool wait_for(std::chrono::milliseconds wait) const;

  // Starts `opts` as a process that ends with the launcher, and waits until it ends, at most
  // `limit`: then it is ended with its tree. A stop ends it the same way; nothing is started once
  // the stop was asked for (End::stopped). Processes it left behind in its tree are ended too.
  // Throws qm::Error with the system's text when it cannot be started.
  [[nodiscard]] StoppableRun run_process(platform::SpawnOptions opts, std::chrono::seconds limit) const;

  // The stop of the launch being prepared on this thread (set by a Scope), else one that is never
  // asked for (a preparation of the self-test, which has no window to end). Every preparation has the same shape of
  // call whoever makes it (the launch command, the self-test), so the launch command lends its stop this way.
  [[nodiscard]] static const LaunchStop& current();

  // Makes `stop` the current one of this thread while it lives.
  class Scope {
   public:
    explicit Scope(const LaunchStop& stop);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    const LaunchStop* previous_;
  };

 private:
  bool requested_ = false;  // under the stops' one mutex
};

}  // namespace qm
