#pragma once
// Plain TCP connections with deadlines, and the system's name resolver: what the server status
// ping needs of the network below HTTP.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace qm::platform {

// An IP address and a port.
struct TcpAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};  // the first 4 for IPv4
  std::uint32_t scope_id = 0;            // IPv6 only
  std::uint16_t port = 0;
};

// The address when `host` is an IPv4 literal (four dotted decimal numbers) or an IPv6 literal
// (without brackets); nullopt for anything else.
[[nodiscard]] std::optional<TcpAddress> ip_literal(std::string_view host, std::uint16_t port);

// The first address the system's resolver gives for `host`; nullopt when it fails or gives none.
// Blocks for as long as the resolver takes.
[[nodiscard]] std::optional<TcpAddress> resolve_first(const std::string& host, std::uint16_t port);

// "127.0.0.1:25565", "[::1]:25565".
[[nodiscard]] std::string to_string(const TcpAddress& address);

using Deadline = std::chrono::steady_clock::time_point;

// One connected TCP stream; closed when the object ends.
class TcpStream {
 public:
  virtual ~TcpStream() = default;
  // Switches off Nagle's algorithm; a failure is ignored.
  virtual void set_no_delay() = 0;
  // Writes all of `data` before `deadline`. std::errc::timed_out when the deadline passes first,
  // else the system's failure.
  [[nodiscard]] virtual std::error_code write_all(std::string_view data, Deadline deadline) = 0;
  // Reads what has arrived, up to out.size() bytes, waiting until `deadline` for something: the
  // count, 0 at the end of the stream. std::errc::timed_out when the deadline passes first.
  [[nodiscard]] virtual std::size_t read_some(std::span<std::uint8_t> out, Deadline deadline, std::error_code& ec) = 0;
};

// Connects within `timeout`; nullptr with `ec` set when that fails (std::errc::timed_out when
// the time ran out).
[[nodiscard]] std::unique_ptr<TcpStream> tcp_connect(const TcpAddress& address, std::chrono::milliseconds timeout,
                                                     std::error_code& ec);

}  // namespace qm::platform
