#include "launch/loader_lock.hpp"

#include <chrono>
#include <thread>

#include "core/data_dir.hpp"

namespace qm {

std::unique_ptr<platform::FileLock> wait_install_lock(const fs::path& lock_file) {
  std::error_code ec;
  fs::create_directories(lock_file.parent_path(), ec);
  throw_if(ec);
  for (;;) {
    auto lock = platform::try_lock_file(lock_file, ec);
    throw_if(ec);
    if (lock) return lock;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace qm
