// The desktop shell's primitives here: the XDG desktop and applications folders, the clean-up
// command, stopping the installed program's copies, and Discord's pipe as its Unix socket.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/desktop_shell.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm::platform {
namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

// A small text file whole; nullopt when it cannot be read or is larger than `cap`.
std::optional<std::string> read_small_file(const fs::path& file, std::size_t cap) {
  std::FILE* f = open_c_file(file, "rb");
  if (f == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  bool fits = true;
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
    out.append(buf, n);
    if (out.size() > cap) {
      fits = false;
      break;
    }
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (!fits || failed) return std::nullopt;
  return out;
}

class UnixPipe final : public IpcPipe {
 public:
  explicit UnixPipe(int fd) : fd_(fd) {}
  ~UnixPipe() override { ::close(fd_); }
  UnixPipe(const UnixPipe&) = delete;
  UnixPipe& operator=(const UnixPipe&) = delete;

  bool write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (!ready(POLLOUT)) return false;
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool read_exact(char* out, std::size_t size) override {
    while (size > 0) {
      if (!ready(POLLIN)) return false;
      const ssize_t n = ::recv(fd_, out, size, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      out += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  void set_deadline(std::chrono::steady_clock::time_point deadline) override { deadline_ = deadline; }
  bool timed_out() const override { return timed_out_; }

 private:
  // Waits for the socket until the deadline.
  bool ready(short events) {
    using namespace std::chrono;
    timed_out_ = false;
    for (;;) {
      const auto left = ceil<milliseconds>(deadline_ - steady_clock::now());
      if (left <= milliseconds(0)) {
        timed_out_ = true;
        return false;
      }
      pollfd p{fd_, events, 0};
      const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
    }
  }

  int fd_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  bool timed_out_ = false;
};

}  // namespace

std::optional<fs::path> desktop_folder() {
  if (const auto d = env("XDG_DESKTOP_DIR")) return fs::path(*d);
  const auto home = user_profile();
  if (const auto config = roaming_app_data()) {
    if (const auto text = read_small_file(*config / "user-dirs.dirs", 1 << 20)) {
      std::istringstream in(*text);
      for (std::string line; std::getline(in, line);) {
        constexpr std::string_view kKey = "XDG_DESKTOP_DIR=\"";
        if (!line.starts_with(kKey) || !line.ends_with("\"")) continue;
        std::string v = line.substr(kKey.size(), line.size() - kKey.size() - 1);
        if (v.starts_with("$HOME")) {
          if (!home) break;
          v = path_bytes(*home) + v.substr(5);
        }
        if (v.starts_with("/")) return fs::path(v);
      }
    }
  }
  if (!home) return std::nullopt;
  return *home / "Desktop";
}

std::optional<fs::path> start_menu_folder() {
  const auto local = local_app_data();
  if (!local) return std::nullopt;
  return *local / "applications";
}

std::vector<ShortcutRoot> shortcut_roots() {
  std::vector<ShortcutRoot> roots;
  roots.push_back({"Desktop", desktop_folder().value_or(fs::path()), 0});
  roots.push_back({"Start menu", start_menu_folder().value_or(fs::path()), 2});
  return roots;
}

std::string_view link_extension() { return ".desktop"; }

void refresh_icon_cache() {}

std::string cleanup_command_line(bool data, bool local) {
  std::string line = "sleep 2";
  if (data) line += "; rm -rf -- \"$QM_DATA\"";
  if (local) line += "; rm -rf -- \"$QM_LOCAL\"";
  line += "; rm -f -- \"$QM_EXE\"";
  return line;
}

std::string_view installed_program_name() { return "quillmora"; }

void stop_installed_copies(const fs::path& installed) {
  const pid_t self = ::getpid();
  std::vector<pid_t> stopped;
  std::error_code ec;
  // A process's program path is given resolved; the installed path may be reached through a link
  // or written with "//" or "/./". A copy whose file was replaced since it started shows its old
  // path with " (deleted)" after it: still a copy of the installed program.
  const fs::path wanted = fs::weakly_canonical(installed, ec);
  if (ec) ec.clear();
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == self) continue;
    std::error_code ec2;
    std::string exe = fs::read_symlink(it->path() / "exe", ec2).native();
    if (ec2) continue;
    constexpr std::string_view deleted = " (deleted)";
    if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
    if (fs::path(exe) != wanted && fs::path(exe) != installed && !fs::equivalent(it->path() / "exe", installed, ec2)) {
      continue;
    }
    if (::kill(pid, SIGTERM) == 0) stopped.push_back(pid);
  }
  // Give them a moment to end before their program file is replaced.
  for (int i = 0; i < 20 && !stopped.empty(); ++i) {
    std::erase_if(stopped, [](pid_t p) { return ::kill(p, 0) != 0; });
    if (!stopped.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void hand_over_in_place(const fs::path& installed, const fs::path& folder,
                        const std::map<std::string, std::string>& env) {
  // The working folder changes only for the program that takes this process's place: when the
  // system refuses, this process goes on in its own.
  const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return;
  if (::chdir(folder.c_str()) == 0) {
    replace_process(installed, {}, env);
    (void)!::fchdir(here);
  }
  ::close(here);
}

std::unique_ptr<IpcPipe> open_discord_pipe(int n, std::chrono::milliseconds timeout) {
  // The Discord client puts its socket in the first of these folders that is set.
  fs::path folder = "/tmp";
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    if (const auto v = env(var)) {
      folder = *v;
      break;
    }
  }
  const std::string path = path_bytes(folder / ("discord-ipc-" + std::to_string(n)));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) return nullptr;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<UnixPipe>(fd);
}

}  // namespace qm::platform
