#pragma once
// Instance archives lying in the user's Downloads, Desktop and Documents folders.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm {

namespace fs = std::filesystem;

struct FoundInstanceFile {
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // whole seconds since 1970
};

// At most 30, newest first (equal times keep the folder order). Never fails.
[[nodiscard]] std::vector<FoundInstanceFile> find_instance_files(const fs::path& profile);

}  // namespace qm
