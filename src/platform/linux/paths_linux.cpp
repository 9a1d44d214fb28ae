/*
 * Paths here are plain bytes already, so they pass to the C library unconverted and file names
 * match only when identical, case included.
 */
#include "platform/paths.hpp"
#include "platform/same_file_name.hpp"

#include <cstdio>

namespace qm::platform {

std::string path_bytes(const std::filesystem::path& p) { return p.native(); }

bool windows_file_names() { return false; }

bool same_file_name(const std::filesystem::path& a, const std::filesystem::path& b) { return a.native() == b.native(); }

std::FILE* open_c_file(const std::filesystem::path& p, const char* mode) { return std::fopen(p.c_str(), mode); }

}  // namespace qm::platform
