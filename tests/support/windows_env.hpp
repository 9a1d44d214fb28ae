#pragma once
// setenv and unsetenv for the Windows build of the tests (the C library there has _putenv_s,
// which changes the process's own environment too, so child processes and the Win32 calls see
// the change). Included into every test source of the Windows build by the build files.
#ifdef _WIN32
#include <cstdlib>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (overwrite == 0 && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}

inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif
