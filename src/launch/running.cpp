#include "launch/running.hpp"

#include <utility>

namespace qm {

RunningClaim::RunningClaim(RunningClaim&& other) noexcept
    : running_(std::exchange(other.running_, nullptr)), id_(std::move(other.id_)) {}

RunningClaim::~RunningClaim() {
  if (running_ != nullptr) running_->remove(id_);
}

bool RunningClaim::started(std::uint32_t pid) {
  if (running_ == nullptr) return false;
  Running* running = std::exchange(running_, nullptr);
  return running->record_start(id_, pid);
}

std::optional<RunningClaim> Running::claim(std::string_view instance_id) {
  {
    std::lock_guard lock(mutex_);
    if (!games_.try_emplace(std::string(instance_id), std::nullopt).second) return std::nullopt;
  }
  return std::optional<RunningClaim>(std::in_place, *this, std::string(instance_id));
}

bool Running::contains(std::string_view instance_id) const {
  std::lock_guard lock(mutex_);
  return games_.find(instance_id) != games_.end();
}

std::optional<std::uint32_t> Running::pid_of(std::string_view instance_id) const {
  std::lock_guard lock(mutex_);
  const auto it = games_.find(instance_id);
  return it == games_.end() ? std::nullopt : it->second;
}

void Running::insert(std::string_view instance_id, std::uint32_t pid) {
  std::lock_guard lock(mutex_);
  games_[std::string(instance_id)] = pid;
}

bool Running::remove(std::string_view instance_id) {
  std::lock_guard lock(mutex_);
  if (const auto s = stops_.find(instance_id); s != stops_.end()) stops_.erase(s);
  const auto it = games_.find(instance_id);
  if (it == games_.end()) return false;
  games_.erase(it);
  return true;
}

std::optional<std::uint32_t> Running::stop(std::string_view instance_id) {
  std::lock_guard lock(mutex_);
  const auto it = games_.find(instance_id);
  if (it == games_.end()) return std::nullopt;
  if (it->second) return it->second;
  stops_.emplace(instance_id);
  return std::nullopt;
}

bool Running::stop_requested(std::string_view instance_id) const {
  std::lock_guard lock(mutex_);
  return stops_.find(instance_id) != stops_.end();
}

bool Running::record_start(std::string_view instance_id, std::uint32_t pid) {
  std::lock_guard lock(mutex_);
  if (const auto s = stops_.find(instance_id); s != stops_.end()) {
    stops_.erase(s);
    games_.erase(std::string(instance_id));
    return false;
  }
  games_[std::string(instance_id)] = pid;
  return true;
}

std::vector<std::string> Running::ids() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(games_.size());
  for (const auto& [id, pid] : games_) out.push_back(id);
  return out;
}

}  // namespace qm
