#pragma once
// The game's server-list status exchange: handshake and status request over plain TCP, after an
// optional SRV lookup, replying the server's status JSON text unparsed and the time it took.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

struct PingReply {
  std::string json;              // the status text as sent (invalid UTF-8 replaced)
  std::uint64_t latency_ms = 0;  // status request written to status text read in full
};

// The limits of one ping. The exchange deadline bounds everything after the connection (writes
// and reads together), so a server that trickles bytes cannot hold a call past it.
struct PingLimits {
  std::chrono::seconds srv_lookup{4};
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds exchange{5000};
};

// The protocol version the handshake announces.
inline constexpr std::uint32_t kPingProtocol = 767;
// The game's default port, used when the address names none and no SRV record does.
inline constexpr std::uint16_t kDefaultGamePort = 25565;
// Longest status text accepted, in bytes.
inline constexpr std::uint32_t kMaxStatusBytes = 2'000'000;

// A typed address: the host and, when it named a valid one, the port.
struct ServerAddress {
  std::string host;
  std::optional<std::uint16_t> port;
  bool ipv6 = false;  // an IPv6 address: connected to directly, never looked up
};

// Trims the text, splits off a port after the last ":" (digits only; a number over 65535 counts
// as no port) and checks the host (ASCII letters, digits, "." and "-"). An IPv6 address is read
// as the stored addresses are: bare ("::1", no port) or in brackets with an optional port from 1
// to 65535 ("[::1]:25570"); the host is the address without brackets. Error: "Invalid address".
[[nodiscard]] ServerAddress parse_server_address(std::string_view addr);

// The VarInt encoding of `value` (1 to 5 bytes), appended to `out`.
void write_varint(std::string& out, std::uint32_t value);
// VarInt(payload length + 1), the packet id 0x00, the payload.
[[nodiscard]] std::string frame_ping_packet(std::string_view payload);
// The handshake's payload: protocol version, host, port, next state 1 (status).
[[nodiscard]] std::string handshake_payload(std::string_view host, std::uint16_t port);

// Pings the server at `addr`. Errors: "Invalid address", "Could not find this address",
// "Could not connect - server may be offline", "Server closed the connection ({})",
// "Bad response from server", "Unexpected response from server", "Response too large", and the
// system's text for a failed write or a status text that ends early.
[[nodiscard]] PingReply ping_server(std::string_view addr, const PingLimits& limits = {});

}  // namespace qm
