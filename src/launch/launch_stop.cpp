#include "launch/launch_stop.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "platform/process_io.hpp"
#include "platform/tied_process.hpp"

namespace qm {
namespace {

// What every stop shares: one mutex, one signal of change, and the processes run under a stop.
struct Board {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::int64_t, const LaunchStop*> processes;  // process id -> the stop it runs under
};

Board& board() {
  // Never destroyed: detached task threads may still wait on it while the process ends.
  static Board* b = new Board();
  return *b;
}

}  // namespace

LaunchStop::~LaunchStop() = default;

void LaunchStop::request() {
  Board& b = board();
  {
    std::lock_guard lock(b.mutex);
    if (requested_) return;
    requested_ = true;
    // Under the lock: a process is collected only after it left the map, so its id is still ours.
    for (const auto& [pid, owner] : b.processes) {
      if (owner == this) (void)platform::kill_process_tree(pid);
    }
  }
  b.changed.notify_all();
}

bool LaunchStop::requested() const {
  Board& b = board();
  std::lock_guard lock(b.mutex);
  return requested_;
}

bool LaunchStop::wait_for(std::chrono::milliseconds wait) const {
  Board& b = board();
  std::unique_lock lock(b.mutex);
  return b.changed.wait_for(lock, wait, [&] { return requested_; });
}

StoppableRun LaunchStop::run_process(platform::SpawnOptions opts, const ProcessLimits& limits,
                                     const std::function<bool()>& showed_output, Leftovers leftovers) const {
  Board& b = board();
  opts.end_with_launcher = true;
  platform::Process process;
  {
    // Started under the lock, so that a stop either comes first (and nothing starts) or finds it
    // in the map.
    std::lock_guard lock(b.mutex);
    if (requested_) return {StoppableRun::End::stopped, std::nullopt};
    process = platform::spawn(opts);
    b.processes[process.pid] = this;
  }
  const std::int64_t pid = process.pid;
  bool finished = false;
  bool timed_out = false;
  bool silent = false;
  const auto finish = [&] {
    platform::wait_process_ended(pid);
    bool stopped = false;
    {
      std::lock_guard lock(b.mutex);
      finished = true;
      b.processes.erase(pid);
      stopped = requested_;
      // What it started and left behind goes with it (its id is not collected yet), unless it
      // ended on its own and the caller keeps that.
      if (leftovers == Leftovers::ended || stopped || timed_out || silent) {
        (void)platform::kill_process_tree(pid);
      } else {
        platform::release_process_tree(pid);
      }
    }
    b.changed.notify_all();
    return stopped;
  };

  std::thread watchdog;
  try {
    watchdog = std::thread([&] {
      // Looks a few times a second; the limits count awake time only.
      constexpr auto kTick = std::chrono::milliseconds(250);
      const auto start = platform::awake_time();
      auto last_life = start;
      std::optional<std::uint64_t> last_io;
      std::unique_lock lock(b.mutex);
      while (!b.changed.wait_for(lock, kTick, [&] { return finished; })) {
        lock.unlock();
        bool life = showed_output && showed_output();
        if (limits.silence && !life) {
          // Its own work counts as much as its output: a download on a slow line writes no line.
          const auto io = platform::process_tree_io(pid);
          life = io && io != last_io;
          last_io = io;
        }
        const auto now = platform::awake_time();
        lock.lock();
        if (finished) break;
        if (life) last_life = now;
        timed_out = limits.overall && now - start >= *limits.overall;
        silent = !timed_out && limits.silence && now - last_life >= *limits.silence;
        if (timed_out || silent) {
          (void)platform::kill_process_tree(pid);
          break;
        }
      }
    });
  } catch (const std::system_error& e) {
    // Without a watchdog no limit would hold: the process is not left to run.
    {
      std::lock_guard lock(b.mutex);
      (void)platform::kill_process_tree(pid);
    }
    (void)finish();
    (void)platform::wait_process(pid);
    throw Error(error_text(e.code()));
  }
  const bool stopped = finish();
  watchdog.join();
  StoppableRun run;
  run.code = platform::wait_process(pid);
  if (stopped) {
    run.end = StoppableRun::End::stopped;
  } else if (timed_out) {
    run.end = StoppableRun::End::timed_out;
  } else if (silent) {
    run.end = StoppableRun::End::silent;
  }
  return run;
}

const LaunchStop& LaunchStop::never() {
  // Never destroyed, as the board.
  static const LaunchStop* never_asked = new LaunchStop();
  return *never_asked;
}

}  // namespace qm
