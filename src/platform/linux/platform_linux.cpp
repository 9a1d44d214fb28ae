// Linux stand-in of the platform layer. It honours the same environment variables a Windows
// process sees (APPDATA, LOCALAPPDATA, USERPROFILE, TEMP) so tests can point every folder at a
// temporary directory.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "platform/environment_folders.hpp"
#include "platform/folder_entries.hpp"
#include "platform/linux/own_environment.hpp"
#include "platform/platform.hpp"
#include "platform/process_io.hpp"
#include "platform/tied_process.hpp"

extern char** environ;

namespace qm::platform {
namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

std::optional<fs::path> home() {
  if (auto h = env("HOME")) return fs::path(*h);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> environment_variable(const char* name) { return env(name); }

void clear_environment_variable(const char* name) { ::unsetenv(name); }

std::optional<fs::path> roaming_app_data() {
  if (auto v = env("APPDATA")) return fs::path(*v);
  if (auto v = env("XDG_CONFIG_HOME")) return fs::path(*v);
  if (auto h = home()) return *h / ".config";
  return std::nullopt;
}

std::optional<fs::path> local_app_data() {
  if (auto v = env("LOCALAPPDATA")) return fs::path(*v);
  if (auto v = env("XDG_DATA_HOME")) return fs::path(*v);
  if (auto h = home()) return *h / ".local" / "share";
  return std::nullopt;
}

std::optional<fs::path> user_profile() {
  if (auto v = env("USERPROFILE")) return fs::path(*v);
  return home();
}

std::optional<fs::path> app_data_variable() { return roaming_app_data(); }

std::optional<fs::path> user_profile_variable() { return user_profile(); }

fs::path temp_dir() {
  if (auto v = env("TEMP")) return fs::path(*v);
  if (auto v = env("TMPDIR")) return fs::path(*v);
  return "/tmp";
}

fs::path system_drive_root() {
  if (auto v = env("SystemDrive")) return fs::path(*v);
  return "/";
}

fs::path make_private_temp_dir(std::string_view prefix) {
  std::string pattern = (temp_dir() / std::string(prefix)).string() + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw Error(os_error_text(errno));
  return fs::path(pattern);
}

std::optional<fs::path> current_exe() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  // A program file replaced while it runs (an update installed over it) is named with
  // " (deleted)" after its path; the program's path is still the path without it.
  std::string text = p.native();
  constexpr std::string_view deleted = " (deleted)";
  if (text.ends_with(deleted) && !fs::exists(p, ec)) {
    text.resize(text.size() - deleted.size());
    return fs::path(text);
  }
  return p;
}

std::vector<std::string> command_line() {
  std::vector<std::string> out;
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(f, arg, '\0')) out.push_back(arg);
  return out;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + std::max(argc, 0));
}

