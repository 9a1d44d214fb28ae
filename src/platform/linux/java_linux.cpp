// Java facts of this system: executable names, the runtime index key, the usual install
// folders (read from the same environment variables a Windows process sees) and the
// executable flag that downloaded runtime files need here.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.hpp"

namespace qm::platform {
namespace {

// A variable that is set and not empty.
std::optional<fs::path> env_folder(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return fs::path(v);
}

}  // namespace

std::string_view java_gui_executable() { return "java"; }

std::string_view java_console_executable() { return "java"; }

std::string_view java_runtime_platform() { return "linux"; }

std::vector<fs::path> java_search_roots() {
  static constexpr const char* kVendors[] = {"Java",   "Eclipse Adoptium",   "Microsoft",
                                             "Zulu",   "BellSoft",           "Amazon Corretto",
                                             "Semeru", "Eclipse Foundation", "AdoptOpenJDK"};
  std::vector<fs::path> roots;
  for (const char* var : {"ProgramFiles", "ProgramFiles(x86)"}) {
    if (const auto base = env_folder(var)) {
      for (const char* vendor : kVendors) roots.push_back(*base / vendor);
    }
  }
  if (const auto appdata = env_folder("APPDATA")) roots.push_back(*appdata / ".minecraft" / "runtime");
  if (const auto home = env_folder("JAVA_HOME")) roots.push_back(*home);
  return roots;
}

std::error_code mark_executable(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return {errno, std::generic_category()};
  // Execute for everyone who may read it.
  const mode_t read_bits = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  const mode_t mode = (st.st_mode & 07777) | (read_bits >> 2);
  if (::chmod(p.c_str(), mode) != 0) return {errno, std::generic_category()};
  return {};
}

}  // namespace qm::platform
