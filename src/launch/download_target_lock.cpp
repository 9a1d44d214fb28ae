/*
 * Lets one download at a time work on a target within this process, through one shared mutex per
 * normalized path.
 */
#include "launch/download_target_lock.hpp"

#include <map>

namespace qm {
namespace {

// Locks by target, each kept while some download holds or waits for it.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<std::mutex>> locks;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

std::string download_target_key(const std::filesystem::path& target) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(target, ec);
  if (ec) abs = target;
  return abs.lexically_normal().string();
}

TargetLock::TargetLock(const std::filesystem::path& target) : key_(download_target_key(target)) {
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto& slot = r.locks[key_];
    mutex_ = slot.lock();
    if (!mutex_) {
      mutex_ = std::make_shared<std::mutex>();
      slot = mutex_;
    }
  }
  // Waits outside the registry's lock; waiting inside it would block the holder's destructor,
  // which needs that lock, and so never end.
  mutex_->lock();
}

TargetLock::~TargetLock() {
  mutex_->unlock();
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Dropped before the check, as this reference would keep the entry from expiring.
  mutex_.reset();
  const auto it = r.locks.find(key_);
  if (it != r.locks.end() && it->second.expired()) r.locks.erase(it);
}

}  // namespace qm
