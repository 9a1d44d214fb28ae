#include "core/server_address.hpp"

#include <algorithm>

namespace qm {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool hex_digit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A port from 1 to 65535 (leading zeros allowed, at most 5 digits), or nullopt.
std::optional<std::uint16_t> port_number(std::string_view port) {
  if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), digit)) return std::nullopt;
  unsigned value = 0;
  for (const char c : port) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool dotted_ipv4(std::string_view s) {
  int parts = 0;
  for (std::size_t start = 0;; ++parts) {
    const std::size_t dot = s.find('.', start);
    const std::string_view p = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (p.empty() || p.size() > 3 || !std::all_of(p.begin(), p.end(), digit)) return false;
    unsigned value = 0;
    for (const char c : p) value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return false;
    if (dot == std::string_view::npos) return parts == 3;
    start = dot + 1;
  }
}

// Counts the groups of one side of an IPv6 address ("1:2:3"); the last group of the address may
// be a dotted IPv4 address (two groups). False for an empty or malformed group.
bool ipv6_groups(std::string_view side, bool ends_address, int& groups) {
  if (side.empty()) return true;
  for (std::size_t start = 0;;) {
    const std::size_t colon = side.find(':', start);
    const bool last = colon == std::string_view::npos;
    const std::string_view g = side.substr(start, last ? side.npos : colon - start);
    if (last && ends_address && g.find('.') != std::string_view::npos) {
      if (!dotted_ipv4(g)) return false;
      groups += 2;
    } else {
      if (g.empty() || g.size() > 4 || !std::all_of(g.begin(), g.end(), hex_digit)) return false;
      ++groups;
    }
    if (last) return true;
    start = colon + 1;
  }
}

// An IPv6 address as written: eight groups of 1 to 4 hexadecimal digits separated by ":", or
// fewer with one "::" standing for the missing zero groups (never "::" alone, which names no
// host); the last two groups may be written as an IPv4 address.
bool ipv6_address(std::string_view s) {
  const std::size_t gap = s.find("::");
  int groups = 0;
  if (gap == std::string_view::npos) return ipv6_groups(s, true, groups) && groups == 8;
  if (s.find("::", gap + 1) != std::string_view::npos) return false;
  return ipv6_groups(s.substr(0, gap), false, groups) && ipv6_groups(s.substr(gap + 2), true, groups) && groups >= 1 &&
         groups <= 7;
}

}  // namespace

bool ipv6_written(std::string_view text) {
  return text.starts_with('[') || std::count(text.begin(), text.end(), ':') >= 2;
}

std::optional<ServerAddressParts> server_address_parts(std::string_view text) {
  if (text.empty() || text.size() > 100 || text.front() == '-') return std::nullopt;
  // An IPv6 address: in brackets, where a port may follow, or bare (two colons or more), without one.
  if (text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || !ipv6_address(text.substr(1, close - 1))) return std::nullopt;
    ServerAddressParts out{lower(text.substr(1, close - 1)), std::nullopt, true};
    const std::string_view rest = text.substr(close + 1);
    if (rest.empty()) return out;
    if (rest.front() != ':') return std::nullopt;
    out.port = port_number(rest.substr(1));
    if (!out.port) return std::nullopt;
    return out;
  }
  if (ipv6_written(text)) {
    if (!ipv6_address(text)) return std::nullopt;
    return ServerAddressParts{lower(text), std::nullopt, true};
  }
  const auto letter_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(c); };
  const auto host_char = [&](char c) { return letter_or_digit(c) || c == '.' || c == '_' || c == '-'; };
  std::string_view host = text;
  ServerAddressParts out;
  if (const auto colon = text.find(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    out.port = port_number(text.substr(colon + 1));
    if (!out.port) return std::nullopt;
  }
  if (!std::all_of(host.begin(), host.end(), host_char)) return std::nullopt;
  if (host.ends_with('.')) host.remove_suffix(1);
  // Every name between dots holds a letter or digit: an empty one never resolves.
  for (std::size_t start = 0;;) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
    if (!std::any_of(label.begin(), label.end(), letter_or_digit)) return std::nullopt;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  out.host = lower(host);
  return out;
}

std::optional<std::string> normal_server_address(std::string_view text) {
  const auto parts = server_address_parts(text);
  if (!parts) return std::nullopt;
  if (!parts->port) return parts->host;
  const std::string port = ":" + std::to_string(*parts->port);
  return parts->ipv6 ? "[" + parts->host + "]" + port : parts->host + port;
}

bool valid_server_address(std::string_view text) { return normal_server_address(text).has_value(); }

}  // namespace qm