std::string os_error_text(int code) {
  char buf[256];
  // GNU strerror_r returns the message pointer.
  const char* msg = strerror_r(code, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    return os_error_text(ec.value());
  }
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

int last_os_error() { return errno; }

std::optional<EntryInfo> entry_info(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
  EntryInfo info;
  info.is_link = S_ISLNK(st.st_mode);
  info.is_dir = S_ISDIR(st.st_mode);
  info.is_file = S_ISREG(st.st_mode);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.modified_unix = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
  return info;
}

std::optional<FileVersion> file_version(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
  const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return FileVersion{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

std::optional<std::uint64_t> file_name_count(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_nlink);
}

std::error_code make_owner_only(const fs::path& p) {
  // Opened without following a link and without waiting on a pipe; the mode is set on what was
  // opened, so a name swapped in between changes nothing else.
  const int fd = ::open(p.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {errno, std::generic_category()};
  struct stat st {};
  std::error_code ec;
  if (::fstat(fd, &st) != 0) {
    ec = {errno, std::generic_category()};
  } else if (!S_ISREG(st.st_mode)) {
    ec = std::make_error_code(std::errc::not_supported);
  } else if ((st.st_mode & 07777) != 0600) {
    // fchmod takes no O_PATH descriptor; the descriptor's own name in /proc does.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::chmod(self.c_str(), 0600) != 0) ec = {errno, std::generic_category()};
  }
  ::close(fd);
  return ec;
}

namespace {

// Walks one open folder relative to its descriptor (no path building, as du does); takes the
// descriptor over.
std::uint64_t tree_size_at(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return 0;
  }
  const int dfd = ::dirfd(dir);
  std::uint64_t total = 0;
  while (const dirent* e = ::readdir(dir)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    if (e->d_type == DT_DIR) {
      const int sub = ::openat(dfd, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) total += tree_size_at(sub);
      continue;
    }
    struct stat st {};
    if (::fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(dfd, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) total += tree_size_at(sub);
    } else if (S_ISREG(st.st_mode)) {
      // A link's own length is no content; links are not followed.
      total += static_cast<std::uint64_t>(st.st_size);
    }
  }
  ::closedir(dir);
  return total;
}

}  // namespace

std::vector<FolderEntry> list_folder_entries(const fs::path& folder, std::error_code& ec) {
  ec.clear();
  std::vector<FolderEntry> out;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    ec = {errno, std::generic_category()};
    return out;
  }
  const int dfd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (e == nullptr) {
      if (errno != 0) ec = {errno, std::generic_category()};
      break;
    }
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    struct stat st {};
    if (::fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      ec = {errno, std::generic_category()};
      break;
    }
    FolderEntry entry{n, {}};
    entry.info.is_link = S_ISLNK(st.st_mode);
    entry.info.is_dir = S_ISDIR(st.st_mode);
    entry.info.is_file = S_ISREG(st.st_mode);
    entry.info.size = static_cast<std::uint64_t>(st.st_size);
    entry.info.modified_unix = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  return out;
}

std::error_code make_folders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return ec;
}

std::error_code remove_tree(const fs::path& p) {
  // The library's removal here enters no link.
  std::error_code ec;
  fs::remove_all(p, ec);
  return ec;
}

std::optional<fs::path> resolve_links(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return r;
}

// QM_NO_LINKS stands in for Windows, where a program without special rights makes no link.
bool can_make_links() { return !env("QM_NO_LINKS"); }

std::uint64_t tree_size(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? 0 : tree_size_at(fd);
}

std::error_code remove_file(const fs::path& p) {
  if (::unlink(p.c_str()) != 0) return {errno, std::generic_category()};
  return {};
}

namespace {

std::error_code create_file_with_mode(const fs::path& p, std::string_view data, mode_t mode) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return {errno, std::generic_category()};
  std::size_t done = 0;
  int err = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(p.c_str());
    return {err, std::generic_category()};
  }
  return {};
}

}  // namespace

std::error_code create_new_file(const fs::path& p, std::string_view data) {
  return create_file_with_mode(p, data, 0644);
}

std::error_code create_private_file(const fs::path& p, std::string_view data) {
  // The umask can only take bits away, so 0600 stays 0600 or less.
  return create_file_with_mode(p, data, 0600);
}

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return {errno, std::generic_category()};
  // A file system without the no-replace rename: a hard link fails when the target exists.
  if (::link(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
  ::unlink(from.c_str());
  return {};
}

char path_list_separator() { return ':'; }

// The Linux game: its rules and natives name the system "linux", and the processor as the game
// vendor's files spell it ("x86" is the 32-bit one).
GameOs game_os() {
  static const GameOs os = [] {
    struct utsname u {};
    std::string machine = ::uname(&u) == 0 ? u.machine : "x86_64";
    if (machine == "amd64") machine = "x86_64";
    if (machine == "aarch64") machine = "arm64";
    if (machine.size() == 4 && machine[0] == 'i' && machine.ends_with("86")) machine = "x86";
    return GameOs{"linux", machine};
  }();
  return os;
}

namespace {
// Where a started process finds a lock it shares (after its standard streams).
constexpr int kSharedLockFd = 3;

class FlockLock final : public FileLock {
 public:
  explicit FlockLock(int fd) : fd_(fd) {}
  [[nodiscard]] int fd() const { return fd_; }
  ~FlockLock() override { ::close(fd_); }
  FlockLock(const FlockLock&) = delete;
  FlockLock& operator=(const FlockLock&) = delete;

 private:
  int fd_;
};
}  // namespace

std::unique_ptr<FileLock> try_lock_file(const fs::path& path, std::error_code& ec) {
  ec.clear();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    ec = std::error_code(errno, std::generic_category());
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err != EWOULDBLOCK) ec = std::error_code(err, std::generic_category());
    return nullptr;
  }
  return std::make_unique<FlockLock>(fd);
}

