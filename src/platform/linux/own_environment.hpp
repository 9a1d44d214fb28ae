#pragma once
// Environment variables that hold for this process and the web view's helper processes (which
// inherit the environment as it is) but not for the programs the launcher starts itself: the
// game, Java and the desktop's helpers get the environment as it was before.
#include <map>
#include <optional>
#include <string>

namespace qm::platform {

// Sets `name` to `value` for this process. spawn() gives its children the value the variable had
// before the first such call (or leaves it out), unless the spawn options set it themselves.
void set_own_environment(const std::string& name, const std::string& value);

// The variables set so far with their earlier values (nullopt: not set before).
[[nodiscard]] std::map<std::string, std::optional<std::string>> own_environment_originals();

}  // namespace qm::platform
