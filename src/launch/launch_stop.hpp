#pragma once
// The stop of one launch preparation. A cancel of the start asks for it (`Running::cancel_start`),
// and the end of the program asks for every one at once (`Running::end_launches`). It is passed to
// every wait of the preparation that honours it: a wait for another launch's install ends early, a
// transfer under way is broken off, and a process that the preparation runs (a loader's installer)
// is ended with its whole tree, so a stop always ends the launch and nothing it started outlives it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/platform.hpp"

namespace qm {

// The reply of a launch that was stopped while the game was being prepared.
inline constexpr std::string_view kStartCancelled = "The start was cancelled";

// How a process run under a stop ended.
struct StoppableRun {
  enum class End { exited, stopped, silent, timed_out };
  End end = End::exited;
  std::optional<int> code;  // the exit code, when it exited
};

// The limits of a process that may take long, in time the computer was awake (time asleep does
// not count). A limit that is not set does not hold: `{}` lets the process run until it ends.
struct ProcessLimits {
  // Ended once it has shown no life for this long (a hang): neither it nor any process it started
  // read or wrote anything (files, pipes, the network), and the run's `showed_output` answered no.
  std::optional<std::chrono::milliseconds> silence;
  // Ended past this, however lively.
  std::optional<std::chrono::milliseconds> overall;
};

// What a process run under a stop left running when it ended on its own: ended with it, or kept
// (a command of the player's that starts a program to run beside the game).
enum class Leftovers { ended, kept };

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

  // Starts `opts` as a process that ends with the launcher, and waits until it ends, within
  // `limits`: past one it is ended with its tree (End::silent, End::timed_out). A stop ends it the
  // same way; nothing is started once the stop was asked for (End::stopped). Processes it left
  // behind in its tree are ended too, unless `leftovers` keeps what it left after ending on its
  // own. Throws qm::Error with the system's text when it cannot be started. `showed_output`, when
  // given, is asked a few times a second on a thread of its own whether the process wrote output
  // since the last call (where the system keeps no count of a process's input and output, its
  // output is the only sign of life).
  [[nodiscard]] StoppableRun run_process(platform::SpawnOptions opts, const ProcessLimits& limits = {},
                                         const std::function<bool()>& showed_output = {},
                                         Leftovers leftovers = Leftovers::ended) const;

  // A stop that is never asked for: the preparation of the self-test, which has no window to end it.
  [[nodiscard]] static const LaunchStop& never();

 private:
  bool requested_ = false;  // under the stops' one mutex
};

}  // namespace qm