namespace {

// The environment a started program gets: this process's, without what the window set for itself
// and its web view, with `extra` added.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view kv(*e);
    const auto eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    merged[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
  }
  // What the window set for itself and its web view stays out of the children's environment.
  for (const auto& [k, original] : own_environment_originals()) {
    if (original) {
      merged[k] = *original;
    } else {
      merged.erase(k);
    }
  }
  for (const auto& [k, v] : extra) merged[k] = v;
  std::vector<std::string> env_s;
  for (const auto& [k, v] : merged) env_s.push_back(k + "=" + v);
  return env_s;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

void replace_process(const fs::path& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv_s{program.string()};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv = pointers(argv_s);
  std::vector<std::string> env_s = child_environment(env);
  std::vector<char*> envp = pointers(env_s);
  ::execve(argv[0], argv.data(), envp.data());
  // Still here: the system refused; the caller starts the program beside this process instead.
}

namespace {

// A descriptor closed when the object goes (-1: none).
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

// The child's failure before exec: its error number to the parent.
[[noreturn]] void fail_child(int report, int err) {
  (void)!::write(report, &err, sizeof err);
  ::_exit(127);
}

// What a started process gets of this one's descriptors: its standard input, output and error,
// the copy of a shared lock, and nothing else. A descriptor this process (or a library in it)
// opened without close-on-exec, such as a server's listening socket, never reaches the child.
struct ChildFds {
  Fd in;
  Fd out;
  Fd err;
  Fd out_read;  // the parent's ends of the output pipes
  Fd err_read;
  Fd lock;               // a copy of the shared lock's descriptor
  int lock_target = -1;  // where the child gets it (-1: no lock)

