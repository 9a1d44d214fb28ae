// TCP streams and the resolver on POSIX sockets. Sockets stay non-blocking; every wait is a
// poll bounded by the caller's deadline.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/tcp.hpp"

namespace qm::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The generic category lets callers compare an errno value with std::errc; code 0 converts to
// false, meaning success.
std::error_code sys_error(int code) { return {code, std::generic_category()}; }

// The address bytes are already in network order and are copied as they are; only the port is
// swapped, so 443 goes out as bytes 01 BB. The scope id picks the interface for link-local IPv6
// addresses. `len` must match the family, as connect() gets it.
sockaddr_storage to_sockaddr(const TcpAddress& a, socklen_t& len) {
  sockaddr_storage ss{};
  if (a.v6) {
    auto* s6 = reinterpret_cast<sockaddr_in6*>(&ss);
    s6->sin6_family = AF_INET6;
    s6->sin6_port = htons(a.port);
    std::memcpy(&s6->sin6_addr, a.bytes.data(), 16);
    s6->sin6_scope_id = a.scope_id;
    len = sizeof(sockaddr_in6);
  } else {
    auto* s4 = reinterpret_cast<sockaddr_in*>(&ss);
    s4->sin_family = AF_INET;
    s4->sin_port = htons(a.port);
    std::memcpy(&s4->sin_addr, a.bytes.data(), 4);
    len = sizeof(sockaddr_in);
  }
  return ss;
}

// Waits for `events` on `fd` until `deadline`: 0 when ready, else the failure.
std::error_code wait_for(int fd, short events, Deadline deadline) {
  for (;;) {
    // Worked out anew on each turn, so signals and the 60-second cap on one poll do not stretch
    // the total wait. A deadline already past fails without polling.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::make_error_code(std::errc::timed_out);
    pollfd p{fd, events, 0};
    // Rounded up, so a wait never ends just before the deadline and spins.
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left + 1, 60'000)));
    // Also reached on POLLERR or POLLHUP: the caller's next socket call then reports the actual
    // error.
    if (r > 0) return {};
    if (r < 0 && errno != EINTR) return sys_error(errno);
  }
}

// Owns the descriptor and closes it on destruction; copying is deleted because a second owner
// would close the same number again. Reads and writes try the socket first and wait only when it
// would block, so the deadline does not cut off an operation that can proceed at once.
class PosixTcpStream final : public TcpStream {
 public:
  explicit PosixTcpStream(int fd) : fd_(fd) {}
  ~PosixTcpStream() override { ::close(fd_); }
  PosixTcpStream(const PosixTcpStream&) = delete;
  PosixTcpStream& operator=(const PosixTcpStream&) = delete;

  void set_no_delay() override {
    const int one = 1;
    (void)::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }

  // send() may take only part of the data, so the sent prefix is dropped and the rest tried again.
  // After an error some bytes may already have gone out, and the caller is not told how many.
  std::error_code write_all(std::string_view data, Deadline deadline) override {
    while (!data.empty()) {
      // No SIGPIPE when the peer has gone: the failure comes back as EPIPE.
      const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return sys_error(errno);
      if (auto ec = wait_for(fd_, POLLOUT, deadline)) return ec;
    }
    return {};
  }

  // Returns after the first successful recv(), which may fill only part of `out`. With a non-empty
  // `out`, 0 and a clear `ec` mean the peer closed its side; 0 with `ec` set means failure or
  // timeout.
  std::size_t read_some(std::span<std::uint8_t> out, Deadline deadline, std::error_code& ec) override {
    ec.clear();
    for (;;) {
      const ssize_t n = ::recv(fd_, out.data(), out.size(), 0);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        ec = sys_error(errno);
        return 0;
      }
      if ((ec = wait_for(fd_, POLLIN, deadline))) return 0;
    }
  }

 private:
  int fd_;
};

}  // namespace

std::optional<TcpAddress> ip_literal(std::string_view host, std::uint16_t port) {
  const std::string text(host);
  TcpAddress a;
  a.port = port;
  if (::inet_pton(AF_INET, text.c_str(), a.bytes.data()) == 1) return a;
  if (::inet_pton(AF_INET6, text.c_str(), a.bytes.data()) == 1) {
    a.v6 = true;
    return a;
  }
  return std::nullopt;
}

// Takes the first IPv4 or IPv6 entry in the order getaddrinfo returns them. The lookup blocks and
// has no deadline of its own.
std::optional<TcpAddress> resolve_first(const std::string& host, std::uint16_t port) {
  if (host.empty()) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the same address would be listed once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return std::nullopt;
  std::optional<TcpAddress> out;
  for (const addrinfo* ai = list; ai != nullptr && !out; ai = ai->ai_next) {
    TcpAddress a;
    a.port = port;
    if (ai->ai_family == AF_INET) {
      std::memcpy(a.bytes.data(), &reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr, 4);
      out = a;
    } else if (ai->ai_family == AF_INET6) {
      const auto* s6 = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
      a.v6 = true;
      std::memcpy(a.bytes.data(), &s6->sin6_addr, 16);
      a.scope_id = s6->sin6_scope_id;
      out = a;
    }
  }
  ::freeaddrinfo(list);
  return out;
}

std::string to_string(const TcpAddress& a) {
  char buf[INET6_ADDRSTRLEN] = {0};
  ::inet_ntop(a.v6 ? AF_INET6 : AF_INET, a.bytes.data(), buf, sizeof buf);
  return a.v6 ? "[" + std::string(buf) + "]:" + std::to_string(a.port)
              : std::string(buf) + ":" + std::to_string(a.port);
}

std::unique_ptr<TcpStream> tcp_connect(const TcpAddress& address, std::chrono::milliseconds timeout,
                                       std::error_code& ec) {
  ec.clear();
  const Deadline deadline = Clock::now() + timeout;
  const int fd = ::socket(address.v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) {
    ec = sys_error(errno);
    return nullptr;
  }
  // Takes ownership before connecting, so the early returns below close the socket.
  auto stream = std::make_unique<PosixTcpStream>(fd);
  socklen_t len = 0;
  const sockaddr_storage ss = to_sockaddr(address, len);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&ss), len) == 0) return stream;
  // After EINTR the connection goes on being made in the background, just as with EINPROGRESS, so
  // both wait below instead of calling connect() again.
  if (errno != EINPROGRESS && errno != EINTR) {
    ec = sys_error(errno);
    return nullptr;
  }
  if ((ec = wait_for(fd, POLLOUT, deadline))) return nullptr;
  // The socket becomes writable when the attempt ends, whether it succeeded or not; SO_ERROR tells
  // which.
  int err = 0;
  socklen_t err_len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &err_len) != 0) err = errno;
  if (err != 0) {
    ec = sys_error(err);
    return nullptr;
  }
  return stream;
}

}  // namespace qm::platform
