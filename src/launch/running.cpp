#include "launch/running.hpp"

#include <utility>

namespace qm {

RunningClaim::RunningClaim(RunningClaim&& other) noexcept
    : running_(std::exchange(other.running_, nullptr)), id_(std::move(other.id_)) {}

RunningClaim::~RunningClaim() {
  if (running_ != nullptr) running_->remove(id_);
}

void RunningClaim::started(std::uint32_t pid) {
  if (running_ == nullptr) return;
  running_->insert(id_, pid);
  running_ = nullptr;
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
  const auto it = games_.find(instance_id);
  if (it == games_.end()) return false;
  games_.erase(it);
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
