/*
 * Changes variables of this process and remembers, under one mutex, what each held before, so that
 * child_environment can undo the changes for started programs.
 */
#include "platform/linux/own_environment.hpp"

#include <cstdlib>
#include <mutex>

namespace qm::platform {
namespace {

std::mutex& env_mutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, std::optional<std::string>>& originals() {
  static std::map<std::string, std::optional<std::string>> o;
  return o;
}

}  // namespace

void set_own_environment(const std::string& name, const std::string& value) {
  const std::lock_guard lock(env_mutex());
  // Recorded once per name: a second call would otherwise store the launcher's own value as the
  // original.
  if (!originals().contains(name)) {
    const char* old = std::getenv(name.c_str());
    originals()[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
  }
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::map<std::string, std::optional<std::string>> own_environment_originals() {
  const std::lock_guard lock(env_mutex());
  return originals();
}

}  // namespace qm::platform
