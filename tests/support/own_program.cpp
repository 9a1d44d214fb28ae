/*
 * Starts a second copy of the running test program, limited to the tests a filter names. The copy
 * inherits this process's environment without the variables beginning with GTEST_, plus one the
 * caller picks.
 */
#include "support/own_program.hpp"

#ifdef _WIN32
#include <string_view>
#include <system_error>

namespace qm::test {

std::filesystem::path own_program() {
  std::wstring self(MAX_PATH * 4, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return self;
}

HANDLE start_own_program(const std::wstring& filter, const std::wstring& name, const std::wstring& value) {
  std::wstring command = L"\"" + own_program().wstring() + L"\" --gtest_filter=" + filter;
  std::wstring environment;
  LPWCH block = GetEnvironmentStringsW();
  for (LPWCH entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    if (std::wstring_view(entry).starts_with(L"GTEST_")) continue;
    environment.append(entry);
    environment.push_back(L'\0');
  }
  FreeEnvironmentStringsW(block);
  environment += name + L"=" + value;
  // Ends the last entry. The block needs one more null after it, which is the terminator the
  // string keeps behind its own contents.
  environment.push_back(L'\0');
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, environment.data(),
                      nullptr, &si, &pi)) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateProcessW");
  }
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

}  // namespace qm::test
#endif
