/*
 * Plays a scripted reply to each client that connects over TCP, after reading its length-prefixed
 * handshake and status request. The constructor binds and starts one accept thread, which gives
 * every connection a worker running serve(). A worker records what it read, copies the current
 * script and then holds, sends and closes as that says. The mutex guards the script, the release
 * flag, the handshakes and the worker list; the stop flag ends the loops, and the destructor joins
 * all threads.
 */
#include "support/fake_game_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace qm::test {
namespace {

// Reads exactly `n` bytes, giving up after 10 seconds or at the end of the stream.
bool read_exact(int fd, void* out, std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(out);
  while (n > 0) {
    pollfd pf{fd, POLLIN, 0};
    // The 10 seconds start anew for each piece received, so a slow sender may take longer in
    // total.
    if (::poll(&pf, 1, 10'000) <= 0) return false;
    const ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// Seven bits per byte, lowest group first, with 0x80 marking that more follow: AC 02 is 44 + (2 <<
// 7) = 300. A fifth byte that still has the mark is refused.
bool read_varint(int fd, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < 5; ++i) {
    std::uint8_t b = 0;
    if (!read_exact(fd, &b, 1)) return false;
    value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

// Reads one frame's body (after its length).
bool read_frame(int fd, std::string& body) {
  std::uint32_t len = 0;
  // The length comes from the client, so it is capped at 65536 before the buffer is sized by it.
  if (!read_varint(fd, len) || len > 1 << 16) return false;
  body.resize(len);
  return read_exact(fd, body.data(), len);
}

// Unlike read_varint this reports no failure: text that runs out yields the bits gathered so far,
// or 0 when empty.
std::uint32_t take_varint(std::string_view& s) {
  std::uint32_t value = 0;
  for (int i = 0; i < 5 && !s.empty(); ++i) {
    const auto b = static_cast<std::uint8_t>(s.front());
    s.remove_prefix(1);
    value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) break;
  }
  return value;
}

}  // namespace

FakeGameServer::FakeGameServer(Script script, std::uint16_t port) : script_(std::move(script)) {
  // Both stacks on one socket where the system has IPv6, so "localhost" reaches it either way.
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  const int zero = 0;
  if (fd >= 0) {
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    (void)::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    a.sin6_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      // A failed set-up returns without a thread, which is why the destructor tests joinable().
      return;
    }
  }
  if (::listen(fd, 128) != 0) {
    ::close(fd);
    return;
  }
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  // With port 0 the system picks the port, so the real one is read back from the socket.
  port_ = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  // Set before the thread starts, because accept_loop() polls it at once.
  listen_fd_ = fd;
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeGameServer::~FakeGameServer() {
  stop_ = true;
  release();
  // The acceptor goes first, so no worker can be added after the list is taken. The workers are
  // then joined without the mutex, since serve() needs it to finish.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& w : workers) w.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

void FakeGameServer::set_script(Script script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
  // A new script holds again, even if an earlier one was released.
  released_ = false;
}

void FakeGameServer::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  released_cv_.notify_all();
}

std::vector<FakeGameServer::Handshake> FakeGameServer::handshakes() const {
  std::lock_guard lock(mutex_);
  return handshakes_;
}

std::string FakeGameServer::varint(std::uint32_t value) {
  std::string out;
  // The body runs at least once, so 0 still gives one byte; 300 gives AC 02.
  do {
    auto b = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
    if (value != 0) b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (value != 0);
  return out;
}

std::string FakeGameServer::status_reply(std::string_view json) {
  // A zero byte, the text's length, then the text: "{}" becomes 00 02 7B 7D, and the frame's
  // length 04 goes in front.
  std::string body = std::string(1, '\0') + varint(static_cast<std::uint32_t>(json.size()));
  body.append(json);
  return varint(static_cast<std::uint32_t>(body.size())) + body;
}

void FakeGameServer::accept_loop() {
  while (!stop_) {
    pollfd pf{listen_fd_, POLLIN, 0};
    // The short timeout lets the loop notice the stop flag within about 50 ms.
    if (::poll(&pf, 1, 50) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++accepted_;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void FakeGameServer::serve(int fd) {
  ++open_;
  std::string frame;
  Handshake hs;
  // Anything else leaves the handshake at its defaults, but it is still recorded and the script
  // still played.
  if (read_frame(fd, frame) && !frame.empty() && frame[0] == '\0') {
    std::string_view s(frame);
    s.remove_prefix(1);
    hs.protocol = take_varint(s);
    const std::uint32_t host_len = take_varint(s);
    hs.host = std::string(s.substr(0, host_len));
    // substr() shortens an excessive length by itself, remove_prefix() does not, hence the
    // minimum.
    s.remove_prefix(std::min<std::size_t>(host_len, s.size()));
    if (s.size() >= 2) {
      // High byte first: 63 DD is 99 * 256 + 221 = 25565.
      hs.port = static_cast<std::uint16_t>((static_cast<std::uint8_t>(s[0]) << 8) | static_cast<std::uint8_t>(s[1]));
      s.remove_prefix(2);
    }
    hs.next_state = take_varint(s);
    std::string request;
    hs.status_request = read_frame(fd, request) && request == std::string(1, '\0');
  }
  Script script;
  {
    std::lock_guard lock(mutex_);
    handshakes_.push_back(hs);
    script = script_;
  }
  // Waits while the client stays connected (its leaving ends the wait) or until released.
  const auto client_left = [fd] {
    pollfd pf{fd, POLLIN, 0};
    char c = 0;
    // Peeking leaves any bytes in place; a result of 0 or less means the client closed or the
    // connection failed.
    return ::poll(&pf, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_PEEK) <= 0;
  };
  if (script.hold) {
    std::unique_lock lock(mutex_);
    while (!released_ && !stop_) {
      // A client's leaving notifies nobody, so the wait wakes every 20 ms to look, with the mutex
      // free meanwhile.
      released_cv_.wait_for(lock, std::chrono::milliseconds(20));
      lock.unlock();
      const bool gone = client_left();
      lock.lock();
      if (gone) break;
    }
  }
  if (script.byte_gap.count() > 0) {
    for (const char c : script.reply) {
      // MSG_NOSIGNAL turns a write to a departed client into an error instead of a SIGPIPE that
      // would end the process.
      if (stop_ || ::send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(script.byte_gap);
    }
  } else if (!script.reply.empty()) {
    std::size_t sent = 0;
    while (sent < script.reply.size()) {
      const ssize_t n = ::send(fd, script.reply.data() + sent, script.reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }
  if (!script.close_after) {
    // Leaves the closing to the client, but for no more than about 5 seconds (500 * 10 ms).
    for (int i = 0; i < 500 && !stop_ && !client_left(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(fd);
  --open_;
}

}  // namespace qm::test
