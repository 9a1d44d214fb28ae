#include "download/download_target_lock.hpp"
#include "platform/paths.hpp"

#include <condition_variable>
#include <map>
#include <mutex>

namespace qm {

// Not a mutex: the holder may release it on another thread than the one that took it.
struct TargetLock::Slot {
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
};

namespace {

// Locks by target, each kept while some download holds or waits for it.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<TargetLock::Slot>> locks;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Whether normalising would leave the text as it is: every separator the preferred one, none
// doubled or trailing, no "." or ".." component. Most targets are built from clean components,
// and a batch of thousands then skips the costly component-by-component rebuild.
bool already_normal(const std::filesystem::path::string_type& text) {
  using Char = std::filesystem::path::value_type;
  constexpr Char kSep = std::filesystem::path::preferred_separator;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == static_cast<Char>('/') && kSep != static_cast<Char>('/')) return false;
    if (i < text.size() && text[i] != kSep) continue;
    const std::size_t len = i - start;
    if (i > 0 && len == 0) return false;  // doubled or trailing separator
    if (len == 1 && text[start] == static_cast<Char>('.')) return false;
    if (len == 2 && text[start] == static_cast<Char>('.') && text[start + 1] == static_cast<Char>('.')) return false;
    start = i + 1;
  }
  return true;
}

}  // namespace

std::string download_target_key(const std::filesystem::path& target) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(target, ec);
  if (ec) abs = target;
  // The path's own text (UTF-8 on Windows; path::string() there depends on the standard
  // library and throws on a name that is no valid UTF-16).
  if (already_normal(abs.native())) return platform::path_bytes(abs);
  return platform::path_bytes(abs.lexically_normal());
}

TargetLock::TargetLock(const std::filesystem::path& target) : key_(download_target_key(target)) {
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto& entry = r.locks[key_];
    slot_ = entry.lock();
    if (!slot_) {
      slot_ = std::make_shared<Slot>();
      entry = slot_;
    }
  }
  std::unique_lock lock(slot_->mutex);
  slot_->released.wait(lock, [this] { return !slot_->held; });
  slot_->held = true;
}

TargetLock::TargetLock(TargetLock&& other) noexcept : key_(std::move(other.key_)), slot_(std::move(other.slot_)) {}

TargetLock::~TargetLock() {
  if (!slot_) return;
  {
    std::lock_guard lock(slot_->mutex);
    slot_->held = false;
  }
  slot_->released.notify_one();
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  slot_.reset();
  const auto it = r.locks.find(key_);
  if (it != r.locks.end() && it->second.expired()) r.locks.erase(it);
}

}  // namespace qm