  [[nodiscard]] int err_target() const { return err.fd >= 0 ? err.fd : out.fd; }
  // The child's first descriptor past the ones it is given.
  [[nodiscard]] int first_closed() const { return lock_target >= 0 ? lock_target + 1 : 3; }
};

ChildFds child_fds(const SpawnOptions& opts) {
  const auto opened = [](int fd) {
    if (fd < 0) throw Error(os_error_text(errno));
    return Fd(fd);
  };
  ChildFds c;
  if (opts.null_stdin) c.in = opened(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (opts.capture_output) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) throw Error(os_error_text(errno));
    c.out_read = Fd(p[0]);
    c.out = Fd(p[1]);
    if (opts.separate_error) {
      if (::pipe2(p, O_CLOEXEC) != 0) throw Error(os_error_text(errno));
      c.err_read = Fd(p[0]);
      c.err = Fd(p[1]);
    }
  } else if (opts.discard_output) {
    c.out = opened(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  } else if (opts.output_file) {
    c.out = opened(::open(opts.output_file->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  }
  // A copy of the lock's descriptor, given to the child without close-on-exec, shares the lock.
  if (const auto* held = dynamic_cast<const FlockLock*>(opts.shared_lock.get())) {
    c.lock = opened(::fcntl(held->fd(), F_DUPFD_CLOEXEC, 10));
    c.lock_target = held->fd() == kSharedLockFd ? kSharedLockFd + 1 : kSharedLockFd;
  }
  return c;
}

// The child side of spawn_tied, between fork and exec: only async-signal-safe calls on what the
// parent prepared. A failure is written to `report` as the error number.
[[noreturn]] void exec_tied_child(pid_t parent, int report, const ChildFds& fds, const char* cwd, char* const* argv,
                                  char* const* envp) {
  const auto fail = [report](int err) { fail_child(report, err); };
  ::setpgid(0, 0);
  // The launcher's end ends this process; a launcher already gone before the signal was set is
  // seen as a new parent.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
  if (::getppid() != parent) ::_exit(127);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &dfl, nullptr);
  if (fds.in.fd >= 0 && ::dup2(fds.in.fd, 0) < 0) fail(errno);
  if (fds.out.fd >= 0 && ::dup2(fds.out.fd, 1) < 0) fail(errno);
  if (fds.err_target() >= 0 && ::dup2(fds.err_target(), 2) < 0) fail(errno);
  if (fds.lock.fd >= 0 && ::dup2(fds.lock.fd, fds.lock_target) < 0) fail(errno);
  // Everything else closes at exec (the failure report stays open until then). Below the lock's
  // place there is only the lock's own descriptor, which is close-on-exec already.
  (void)::close_range(static_cast<unsigned>(fds.first_closed()), ~0U, CLOSE_RANGE_CLOEXEC);
  if (cwd != nullptr && ::chdir(cwd) != 0) fail(errno);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(argv[0], argv, envp);
  fail_child(report, errno);
}

// spawn() for a process that ends with this one: posix_spawn cannot ask for a parent-death
// signal, so this one forks.
Process spawn_tied(const SpawnOptions& opts, const std::vector<std::string>& env_s) {
  fs::path program = opts.program;
  if (program.string().find('/') == std::string::npos) {
    const auto found = find_program(program.string());
    if (!found) throw Error(os_error_text(ENOENT));
    program = *found;
  }
  std::vector<std::string> argv_s{program.string()};
  argv_s.insert(argv_s.end(), opts.args.begin(), opts.args.end());
  std::vector<char*> argv = pointers(argv_s);
  std::vector<std::string> env_copy = env_s;
  std::vector<char*> envp = pointers(env_copy);
  const std::string cwd = opts.cwd ? opts.cwd->string() : std::string();

  ChildFds fds = child_fds(opts);
  int report_fds[2];
  if (::pipe2(report_fds, O_CLOEXEC) != 0) throw Error(os_error_text(errno));
  Fd report_read(report_fds[0]);
  Fd report_write(report_fds[1]);

  const pid_t parent = ::getpid();
  // No signal handler of this process may run in the child before exec.
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t pid = ::fork();
  if (pid == 0) {
    exec_tied_child(parent, report_write.fd, fds, cwd.empty() ? nullptr : cwd.c_str(), argv.data(), envp.data());
  }
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) throw Error(os_error_text(fork_error));
  (void)::setpgid(pid, pid);  // also here, so that a kill of its group right after finds it
  report_write = Fd();
  int child_error = 0;
  ssize_t n = 0;
  do {
    n = ::read(report_read.fd, &child_error, sizeof child_error);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof child_error)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw Error(os_error_text(child_error));
  }
  return Process{pid, fds.out_read.release(), fds.err_read.release()};
}

}  // namespace

Process spawn(const SpawnOptions& opts) {
  std::vector<std::string> argv_s;
  argv_s.push_back(opts.program.string());
  argv_s.insert(argv_s.end(), opts.args.begin(), opts.args.end());
  std::vector<char*> argv = pointers(argv_s);
  std::vector<std::string> env_s = child_environment(opts.env);
  std::vector<char*> envp = pointers(env_s);
  if (opts.end_with_launcher) return spawn_tied(opts, env_s);

  ChildFds fds = child_fds(opts);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  if (fds.in.fd >= 0) posix_spawn_file_actions_adddup2(&fa, fds.in.fd, 0);
  if (fds.out.fd >= 0) posix_spawn_file_actions_adddup2(&fa, fds.out.fd, 1);
  if (fds.err_target() >= 0) posix_spawn_file_actions_adddup2(&fa, fds.err_target(), 2);
  if (fds.lock.fd >= 0) posix_spawn_file_actions_adddup2(&fa, fds.lock.fd, fds.lock_target);
  posix_spawn_file_actions_addclosefrom_np(&fa, fds.first_closed());
  if (opts.cwd) posix_spawn_file_actions_addchdir_np(&fa, opts.cwd->c_str());

  pid_t pid = 0;
  const bool has_slash = opts.program.string().find('/') != std::string::npos;
  const int rc = has_slash ? posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), envp.data())
                           : posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw Error(os_error_text(rc));
  return Process{pid, fds.out_read.release(), fds.err_read.release()};
}

