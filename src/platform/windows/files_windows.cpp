// Windows side of the file discipline: exclusive creation that never goes through a link or
// junction, data on disk before a rename, and reads of regular files only.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/folder_entries.hpp"
#include "platform/new_file.hpp"
#include "platform/platform.hpp"
#include "platform/windows/reparse.hpp"
#include "platform/windows/wide.hpp"

namespace qm::platform {
namespace {

class WinNewFile final : public NewFile {
 public:
  WinNewFile(HANDLE h, bool sync) : h_(h), sync_(sync) {}

  std::error_code write(std::string_view data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
      DWORD n = 0;
      if (!WriteFile(h_.get(), data.data() + done, chunk, &n, nullptr)) return win_error();
      done += n;
    }
    return {};
  }

  std::error_code finish() override {
    std::error_code ec;
    if (sync_ && !FlushFileBuffers(h_.get())) ec = win_error();
    if (!CloseHandle(h_.release()) && !ec) ec = win_error();
    return ec;
  }

 private:
  Handle h_;
  bool sync_;
};

std::unique_ptr<NewFile> create_exclusive(const fs::path& p, bool private_file, bool sync, std::error_code& ec) {
  ec.clear();
  (void)private_file;  // a new file gets the folder's inherited rights: in the profile, the user's own
  // CREATE_NEW refuses every existing name, a link or junction included, so nothing is ever
  // written through one.
  HANDLE h = CreateFileW(long_form(p).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ec = win_error();
    return nullptr;
  }
  return std::make_unique<WinNewFile>(h, sync);
}

class WinOpenFile final : public OpenFile {
 public:
  WinOpenFile(HANDLE h, std::uint64_t size) : h_(h), size_(size) {}

  std::uint64_t size() const override { return size_; }

  std::size_t read(char* out, std::size_t n, std::error_code& ec) override {
    ec.clear();
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (!ReadFile(h_.get(), out, want, &got, nullptr)) {
      ec = win_error();
      return 0;
    }
    return got;
  }

  std::error_code seek(std::uint64_t offset) override {
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(h_.get(), li, nullptr, FILE_BEGIN)) return win_error();
    return {};
  }

 private:
  Handle h_;
  std::uint64_t size_;
};

// Whether a handle opened without following a link names a plain file on disk (no folder, link,
// pipe or device), with its facts in `info`. A reparse point that is no link (a cloud placeholder,
// a deduplicated or compressed file) is opened again the ordinary way, so that its owner serves
// its content, and `h` becomes that handle when it still names the same file.
bool plain_disk_file(Handle& h, const fs::path& p, DWORD access, DWORD disposition, BY_HANDLE_FILE_INFORMATION& info) {
  if (GetFileType(h.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(h.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  if (handle_is_link(h.get())) return false;
  Handle again(CreateFileW(long_form(p).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION again_info{};
  if (!again.valid() || GetFileType(again.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(again.get(), &again_info) ||
      again_info.dwVolumeSerialNumber != info.dwVolumeSerialNumber ||
      again_info.nFileIndexHigh != info.nFileIndexHigh || again_info.nFileIndexLow != info.nFileIndexLow) {
    return false;  // the name was replaced in between
  }
  h = std::move(again);
  info = again_info;
  return true;
}

}  // namespace

std::unique_ptr<NewFile> create_file_exclusive(const fs::path& p, bool private_file, std::error_code& ec) {
  return create_exclusive(p, private_file, true, ec);
}

std::unique_ptr<NewFile> create_file_exclusive_unsynced(const fs::path& p, std::error_code& ec) {
  return create_exclusive(p, false, false, ec);
}

std::unique_ptr<OpenFile> open_regular_file(const fs::path& p, bool follow_link, bool& not_regular,
                                            std::error_code& ec) {
  ec.clear();
  not_regular = false;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  Handle h(CreateFileW(long_form(p).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, flags, nullptr));
  if (!h.valid()) {
    const DWORD err = GetLastError();
    // A folder cannot be opened this way: it is no regular file.
    if (err == ERROR_ACCESS_DENIED) {
      const DWORD attrs = GetFileAttributesW(long_form(p).c_str());
      if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        not_regular = true;
        return nullptr;
      }
    }
    ec = win_error(err);
    return nullptr;
  }
  // A pipe, console or device is no regular file; nor is a link left unfollowed.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!plain_disk_file(h, p, GENERIC_READ, OPEN_EXISTING, info)) {
    not_regular = true;
    return nullptr;
  }
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return std::make_unique<WinOpenFile>(h.release(), size);
}

std::FILE* fopen_exclusive(const fs::path& p, std::error_code& ec) {
  ec.clear();
  HANDLE h = CreateFileW(long_form(p).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ec = win_error();
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ec = std::make_error_code(std::errc::too_many_files_open);
    CloseHandle(h);
    DeleteFileW(long_form(p).c_str());
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, "wb");
  if (f == nullptr) {
    ec = std::make_error_code(std::errc::too_many_files_open);
    _close(fd);
    DeleteFileW(long_form(p).c_str());
  }
  return f;
}

std::error_code flush_to_disk(std::FILE* f) {
  if (std::fflush(f) != 0) return std::make_error_code(std::errc::io_error);
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  if (h == INVALID_HANDLE_VALUE || !FlushFileBuffers(h)) return win_error();
  return {};
}

std::error_code sync_file(const fs::path& p) {
  Handle h(CreateFileW(long_form(p).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return win_error();
  if (!FlushFileBuffers(h.get())) return win_error();
  return {};
}

std::vector<fs::path> system_folders() { return {}; }

void sync_folder(const fs::path&) {}

std::error_code sync_tree(const fs::path& folder) {
  // The platform's own listing: the C library's stops at 260 characters, short of the depths
  // an unpack or copy can make.
  std::error_code ec;
  for (const auto& [name, info] : list_folder_entries(folder, ec)) {
    if (info.is_link) continue;
    const fs::path p = folder / name;
    if (const auto failed = info.is_dir ? sync_tree(p) : sync_file(p)) return failed;
  }
  return ec;
}

std::error_code append_to_regular_file(const fs::path& p, std::string_view data) {
  Handle h(CreateFileW(long_form(p).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return win_error();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!plain_disk_file(h, p, FILE_APPEND_DATA, OPEN_EXISTING, info))
    return std::make_error_code(std::errc::not_supported);
  std::size_t done = 0;
  while (done < data.size()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(h.get(), data.data() + done, chunk, &n, nullptr)) return win_error();
    done += n;
  }
  return {};
}

bool lock_file_held(const fs::path& path) {
  // The holder opened it with a share mode of 0: any other open is refused while it lives.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace qm::platform
