/*
 * Tracks game instances from claim to removal, within this process through maps under one mutex
 * and between processes through lock files. A claim enters the instance without a process id, then
 * takes its lock file; recording the start fills in the id and drops the start's cancel record.
 * Removing the entry undoes all of it. When the lock folder or a lock file cannot be used, the
 * maps alone decide.
 */
#include "launch/running.hpp"

#include <algorithm>
#include <utility>

#include "core/data_dir.hpp"
#include "core/files.hpp"
#include "launch/launch_stop.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace {

// `ids` takes lock file names apart with the same two constants that `lock_file` builds them from,
// so both must agree.
constexpr std::string_view kLockPrefix = "run-";
constexpr std::string_view kLockEnd = ".lock";

// The folder of the running-game locks; nullopt when there is no data folder.
std::optional<fs::path> lock_dir() {
  try {
    const fs::path dir = data_dir() / "locks";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::nullopt;
    return dir;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

fs::path lock_file(const fs::path& dir, std::string_view id) {
  return dir / utf8_path(std::string(kLockPrefix) + std::string(id) + std::string(kLockEnd));
}

fs::path pid_file(const fs::path& dir, std::string_view id) {
  return dir / utf8_path(std::string(kLockPrefix) + std::string(id) + ".pid");
}

// Whether another copy of the program holds the instance's lock.
bool held_elsewhere(std::string_view id) {
  const auto dir = lock_dir();
  return dir && platform::lock_file_held(lock_file(*dir, id));
}

}  // namespace

// Clearing the source's pointer leaves one owner, so destroying the moved-from claim does not
// remove the entry.
RunningClaim::RunningClaim(RunningClaim&& other) noexcept
    : running_(std::exchange(other.running_, nullptr)), id_(std::move(other.id_)), stop_(std::move(other.stop_)) {}

RunningClaim::~RunningClaim() {
  if (running_ != nullptr) running_->remove(id_);
}

bool RunningClaim::started(std::uint32_t pid) {
  if (running_ == nullptr) return false;
  // Gives up ownership before recording, so the destructor no longer removes the entry. If the
  // start was cancelled, `record_start` removes it itself.
  Running* running = std::exchange(running_, nullptr);
  return running->record_start(id_, pid);
}

std::optional<RunningClaim> Running::claim(std::string_view instance_id) {
  auto stop = std::make_shared<LaunchStop>();
  {
    std::lock_guard lock(mutex_);
    // The empty process id reserves the instance: a second claim in this process fails here while
    // the file lock below is still being tried.
    if (!games_.try_emplace(std::string(instance_id), std::nullopt).second) return std::nullopt;
    // `ending_` is read under the mutex that `end_launches` sets it under, so a start either sees
    // the flag here or is already in `starts_` when that list is copied.
    if (ending_) stop->request();
    starts_[std::string(instance_id)] = stop;
  }
  if (const auto dir = lock_dir()) {
    std::error_code ec;
    std::shared_ptr<platform::FileLock> held = platform::try_lock_file(lock_file(*dir, instance_id), ec);
    std::lock_guard lock(mutex_);
    if (held == nullptr && !ec) {
      // Another copy of the program runs (or starts) this instance.
      games_.erase(games_.find(instance_id));
      starts_.erase(starts_.find(instance_id));
      return std::nullopt;
    }
    // A lock file that cannot be opened leaves this process's own check.
    if (held) locks_[std::string(instance_id)] = std::move(held);
  }
  return std::optional<RunningClaim>(std::in_place, *this, std::string(instance_id), std::move(stop));
}

bool Running::contains(std::string_view instance_id) const {
  {
    std::lock_guard lock(mutex_);
    if (games_.find(instance_id) != games_.end()) return true;
  }
  return held_elsewhere(instance_id);
}

std::optional<std::uint32_t> Running::pid_of(std::string_view instance_id) const {
  {
    std::lock_guard lock(mutex_);
    const auto it = games_.find(instance_id);
    // An entry of this process settles the answer, even an empty one; the pid file is not
    // consulted for a start still being prepared.
    if (it != games_.end()) return it->second;
  }
  const auto dir = lock_dir();
  // The lock is tested first because a pid file can outlast a process that ended without removing
  // it; its number counts only while the lock is held.
  if (!dir || !platform::lock_file_held(lock_file(*dir, instance_id))) return std::nullopt;
  const auto text = read_file_bounded_opt(pid_file(*dir, instance_id), 32, Links::follow);
  if (!text || text->empty()) return std::nullopt;
  try {
    return static_cast<std::uint32_t>(std::stoul(*text));
  } catch (const std::exception&) {
    // Text that does not begin with a number, or one too large for stoul, counts as no known
    // process.
    return std::nullopt;
  }
}

void Running::insert(std::string_view instance_id, std::uint32_t pid) {
  {
    std::lock_guard lock(mutex_);
    games_[std::string(instance_id)] = pid;
    // Without the lock no pid file is written, since `pid_of` in another process reads it only
    // while the lock is held.
    if (locks_.find(instance_id) == locks_.end()) return;
  }
  write_pid_file(instance_id, pid);
}

void Running::write_pid_file(std::string_view instance_id, std::uint32_t pid) {
  // The process id, for the other copies' `pid_of`.
  if (const auto dir = lock_dir()) {
    try {
      write_file_replacing(pid_file(*dir, instance_id), std::to_string(pid));
    } catch (const std::exception&) {
      // The game is still seen as running; only its process id is unknown to the others.
    }
  }
}

bool Running::remove(std::string_view instance_id) {
  std::lock_guard lock(mutex_);
  if (const auto s = starts_.find(instance_id); s != starts_.end()) starts_.erase(s);
  const auto it = games_.find(instance_id);
  if (it == games_.end()) return false;
  games_.erase(it);
  if (const auto l = locks_.find(instance_id); l != locks_.end()) {
    if (const auto dir = lock_dir()) {
      std::error_code ignored;
      // Goes before the lock is dropped: after that another process could claim the instance and
      // write its own pid file, which this would delete.
      fs::remove(pid_file(*dir, instance_id), ignored);
    }
    // Drops only this map's share; the file lock lasts until the last holder of a pointer from
    // `lock_of` lets go.
    locks_.erase(l);
  }
  return true;
}

std::shared_ptr<platform::FileLock> Running::lock_of(std::string_view instance_id) const {
  std::lock_guard lock(mutex_);
  const auto it = locks_.find(instance_id);
  return it == locks_.end() ? nullptr : it->second;
}

bool Running::cancel_start(std::string_view instance_id) {
  // Under the lock: the cancel either comes before the start records its game (which is then
  // never recorded) or finds no start left to cancel.
  std::lock_guard lock(mutex_);
  const auto it = starts_.find(instance_id);
  if (it == starts_.end()) return false;
  it->second->request();
  return true;
}

void Running::end_launches() {
  // The copied pointers keep each stop alive even if its start is removed meanwhile, and let the
  // requests run outside the mutex.
  std::vector<std::shared_ptr<LaunchStop>> preparing;
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    for (const auto& [id, stop] : starts_) preparing.push_back(stop);
  }
  for (const auto& stop : preparing) stop->request();
}

bool Running::record_start(std::string_view instance_id, std::uint32_t pid) {
  bool cancelled = false;
  bool locked = false;
  {
    std::lock_guard lock(mutex_);
    const auto start = starts_.find(instance_id);
    // A missing start record counts as not cancelled. Check and recording share one hold of the
    // mutex, so `cancel_start` cannot slip in between.
    cancelled = start != starts_.end() && start->second->requested();
    if (!cancelled) {
      games_[std::string(instance_id)] = pid;
      locked = locks_.find(instance_id) != locks_.end();
      // Started: from here only a stop of the game ends it.
      if (start != starts_.end()) starts_.erase(start);
    }
  }
  if (cancelled) {
    // Called after the block has released the mutex, because `remove` locks it again and a
    // std::mutex cannot be locked twice by one thread.
    remove(instance_id);  // cancelled while being prepared: the entry and its lock go
    return false;
  }
  if (locked) write_pid_file(instance_id, pid);
  return true;
}

std::vector<std::string> Running::ids() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(games_.size());
  for (const auto& [id, pid] : games_) out.push_back(id);
  if (const auto dir = lock_dir()) {
    std::error_code ec;
    // An error while listing ends the scan, and the ids found so far are still returned.
    for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = path_to_string(it->path().filename());
      if (!name.starts_with(kLockPrefix) || !name.ends_with(kLockEnd)) continue;
      // "run-abc.lock" has 12 characters; less 4 for the prefix and 5 for the ending, 3 remain:
      // "abc".
      const std::string id = name.substr(kLockPrefix.size(), name.size() - kLockPrefix.size() - kLockEnd.size());
      // Skips this process's own games, already listed above, and leftover lock files that nobody
      // holds.
      if (games_.find(id) != games_.end() || !platform::lock_file_held(it->path())) continue;
      out.push_back(id);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace qm
