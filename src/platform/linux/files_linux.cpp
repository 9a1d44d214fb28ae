// Linux side of the file discipline: exclusive creation without links, data on disk before a
// rename, and reads that never block on a pipe or device.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/new_file.hpp"
#include "platform/platform.hpp"

namespace qm::platform {
namespace {

// Reads errno as it stands, so call it straight after the failing call, before a close can
// overwrite the value.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Takes the descriptor over. A caller writes any number of chunks, then calls finish to learn of
// late errors; destruction without finish closes the file unsynced, drops any close error and
// leaves the file in place.
class PosixNewFile final : public NewFile {
 public:
  PosixNewFile(int fd, bool sync) : fd_(fd), sync_(sync) {}
  ~PosixNewFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixNewFile(const PosixNewFile&) = delete;
  PosixNewFile& operator=(const PosixNewFile&) = delete;

  std::error_code write(std::string_view data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      // The system may take fewer bytes than offered: if 6 of 10 are taken, the next round offers
      // the 4 from offset 6.
      const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      done += static_cast<std::size_t>(n);
    }
    return {};
  }

  std::error_code finish() override {
    std::error_code ec;
    // EINVAL and EROFS say that syncing is not supported here, which is not counted as a failed
    // write.
    if (sync_ && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) ec = last_error();
    if (::close(fd_) != 0 && !ec) ec = last_error();
    // The descriptor is given up even when close failed, so the destructor cannot close a number
    // that has since been reused.
    fd_ = -1;
    return ec;
  }

 private:
  int fd_;
  bool sync_;
};

std::unique_ptr<NewFile> create_exclusive(const fs::path& p, mode_t mode, bool sync, std::error_code& ec) {
  ec.clear();
  // O_EXCL also refuses a dangling link, so nothing is ever written through one.
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    ec = last_error();
    return nullptr;
  }
  return std::make_unique<PosixNewFile>(fd, sync);
}

// Owns the descriptor; size() is the length measured at opening and does not follow later growth
// or truncation.
class PosixOpenFile final : public OpenFile {
 public:
  PosixOpenFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~PosixOpenFile() override { ::close(fd_); }
  PosixOpenFile(const PosixOpenFile&) = delete;
  PosixOpenFile& operator=(const PosixOpenFile&) = delete;

  std::uint64_t size() const override { return size_; }

  std::size_t read(char* out, std::size_t n, std::error_code& ec) override {
    ec.clear();
    for (;;) {
      const ssize_t got = ::read(fd_, out, n);
      // May be less than n; 0 with ec clear means the end of the file, while 0 with ec set means a
      // failure.
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      ec = last_error();
      return 0;
    }
  }

  std::error_code seek(std::uint64_t offset) override {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return last_error();
    return {};
  }

 private:
  int fd_;
  std::uint64_t size_;
};

}  // namespace

std::unique_ptr<NewFile> create_file_exclusive(const fs::path& p, bool private_file, std::error_code& ec) {
  return create_exclusive(p, private_file ? 0600 : 0644, true, ec);
}

std::unique_ptr<NewFile> create_file_exclusive_unsynced(const fs::path& p, std::error_code& ec) {
  return create_exclusive(p, 0644, false, ec);
}

// There are three outcomes: an open file, nullptr with not_regular set and ec clear, or nullptr
// with ec set. Callers must look at both outputs to tell the last two apart.
std::unique_ptr<OpenFile> open_regular_file(const fs::path& p, bool follow_link, bool& not_regular,
                                            std::error_code& ec) {
  ec.clear();
  not_regular = false;
  // O_NONBLOCK: opening a pipe without a writer would otherwise wait for ever.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow_link ? 0 : O_NOFOLLOW);
  const int fd = ::open(p.c_str(), flags);
  if (fd < 0) {
    // With O_NOFOLLOW a link as the last part of the path gives ELOOP. When links are followed,
    // ELOOP means too many of them and is reported as an ordinary error.
    if (errno == ELOOP && !follow_link) {
      not_regular = true;
      return nullptr;
    }
    // A socket (and a device without a driver) cannot be opened at all: no regular file either,
    // told as a pipe is rather than as "No such device or address".
    if (errno == ENXIO) {
      not_regular = true;
      return nullptr;
    }
    ec = last_error();
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = last_error();
    ::close(fd);
    return nullptr;
  }
  // The type comes from the open descriptor, not from the path, so it describes the very file that
  // will be read.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    not_regular = true;
    return nullptr;
  }
  // Regular files never block; plain blocking reads from here on.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PosixOpenFile>(fd, static_cast<std::uint64_t>(st.st_size));
}

std::FILE* fopen_exclusive(const fs::path& p, std::error_code& ec) {
  ec.clear();
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    ec = last_error();
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    // Without a stream the empty file just created is removed again, otherwise a retry would fail
    // because the name exists.
    ec = last_error();
    ::close(fd);
    ::unlink(p.c_str());
  }
  return f;
}

// The order matters: fflush hands the C library's buffer to the system, and only then can fsync
// put those bytes on disk. The stream stays open.
std::error_code flush_to_disk(std::FILE* f) {
  if (std::fflush(f) != 0) return last_error();
  if (::fsync(::fileno(f)) != 0 && errno != EINVAL && errno != EROFS) return last_error();
  return {};
}

// Syncs a file that was written and closed earlier; fsync covers the file's data whichever
// descriptor wrote it, so read-only access is enough.
std::error_code sync_file(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return last_error();
  std::error_code ec;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) ec = last_error();
  ::close(fd);
  return ec;
}

std::vector<fs::path> system_folders() {
  return {"/bin",    "/boot", "/dev", "/etc",  "/lib", "/lib32", "/lib64",
          "/libx32", "/proc", "/run", "/sbin", "/sys", "/usr",   "/var"};
}

// Puts the folder's own entries on disk, such as a new or renamed name. Failures are ignored, and
// an empty path, as a bare file name's parent gives, means the working folder.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::error_code sync_tree(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return last_error();
  std::error_code ec;
  // Flushes the whole file system that holds the folder, so one call covers every file below it,
  // along with unrelated pending writes.
  if (::syncfs(fd) != 0) ec = last_error();
  ::close(fd);
  return ec;
}

std::error_code append_to_regular_file(const fs::path& p, std::string_view data) {
  // O_NONBLOCK: a pipe without a reader fails at once instead of waiting for one.
  const int fd =
      ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENXIO) return std::make_error_code(std::errc::not_supported);
    return last_error();
  }
  struct stat st {};
  std::error_code ec;
  if (::fstat(fd, &st) != 0) {
    ec = last_error();
  } else if (!S_ISREG(st.st_mode)) {
    ec = std::make_error_code(std::errc::not_supported);
  } else {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        // Bytes appended before the failure stay in the file.
        ec = last_error();
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  if (::close(fd) != 0 && !ec) ec = last_error();
  return ec;
}

bool lock_file_held(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // A shared lock is refused with EWOULDBLOCK only while an exclusive one is held, also by this
  // process through another opening. If the probe succeeds, closing the descriptor drops its lock;
  // a file that cannot be opened counts as not held.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace qm::platform
