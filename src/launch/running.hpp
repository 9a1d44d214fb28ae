#pragma once
// `Running`: the registry of running games, instance id -> process id of its game, behind one
// mutex. The shell keeps it as its one managed state and shares it (std::shared_ptr) with every
// watcher thread. The lock is held for one map operation only, never while a process runs, a
// file is written or an event is emitted.
//
// Checking that an instance is not running and registering it are one step (`claim`), so two
// launches of one instance in one process cannot both pass the check. A claimed instance counts
// as running from the claim on; its process id is added once the game has been started.
//
// Other copies of the program on the same data folder see the same games: a claim also takes the
// lock file "locks/run-<id>.lock" in the data folder (held until the entry is removed), and the
// checks count an instance whose lock another process holds as running.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

namespace platform {
class FileLock;
}  // namespace platform

class LaunchStop;

class Running;

// An instance claimed for a start. Dropping the claim before a process was recorded removes the
// instance again (a launch that failed during its preparation); once `started` has recorded the
// process, the entry stays until the watcher removes it.
class RunningClaim {
 public:
  RunningClaim(Running& running, std::string instance_id, std::shared_ptr<LaunchStop> stop)
      : running_(&running), id_(std::move(instance_id)), stop_(std::move(stop)) {}
  ~RunningClaim();
  RunningClaim(RunningClaim&& other) noexcept;
  RunningClaim& operator=(RunningClaim&&) = delete;
  RunningClaim(const RunningClaim&) = delete;
  RunningClaim& operator=(const RunningClaim&) = delete;

  // Records the game's process id; the entry now belongs to the watcher. False when the start was
  // cancelled first: the entry is gone then, and the caller ends the process it has just started.
  [[nodiscard]] bool started(std::uint32_t pid);
  [[nodiscard]] const std::string& instance_id() const { return id_; }
  // The one record of this start's cancel: its waits and the processes it runs end with it.
  [[nodiscard]] const LaunchStop& stop() const { return *stop_; }

 private:
  Running* running_;
  std::string id_;
  std::shared_ptr<LaunchStop> stop_;
};

class Running {
 public:
  // Registers the instance when it is not registered yet, in one step under the lock.
  // nullopt when it is already running (or starting).
  [[nodiscard]] std::optional<RunningClaim> claim(std::string_view instance_id);

  // Whether the instance is registered (starting or running).
  [[nodiscard]] bool contains(std::string_view instance_id) const;
  // The process id of a running game: this process's, or the one another copy of the program
  // recorded for the game it runs; nullopt when none runs (a start still being prepared here has
  // no game yet). What a confirmed stop of the game ends.
  [[nodiscard]] std::optional<std::uint32_t> pid_of(std::string_view instance_id) const;
  // Inserts or replaces instance id -> process id.
  void insert(std::string_view instance_id, std::uint32_t pid);
  // Removes the instance; false when it was not there.
  bool remove(std::string_view instance_id);
  // The lock file this process holds for a claimed instance (shared with its game), or nullptr.
  [[nodiscard]] std::shared_ptr<platform::FileLock> lock_of(std::string_view instance_id) const;
  // Cancels the start of the instance that this process is preparing: its preparation ends where it
  // is (a wait ends, an installer is ended with its tree) and its game is never started. It reaches
  // nothing else: not a game that runs, not another copy's start or game. False when no start of
  // the instance is being prepared here (none, or its game has started).
  bool cancel_start(std::string_view instance_id);
  // The program is ending: every launch being prepared is stopped (its installer ended with its
  // tree), and a launch claimed from now on is stopped from its start, so no install begins.
  // Games that run go on.
  void end_launches();
  // A copy of the registered instance ids, in sorted order.
  [[nodiscard]] std::vector<std::string> ids() const;

 private:
  mutable std::mutex mutex_;
  // The lock files this process holds for its claimed instances.
  std::map<std::string, std::shared_ptr<platform::FileLock>, std::less<>> locks_;
  // nullopt while a claimed instance's game is not started yet.
  std::map<std::string, std::optional<std::uint32_t>, std::less<>> games_;
  // The cancel of every start being prepared (claimed, its game not started yet).
  std::map<std::string, std::shared_ptr<LaunchStop>, std::less<>> starts_;
  bool ending_ = false;

  friend class RunningClaim;
  bool record_start(std::string_view instance_id, std::uint32_t pid);
  void write_pid_file(std::string_view instance_id, std::uint32_t pid);
};

using SharedRunning = std::shared_ptr<Running>;

}  // namespace qm
