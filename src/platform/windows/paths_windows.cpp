#include "platform/paths.hpp"

#include <cstdio>

#include "platform/windows/wide.hpp"

namespace qm::platform {

std::string path_bytes(const std::filesystem::path& p) { return narrow(p.native()); }

bool windows_file_names() { return true; }

std::FILE* open_c_file(const std::filesystem::path& p, const char* mode) {
  return _wfopen(p.c_str(), widen(mode).c_str());
}

}  // namespace qm::platform
