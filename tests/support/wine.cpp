/*
 * Recognises Wine by a function that its kernel32.dll exports and Windows' own does not.
 */
#include "support/wine.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace qm::test {

bool under_wine() {
#ifdef _WIN32
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel != nullptr && GetProcAddress(kernel, "wine_get_unix_file_name") != nullptr;
#else
  return false;
#endif
}

}  // namespace qm::test
