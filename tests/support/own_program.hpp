#pragma once
// This test program started again as a second real process (Windows build): for checks that need
// a process of their own, or one that can be killed.
#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#include <string>

namespace qm::test {

// This test program's own file.
[[nodiscard]] std::filesystem::path own_program();

// Starts this test program running the tests that `filter` names, without gtest's sharding and
// with the variable `name` set to `value`; its process handle, for the caller to close. Throws
// std::system_error when it cannot be started.
[[nodiscard]] HANDLE start_own_program(const std::wstring& filter, const std::wstring& name, const std::wstring& value);

}  // namespace qm::test
#endif
