#include "platform/paths.hpp"
#include "platform/same_file_name.hpp"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/windows/wide.hpp"

namespace qm::platform {

std::string path_bytes(const std::filesystem::path& p) { return narrow(p.native()); }

bool windows_file_names() { return true; }

bool same_file_name(const std::filesystem::path& a, const std::filesystem::path& b) {
  // The comparison Windows' file systems make: each character's simple upper-case form.
  const std::wstring& x = a.native();
  const std::wstring& y = b.native();
  return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
         CSTR_EQUAL;
}

// A file opened for reading can meanwhile be renamed over or removed, on Windows as elsewhere.
std::FILE* open_c_file(const std::filesystem::path& p, const char* mode) {
  const std::string_view m(mode);
  if (!m.starts_with('r') || m.find('+') != std::string_view::npos) {
    return _wfopen(long_form(p).c_str(), widen(mode).c_str());
  }
  // A file read here may be replaced or removed meanwhile (another copy of the program renaming a
  // finished download over it): the C library's own open would refuse that rename while it reads.
  HANDLE h = CreateFileW(long_form(p).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    errno = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND     ? ENOENT
            : err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION ? EACCES
                                                                           : EIO;
    return nullptr;
  }
  const bool binary = m.find('b') != std::string_view::npos;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | (binary ? _O_BINARY : _O_TEXT));
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, binary ? "rb" : "r");
  if (f == nullptr) {
    _close(fd);
    errno = EMFILE;
  }
  return f;
}

}  // namespace qm::platform
