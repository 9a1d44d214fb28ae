#pragma once
// The Java installations of this machine, for the Java path setting.
#include <filesystem>
#include <string>
#include <vector>

namespace qm {

// Adds the text of every "bin/<windowless java>" in `folder` or its sub-folders down to `depth`
// levels. A folder that holds one is not searched further; unreadable folders are passed over.
void find_javaw(const std::filesystem::path& folder, unsigned depth, std::vector<std::string>& results);

// Every Java found under the usual install folders, sorted by bytes, without duplicates.
[[nodiscard]] std::vector<std::string> find_java();

}  // namespace qm
