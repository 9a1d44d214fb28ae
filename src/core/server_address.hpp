#pragma once
// The server address that a start joins: a shortcut's "--join" value (the shortcut itself and
// the start it makes), the launch's `join`, and every address the pages store or join (they keep
// the same rule, row for row).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The address in its one stored form, or nullopt when it cannot name a server. Taken: at most 100
// bytes of ASCII letters, digits, ".", "_" and "-", optionally followed by ":" and a port from 1 to
// 65535; a host whose every dot-separated name holds a letter or digit (one name alone, a LAN
// server, included; a final dot names the full name); never beginning with "-", as the address goes
// onto command lines (the shortcut's, the game's), where it must never read as a switch. The
// stored form is in lower case, without the final dot, the port without leading zeros.
// An IPv6 address is taken too, as the game reads one: bare ("::1", "2001:db8::1"; the game's
// default port), or in brackets, where a port may follow ("[::1]:25570"); brackets without a port
// are stored bare.
[[nodiscard]] std::optional<std::string> normal_server_address(std::string_view text);

// The parts of an address the rule above takes: the host in its stored form (an IPv6 address
// without its brackets), the port when one is given, and whether the host is an IPv6 address.
struct ServerAddressParts {
  std::string host;
  std::optional<std::uint16_t> port;
  bool ipv6 = false;
};

// The address split by the rule above, or nullopt when it refuses it. The one reader of the
// address grammar: every place that needs the host or the port of an address asks it.
[[nodiscard]] std::optional<ServerAddressParts> server_address_parts(std::string_view text);

// Whether the text is written as an IPv6 address (it begins with "[" or holds two colons or more),
// so that only the IPv6 form can read it.
[[nodiscard]] bool ipv6_written(std::string_view text);

// Whether the rule above takes the address. What it takes is safe on a command line as one
// word: no blank, quote or control character, and never a leading "-" (brackets included: a
// Windows link's arguments and a launcher file's quoted words carry them as they are).
[[nodiscard]] bool valid_server_address(std::string_view text);

}  // namespace qm
