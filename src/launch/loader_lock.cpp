#include "launch/loader_lock.hpp"

#include <chrono>
#include <string>

#include "core/data_dir.hpp"
#include "core/error.hpp"

namespace qm {

std::unique_ptr<platform::FileLock> wait_install_lock(const fs::path& lock_file, const LaunchStop& stop,
                                                      const std::function<void()>& on_wait) {
  std::error_code ec;
  fs::create_directories(lock_file.parent_path(), ec);
  throw_if(ec);
  for (bool first = true;; first = false) {
    if (stop.requested()) throw Error(std::string(kStartCancelled));
    auto lock = platform::try_lock_file(lock_file, ec);
    throw_if(ec);
    if (lock) return lock;
    if (first && on_wait) on_wait();
    // The lock file cannot signal its release; a stop ends the pause at once.
    if (stop.wait_for(std::chrono::milliseconds(200))) throw Error(std::string(kStartCancelled));
  }
}

}  // namespace qm
