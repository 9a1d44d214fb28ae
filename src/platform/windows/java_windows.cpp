// Java facts of Windows: the launchers' names, the runtime index key and the usual install
// folders from the environment.
#include <windows.h>

#include "platform/platform.hpp"
#include "platform/windows/folders.hpp"
#include "platform/windows/wide.hpp"

namespace qm::platform {

// Supplies fixed names and a list of candidate folders for finding Java. The list is built afresh
// from the environment at each call, and its folders are not checked for existence.
std::string_view java_gui_executable() { return "javaw.exe"; }

std::string_view java_console_executable() { return "java.exe"; }

std::string_view java_runtime_platform() { return "windows-x64"; }

std::vector<fs::path> java_search_roots() {
  static constexpr const wchar_t* kVendors[] = {L"Java",   L"Eclipse Adoptium",   L"Microsoft",
                                                L"Zulu",   L"BellSoft",           L"Amazon Corretto",
                                                L"Semeru", L"Eclipse Foundation", L"AdoptOpenJDK"};
  std::vector<fs::path> roots;
  // Up to 18 candidates, nine vendors under each of two bases. An unset or empty variable just
  // drops its share.
  for (const wchar_t* var : {L"ProgramFiles", L"ProgramFiles(x86)"}) {
    if (const auto base = env_path(var)) {
      for (const wchar_t* vendor : kVendors) roots.push_back(*base / vendor);
    }
  }
  if (const auto appdata = env_path(L"APPDATA")) roots.push_back(*appdata / L".minecraft" / L"runtime");
  if (const auto home = env_path(L"JAVA_HOME")) roots.push_back(*home);
  return roots;
}

// Windows has no execute permission bit to set, so this reports success without touching the file.
std::error_code mark_executable(const fs::path&) { return {}; }

}  // namespace qm::platform
