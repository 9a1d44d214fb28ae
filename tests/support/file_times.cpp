/*
 * Sets a last-write time through SetFileTime on Windows and through std::filesystem elsewhere;
 * either way a failure is reported as a gtest failure in the running test.
 */
#include "support/file_times.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

namespace qm::test {

namespace fs = std::filesystem;

#ifdef _WIN32
void set_write_time(const fs::path& p, std::chrono::system_clock::time_point t) {
  // FILETIME counts 100-nanosecond steps since 1601.
  constexpr long long kUnixEpochIn1601Steps = 116'444'736'000'000'000LL;
  // One second after 1970 gives 10,000,000 + the offset = 116,444,736,010,000,000; times before
  // 1970 are negative counts, which the offset keeps at or above zero back to 1601.
  const long long steps =
      std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10'000'000>>>(t.time_since_epoch())
          .count() +
      kUnixEpochIn1601Steps;
  const FILETIME ft{static_cast<DWORD>(steps & 0xffffffff), static_cast<DWORD>(steps >> 32)};
  // Backup semantics open folders too.
  HANDLE h = CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << p << ": " << GetLastError();
  // EXPECT, not ASSERT: an ASSERT would return here and leave the handle open.
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft)) << p << ": " << GetLastError();
  CloseHandle(h);
}
#else
void set_write_time(const fs::path& p, std::chrono::system_clock::time_point t) {
  std::error_code ec;
  fs::last_write_time(p, std::chrono::file_clock::from_sys(t), ec);
  ASSERT_FALSE(ec) << p << ": " << ec.message();
}
#endif

}  // namespace qm::test
