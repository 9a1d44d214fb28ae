#pragma once
// One install at a time per target: a lock file beside what is installed, waited for. Two
// launches (in this process or in two copies of the program) that install the same runtime or
// loader then run one after the other, and the second finds the first one's result.
#include <filesystem>
#include <functional>
#include <memory>

#include "launch/launch_stop.hpp"
#include "platform/platform.hpp"

namespace qm {

// Waits until the lock on `lock_file` (created with its folders when missing) is ours. When it is
// held elsewhere, `on_wait` (when given) is called once before the wait. A stop ends the wait with
// "The start was cancelled". Throws qm::Error with the system's text when the file cannot be opened.
[[nodiscard]] std::unique_ptr<platform::FileLock> wait_install_lock(const std::filesystem::path& lock_file,
                                                                    const LaunchStop& stop,
                                                                    const std::function<void()>& on_wait = {});

}  // namespace qm
