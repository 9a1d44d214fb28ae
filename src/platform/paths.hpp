#pragma once
// Paths and file names as the system has them.
#include <cstdio>
#include <filesystem>
#include <string>

namespace qm::platform {

// The text of a path as the system stores it: UTF-8 of the UTF-16 name on Windows (a lone
// surrogate becomes U+FFFD), the name's own bytes here. Core's path_to_string is the one caller.
[[nodiscard]] std::string path_bytes(const std::filesystem::path& p);

// Whether file names follow Windows' rules (reserved device names, no trailing blank or full
// stop): true on Windows only.
[[nodiscard]] bool windows_file_names();

// Opens a C stream on a path ("rb", "ab", "wb"...); nullptr with errno set when it cannot.
[[nodiscard]] std::FILE* open_c_file(const std::filesystem::path& p, const char* mode);

}  // namespace qm::platform
