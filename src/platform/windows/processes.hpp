#pragma once
// What the Windows process code needs of the other Windows platform files.
#include <windows.h>

#include "platform/platform.hpp"

namespace qm::platform {

// The open handle of a lock made by try_lock_file (nullptr for another kind of lock).
[[nodiscard]] HANDLE lock_handle(const FileLock* lock);

// Closes the handles CreateProcessW gave for a started program. Under Wine a host (Linux) program
// starts with no process handle, and the thread handle reported with it is the one an earlier
// start gave, long closed and perhaps another object's by now: then nothing is closed.
inline void close_started(const PROCESS_INFORMATION& pi) {
  if (pi.hProcess == nullptr) return;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// One argument quoted so that the started program's command-line parser gives it back as it is.
[[nodiscard]] std::wstring quote_argument(std::wstring_view arg);

}  // namespace qm::platform
