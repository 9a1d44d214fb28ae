// TCP streams and the resolver on Winsock. Sockets stay non-blocking; every wait is a WSAPoll
// bounded by the caller's deadline.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/tcp.hpp"

namespace qm::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Winsock calls fail until WSAStartup has run, so each free function below that the rest of the
// program can call starts here; the stream's methods need not, as tcp_connect has run it before a
// stream exists. call_once lets threads race to be first, and the startup is kept until the
// process ends.
void start_winsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    (void)WSAStartup(MAKEWORD(2, 2), &data);
  });
}

std::error_code sock_error(int code) { return {code, std::system_category()}; }

// The port is turned to network byte order here, while the address bytes are copied as they are:
// 16 for IPv6, the first 4 for IPv4. `len` gets the size of the family's own structure, not of the
// larger storage, for connect to use.
sockaddr_storage to_sockaddr(const TcpAddress& a, int& len) {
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

// Returns no error once poll reports anything, an error or hang-up included, so the caller must
// repeat its call or read SO_ERROR to learn what happened. A deadline already reached gives
// timed_out without a poll.
std::error_code wait_for(SOCKET s, short events, Deadline deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::make_error_code(std::errc::timed_out);
    WSAPOLLFD p{s, events, 0};
    // The time left was cut to whole milliseconds, so one is added to avoid waking just short of
    // the deadline. The cap keeps the value within int: with 150 s left the waits are about 60 s,
    // 60 s and 30 s, as a poll that ends with 0 goes round again.
    const int r = WSAPoll(&p, 1, static_cast<int>(std::min<long long>(left + 1, 60'000)));
    if (r > 0) return {};
    if (r < 0) return sock_error(WSAGetLastError());
  }
}

// Owns the socket and closes it once; a copy would close the same one twice.
class WinTcpStream final : public TcpStream {
 public:
  explicit WinTcpStream(SOCKET s) : s_(s) {}
  ~WinTcpStream() override { closesocket(s_); }
  WinTcpStream(const WinTcpStream&) = delete;
  WinTcpStream& operator=(const WinTcpStream&) = delete;

  void set_no_delay() override {
    const BOOL one = TRUE;
    (void)setsockopt(s_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  }

  // The deadline counts only when the send buffer is full, as only then does it wait. After an
  // error, part of the data may already have been sent.
  std::error_code write_all(std::string_view data, Deadline deadline) override {
    while (!data.empty()) {
      // send takes an int length, so a call offers at most 1 MiB; 2.5 MiB needs at least three
      // rounds.
      const int n = send(s_, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)), 0);
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      const int err = WSAGetLastError();
      if (err != WSAEWOULDBLOCK) return sock_error(err);
      if (auto ec = wait_for(s_, POLLOUT, deadline)) return ec;
    }
    return {};
  }

  // Returns as soon as some bytes arrive, not when `out` is full. For a non-empty `out`, 0 with
  // `ec` clear means the peer ended its side; 0 with `ec` set is a failure or a timeout.
  std::size_t read_some(std::span<std::uint8_t> out, Deadline deadline, std::error_code& ec) override {
    ec.clear();
    for (;;) {
      const int n = recv(s_, reinterpret_cast<char*>(out.data()),
                         static_cast<int>(std::min<std::size_t>(out.size(), 1 << 20)), 0);
      if (n >= 0) return static_cast<std::size_t>(n);
      const int err = WSAGetLastError();
      if (err != WSAEWOULDBLOCK) {
        ec = sock_error(err);
        return 0;
      }
      if ((ec = wait_for(s_, POLLIN, deadline))) return 0;
    }
  }

 private:
  SOCKET s_;
};

}  // namespace

std::optional<TcpAddress> ip_literal(std::string_view host, std::uint16_t port) {
  start_winsock();
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string text(host);
  TcpAddress a;
  a.port = port;
  if (inet_pton(AF_INET, text.c_str(), a.bytes.data()) == 1) return a;
  if (inet_pton(AF_INET6, text.c_str(), a.bytes.data()) == 1) {
    a.v6 = true;
    return a;
  }
  return std::nullopt;
}

// Blocks in getaddrinfo with no deadline of its own. The first IPv4 or IPv6 entry wins, in the
// order the system lists them.
std::optional<TcpAddress> resolve_first(const std::string& host, std::uint16_t port) {
  start_winsock();
  if (host.empty()) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return std::nullopt;
  std::optional<TcpAddress> out;
  for (const addrinfo* ai = list; ai != nullptr && !out; ai = ai->ai_next) {
    TcpAddress a;
    // No service name was given to getaddrinfo, so the port comes from the caller.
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
  freeaddrinfo(list);
  return out;
}

std::string to_string(const TcpAddress& a) {
  start_winsock();
  char buf[INET6_ADDRSTRLEN] = {0};
  inet_ntop(a.v6 ? AF_INET6 : AF_INET, a.bytes.data(), buf, sizeof buf);
  return a.v6 ? "[" + std::string(buf) + "]:" + std::to_string(a.port)
              : std::string(buf) + ":" + std::to_string(a.port);
}

std::unique_ptr<TcpStream> tcp_connect(const TcpAddress& address, std::chrono::milliseconds timeout,
                                       std::error_code& ec) {
  start_winsock();
  ec.clear();
  // Fixed once, so repeated polls share one timeout.
  const Deadline deadline = Clock::now() + timeout;
  const SOCKET s = WSASocketW(address.v6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    ec = sock_error(WSAGetLastError());
    return nullptr;
  }
  // The stream takes the socket before the steps that can fail, so every early return below closes
  // it.
  auto stream = std::make_unique<WinTcpStream>(s);
  // Must precede connect, which would otherwise block past the deadline.
  u_long nonblocking = 1;
  ioctlsocket(s, FIONBIO, &nonblocking);
  int len = 0;
  const sockaddr_storage ss = to_sockaddr(address, len);
  if (connect(s, reinterpret_cast<const sockaddr*>(&ss), len) == 0) return stream;
  const int err = WSAGetLastError();
  if (err != WSAEWOULDBLOCK && err != WSAEINPROGRESS) {
    ec = sock_error(err);
    return nullptr;
  }
  if ((ec = wait_for(s, POLLOUT, deadline))) return nullptr;
  // A finished wait does not prove a connection; SO_ERROR holds the outcome, 0 for success. If the
  // query itself fails, its own error is reported instead.
  int so_error = 0;
  int err_len = sizeof so_error;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &err_len) != 0) {
    so_error = WSAGetLastError();
  }
  if (so_error != 0) {
    ec = sock_error(so_error);
    return nullptr;
  }
  return stream;
}

}  // namespace qm::platform
