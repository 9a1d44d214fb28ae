#pragma once
// File names compared as the system compares them.
#include <filesystem>

namespace qm::platform {

// Whether two names in one folder name the same file: on Windows regardless of letter case
// ("LATEST.LOG" is "latest.log"), here byte for byte.
[[nodiscard]] bool same_file_name(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace qm::platform
