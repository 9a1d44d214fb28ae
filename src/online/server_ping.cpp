#include "online/server_ping.hpp"

#include <array>
#include <span>
#include <system_error>
#include <vector>

#include "core/error.hpp"
#include "core/server_address.hpp"
#include "core/utf8_text.hpp"
#include "online/srv_lookup.hpp"
#include "platform/platform.hpp"
#include "platform/tcp.hpp"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

// The text for a stream that ends before the reply is whole (the system gives none).
constexpr std::string_view kEndedEarly = "the connection ended early";

bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

std::string error_text(const std::error_code& ec) { return platform::os_error_text(ec); }

// Reads from the stream until the deadline, for the VarInts and the status text.
class Reader {
 public:
  Reader(platform::TcpStream& stream, platform::Deadline deadline) : stream_(stream), deadline_(deadline) {}

  // One byte; a failure or the end of the stream is "Server closed the connection ({})".
  std::uint8_t byte() {
    std::array<std::uint8_t, 1> b{};
    std::error_code ec;
    const std::size_t n = stream_.read_some(b, deadline_, ec);
    if (ec) throw Error("Server closed the connection (" + error_text(ec) + ")");
    if (n == 0) throw Error("Server closed the connection (" + std::string(kEndedEarly) + ")");
    return b[0];
  }

  // At most five bytes, seven bits each, least significant first; bits past 32 are dropped.
  std::uint32_t varint() {
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
      const std::uint8_t b = byte();
      value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) return value;
    }
    throw Error("Bad response from server");
  }

  // Exactly out.size() bytes; a failure or an early end gives the system's text alone.
  void exact(std::span<std::uint8_t> out) {
    while (!out.empty()) {
      std::error_code ec;
      const std::size_t n = stream_.read_some(out, deadline_, ec);
      if (ec) throw Error(error_text(ec));
      if (n == 0) throw Error(std::string(kEndedEarly));
      out = out.subspan(n);
    }
  }

 private:
  platform::TcpStream& stream_;
  platform::Deadline deadline_;
};

}  // namespace

ServerAddress parse_server_address(std::string_view addr) {
  const std::string trimmed = trim_unicode_space(addr);
  // An IPv6 address (bare on the default port, or in brackets where a port may follow) is read
  // by the address rule the pages store and join with; it is connected to directly.
  if (ipv6_written(trimmed)) {
    const auto parts = server_address_parts(trimmed);
    if (!parts || !parts->ipv6) throw Error("Invalid address");
    return ServerAddress{parts->host, parts->port, true};
  }
  ServerAddress out{trimmed, std::nullopt};
  if (const auto colon = trimmed.rfind(':'); colon != std::string::npos) {
    const std::string_view digits = std::string_view(trimmed).substr(colon + 1);
    bool all_digits = !digits.empty();
    for (const char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
    if (all_digits) {
      out.host = trimmed.substr(0, colon);
      std::uint32_t value = 0;
      bool fits = true;
      for (const char c : digits) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 0xFFFF) {
          fits = false;  // an address with a port past 65535 counts as having none
          break;
        }
      }
      if (fits) out.port = static_cast<std::uint16_t>(value);
    }
  }
  if (out.host.empty()) throw Error("Invalid address");
  for (const char c : out.host) {
    if (!host_char(c)) throw Error("Invalid address");
  }
  return out;
}

void write_varint(std::string& out, std::uint32_t value) {
  do {
    auto b = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
    if (value != 0) b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (value != 0);
}

std::string frame_ping_packet(std::string_view payload) {
  std::string out;
  write_varint(out, static_cast<std::uint32_t>(payload.size() + 1));
  out.push_back('\0');
  out.append(payload);
  return out;
}

std::string handshake_payload(std::string_view host, std::uint16_t port) {
  std::string out;
  write_varint(out, kPingProtocol);
  write_varint(out, static_cast<std::uint32_t>(host.size()));
  out.append(host);
  out.push_back(static_cast<char>(port >> 8));
  out.push_back(static_cast<char>(port & 0xFF));
  write_varint(out, 1);
  return out;
}

PingReply ping_server(std::string_view addr, const PingLimits& limits) {
  const ServerAddress typed = parse_server_address(addr);

  std::string target_host = typed.host;
  std::uint16_t port = kDefaultGamePort;
  if (typed.port) {
    port = *typed.port;
  } else if (typed.ipv6) {
    // An IPv6 address names no SRV record: the default port.
  } else if (auto srv = srv_lookup(typed.host, limits.srv_lookup)) {
    target_host = std::move(srv->host);
    port = srv->port;
  }

  auto address = platform::ip_literal(target_host, port);
  if (!address) address = platform::resolve_first(target_host, port);
  if (!address) throw Error("Could not find this address");

  std::error_code ec;
  const auto stream = platform::tcp_connect(*address, limits.connect, ec);
  if (!stream) throw Error("Could not connect - server may be offline");
  stream->set_no_delay();
  const platform::Deadline deadline = Clock::now() + limits.exchange;

  // The handshake carries the host as typed (not an SRV target) and the port connected to.
  if (auto wec = stream->write_all(frame_ping_packet(handshake_payload(typed.host, port)), deadline)) {
    throw Error(error_text(wec));
  }
  if (auto wec = stream->write_all(frame_ping_packet({}), deadline)) throw Error(error_text(wec));
  const auto started = Clock::now();

  Reader reader(*stream, deadline);
  (void)reader.varint();  // the packet length
  if (reader.varint() != 0) throw Error("Unexpected response from server");
  const std::uint32_t length = reader.varint();
  if (length > kMaxStatusBytes) throw Error("Response too large");
  std::vector<std::uint8_t> text(length);
  reader.exact(text);
  const auto took = Clock::now() - started;

  PingReply reply;
  reply.json = utf8_lossy(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  reply.latency_ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
  return reply;
}

}  // namespace qm
