#pragma once
// What the Windows process code needs of the other Windows platform files.
#include <windows.h>

#include "platform/platform.hpp"

namespace qm::platform {

// The open handle of a lock made by try_lock_file (nullptr for another kind of lock).
[[nodiscard]] HANDLE lock_handle(const FileLock* lock);

// One argument quoted so that the started program's command-line parser gives it back as it is.
[[nodiscard]] std::wstring quote_argument(std::wstring_view arg);

}  // namespace qm::platform
