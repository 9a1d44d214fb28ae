/*
 * Opens the file with share mode 0 on Windows and keeps the handle until destruction; elsewhere it
 * does nothing.
 */
#include "support/held_file.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

namespace qm::test {

#ifdef _WIN32
HeldFile::HeldFile(const std::filesystem::path& file) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << file << ": " << GetLastError();
  // INVALID_HANDLE_VALUE is not null: stored, it would make held() true.
  if (h != INVALID_HANDLE_VALUE) handle_ = h;
}

HeldFile::~HeldFile() {
  if (handle_ != nullptr) CloseHandle(handle_);
}
#else
HeldFile::HeldFile(const std::filesystem::path&) {}

HeldFile::~HeldFile() = default;
#endif

}  // namespace qm::test
