#include "support/links.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <string>

namespace qm::test {

namespace fs = std::filesystem;

#ifdef _WIN32
namespace {

using UnixName = char*(CDECL*)(LPCWSTR);

// The host's name of a path under Wine (nullptr elsewhere).
std::string unix_name(const fs::path& p) {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto get = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(kernel == nullptr ? nullptr : GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (get == nullptr) return {};
  char* name = get(fs::absolute(p).c_str());
  if (name == nullptr) return {};
  std::string out(name);
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

std::wstring quoted(const std::string& s) {
  std::wstring w(s.begin(), s.end());  // the test folders have ASCII names
  return L"\"" + w + L"\"";
}

}  // namespace

void make_link(const fs::path& target, const fs::path& link) {
  const std::string host_target = unix_name(target);
  if (!host_target.empty()) {
    // Wine starts a host program given by its host path as that program.
    std::wstring cmd = L"ln -s " + quoted(host_target) + L" " + quoted(unix_name(link));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(L"Z:\\bin\\ln", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << GetLastError();
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_EQ(code, 0u) << "ln -s " << host_target;
    ASSERT_TRUE(fs::exists(link)) << link;
    return;
  }
  const DWORD flags =
      (fs::is_directory(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  ASSERT_TRUE(CreateSymbolicLinkW(link.c_str(), fs::absolute(target).c_str(), flags)) << GetLastError();
}
#else
void make_link(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  fs::create_symlink(target, link, ec);
  ASSERT_FALSE(ec) << ec.message() << ": " << link;
}
#endif

}  // namespace qm::test
