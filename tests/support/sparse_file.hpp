#pragma once
// A file of a given size that takes (almost) no room on the disk, for tests of size caps that
// must fail before anything is read. Linux only.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

#include "support/temp_data.hpp"

namespace qm::test {

// Makes `p` (and its folder) `size` bytes long without writing them; false when the file system
// gave it real blocks (it makes no sparse files), so the test should skip.
inline bool make_sparse_file(const std::filesystem::path& p, std::uint64_t size) {
  std::filesystem::create_directories(p.parent_path());
  write_text(p, "");
  std::filesystem::resize_file(p, size);
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && st.st_blocks < 64;
}

}  // namespace qm::test