std::optional<int> wait_process(std::int64_t pid) {
  int status = 0;
  while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

std::chrono::milliseconds awake_time() {
  // CLOCK_MONOTONIC does not advance while the system is suspended (CLOCK_BOOTTIME would).
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::chrono::milliseconds(static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

void wait_process_ended(std::int64_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

namespace {
// Reads stdout and stderr pipes side by side until both close, so neither can fill up and stall
// the child.
void read_both(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  char buf[8192];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
}
}  // namespace

ProcessResult wait_output(const Process& p) {
  ProcessResult r;
  if (p.output_fd >= 0 && p.error_fd >= 0) {
    read_both(p.output_fd, p.error_fd, r.output, r.error_output);
  } else if (p.output_fd >= 0) {
    char buf[8192];
    for (;;) {
      const ssize_t n = ::read(p.output_fd, buf, sizeof buf);
      if (n > 0) {
        r.output.append(buf, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    ::close(p.output_fd);
  }
  r.code = wait_process(p.pid);
  return r;
}

std::size_t read_output(int fd, char* buf, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buf, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return 0;
  }
}

void close_output(int fd) { ::close(fd); }

namespace {

// The text of a small file of /proc ("" when it cannot be read: the process has ended).
std::string proc_text(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(fd);
  return out;
}

// Where a process stands: its parent and its process group, from "/proc/<pid>/stat" ("pid (name)
// state ppid pgrp ...", where the name may hold spaces and parentheses); nullopt when it has ended.
struct ProcessPlace {
  pid_t parent = 0;
  pid_t group = 0;
};
std::optional<ProcessPlace> process_place(pid_t pid) {
  const std::string stat = proc_text("/proc/" + std::to_string(pid) + "/stat");
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  long ppid = 0;
  long pgrp = 0;
  char state = 0;
  if (std::sscanf(stat.c_str() + name_end + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3) return std::nullopt;
  return ProcessPlace{static_cast<pid_t>(ppid), static_cast<pid_t>(pgrp)};
}

// Where every process /proc lists now stands.
std::vector<std::pair<pid_t, ProcessPlace>> listed_processes() {
  std::vector<std::pair<pid_t, ProcessPlace>> out;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return out;
  while (const dirent* e = ::readdir(proc)) {
    const std::string_view name = e->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const auto pid = static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10));
    if (const auto place = process_place(pid)) out.emplace_back(pid, *place);
  }
  ::closedir(proc);
  return out;
}

// Walks the tree of `root`: the process group it leads and, by parentage, everything a process of
// the tree started, also in a group or session of its own (what it started and left to run is
// found while it runs). `join(pid)` is asked for each process found so and says whether it joins
// the tree. With `until_settled`, /proc is read again until a reading finds nobody new (processes
// started while it was read); else once.
template <class Join>
void walk_tree(pid_t root, Join&& join, bool until_settled) {
  std::set<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    const auto listed = listed_processes();
    // Within one reading, until nobody new joins: a child may be listed before its parent.
    for (bool found = true; found;) {
      found = false;
      for (const auto& [pid, place] : listed) {
        if (tree.contains(pid) || (place.group != root && !tree.contains(place.parent))) continue;
        if (join(pid)) {
          tree.insert(pid);
          found = grew = true;
        }
      }
    }
    if (!until_settled) break;
  }
}

// A process named by a handle (a pidfd) that never comes to name another one when its id is
// reused; by its id alone where the system has no such handles.
class HeldProcess {
 public:
  explicit HeldProcess(pid_t pid) : pid_(pid), fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {
    gone_ = fd_ < 0 && errno != ENOSYS;
  }
  HeldProcess(HeldProcess&& o) noexcept
      : pid_(o.pid_), fd_(std::exchange(o.fd_, -1)), gone_(std::exchange(o.gone_, true)) {}
  HeldProcess(const HeldProcess&) = delete;
  HeldProcess& operator=(const HeldProcess&) = delete;
  HeldProcess& operator=(HeldProcess&&) = delete;
  ~HeldProcess() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Sends `sig` (0: none, a check that it is still there); false when it has been collected or may
  // not be signalled.
  bool signal(int sig) const {
    if (gone_) return false;
    if (fd_ >= 0) return ::syscall(SYS_pidfd_send_signal, fd_, sig, nullptr, 0) == 0;
    return ::kill(pid_, sig) == 0;
  }

 private:
  pid_t pid_;
  int fd_;
  bool gone_ = false;
};

}  // namespace

bool kill_process_tree(std::int64_t pid) {
  const auto root = static_cast<pid_t>(pid);
  if (root <= 0 || root == ::getpid()) return false;
  std::map<pid_t, HeldProcess> tree;
  const HeldProcess& top = tree.emplace(root, HeldProcess(root)).first->second;
  // Collected already: what is left of the group it led (its id stays the group's while the group
  // has members).
  if (!top.signal(0)) return ::kill(-root, SIGKILL) == 0;
  // Every process of the tree is stopped as soon as it is found, so none starts another one while
  // the tree is collected (a stopped parent cannot collect its ended children either, so their ids
  // stay theirs). The group goes first, at once.
  (void)top.signal(SIGSTOP);
  (void)::kill(-root, SIGSTOP);
  walk_tree(
      root,
      [&](pid_t p) {
        HeldProcess held(p);
        // Its place read again once held: when its parent (or the tree's root, for the group) is still
        // there after the reading, the id named that process and not a later one, and when the stop
        // reaches the held process it is the one read.
        const auto place = process_place(p);
        if (!place || p == ::getpid()) return false;
        const auto parent = tree.find(place->parent);
        const bool in_tree =
            (parent != tree.end() && parent->second.signal(0)) || (place->group == root && top.signal(0));
        if (!in_tree || !held.signal(SIGSTOP)) return false;
        tree.emplace(p, std::move(held));
        return true;
      },
      true);
  // The group while its leader is still there (stopped, so its id is still the group's).
  if (top.signal(0)) (void)::kill(-root, SIGKILL);
  bool ended = false;
  for (const auto& [p, held] : tree) {
    const bool sent = held.signal(SIGKILL);
    if (p == root) ended = sent;
  }
  return ended;
}

namespace {

// The bytes a process has read and written, its threads and all kinds of files (sockets
// included) together: "rchar" and "wchar" of "/proc/<pid>/io".
std::optional<std::uint64_t> process_io(pid_t pid) {
  const std::string io = proc_text("/proc/" + std::to_string(pid) + "/io");
  std::uint64_t total = 0;
  for (const std::string_view key : {"rchar: ", "wchar: "}) {
    const auto at = io.find(key);
    if (at == std::string::npos) return std::nullopt;
    total += std::strtoull(io.c_str() + at + key.size(), nullptr, 10);
  }
  return total;
}

}  // namespace

std::optional<std::uint64_t> process_tree_io(std::int64_t pid) {
  // The tree as kill_process_tree ends it.
  const auto root = static_cast<pid_t>(pid);
  std::optional<std::uint64_t> total = process_io(root);
  walk_tree(
      root,
      [&](pid_t p) {
        if (const auto io = process_io(p)) total = total.value_or(0) + *io;
        return true;
      },
      false);
  return total;
}
// Only the started process itself carries the parent-death signal: what it starts is not tied.
void release_process_tree(std::int64_t) {}

std::optional<fs::path> find_program(std::string_view name) {
  const fs::path n(name);
  std::error_code ec;
  if (n.has_parent_path()) {
    if (fs::exists(n, ec) && ::access(n.c_str(), X_OK) == 0) return n;
    return std::nullopt;
  }
  const auto path = env("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(*path);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const auto dir = rest.substr(0, colon);
    const fs::path candidate = fs::path(dir.empty() ? "." : std::string(dir)) / n;
    if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate, ec)) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::int64_t current_process_id() { return static_cast<std::int64_t>(::getpid()); }

fs::path powershell_program() {
  if (auto v = env("QM_POWERSHELL")) return fs::path(*v);
  return "pwsh";
}

std::vector<std::string> shell_command(std::string_view command_line) {
  return {"sh", "-c", std::string(command_line)};
}

void journal(std::string_view action, const std::vector<std::string>& args) {
  const auto path = env("QM_ACTION_JOURNAL");
  if (!path) return;
  static std::mutex m;
  std::lock_guard lock(m);
  nlohmann::json line = {{"action", action}, {"args", args}};
  std::ofstream f(*path, std::ios::app);
  f << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

namespace {
// Starts a desktop opener detached when one is present; tests see the journal only.
bool open_with(const std::vector<std::string>& args) {
  if (env("QM_NO_OPEN")) return true;
  const auto opener = find_program("xdg-open");
  if (!opener) return false;
  SpawnOptions o;
  o.program = *opener;
  o.args = args;
  try {
    const Process p = spawn(o);
    // Reap in the background so no zombie stays.
    std::thread([pid = p.pid] { (void)wait_process(pid); }).detach();
    return true;
  } catch (const Error&) {
    return false;
  }
}
}  // namespace

bool shell_open(std::string_view target) {
  journal("open", {std::string(target)});
  return open_with({std::string(target)});
}

bool explorer(const std::vector<std::string>& args) {
  journal("explorer", args);
  // "/select,<path>" opens the folder that holds the path.
  if (!args.empty() && args[0].rfind("/select,", 0) == 0) {
    return open_with({fs::path(args[0].substr(8)).parent_path().string()});
  }
  return open_with(args);
}

std::optional<MemoryStatus> memory_status() {
  std::ifstream f("/proc/meminfo");
  if (!f) return std::nullopt;
  MemoryStatus m;
  bool total = false;
  bool avail = false;
  std::string key;
  std::uint64_t kb = 0;
  std::string unit;
  while (f >> key >> kb) {
    std::getline(f, unit);
    if (key == "MemTotal:") {
      m.total_bytes = kb * 1024;
      total = true;
    } else if (key == "MemAvailable:") {
      m.avail_bytes = kb * 1024;
      avail = true;
    }
  }
  if (!total || !avail) return std::nullopt;
  return m;
}

void keep_freed_memory() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Blocks below 1 MiB come from the heap rather than from a mapping of their own, and up to
    // 32 MiB of free heap stays in the process.
    (void)mallopt(M_MMAP_THRESHOLD, 1 << 20);
    (void)mallopt(M_TRIM_THRESHOLD, 32 << 20);
  });
}

unsigned cpu_count() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

std::optional<std::uint64_t> disk_free_bytes(const fs::path& p) {
  struct statvfs st {};
  if (::statvfs(p.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

void os_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no randomness: nothing safe to do
    }
    done += static_cast<std::size_t>(n);
  }
}

namespace {
std::mutex aumid_mutex;
std::string aumid;
}  // namespace

void set_app_user_model_id(std::string_view id) {
  std::lock_guard lock(aumid_mutex);
  aumid = id;
}

std::string app_user_model_id() {
  std::lock_guard lock(aumid_mutex);
  return aumid;
}

}  // namespace qm::platform
