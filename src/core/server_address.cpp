#include "core/server_address.hpp"

#include <algorithm>

namespace qm {

bool valid_server_address(std::string_view text) {
  if (text.empty() || text.size() > 100 || text.front() == '-') return false;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto letter_or_digit = [&](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(c); };
  const auto host_char = [&](char c) { return letter_or_digit(c) || c == '.' || c == '_' || c == '-'; };
  std::string_view host = text;
  if (const auto colon = text.find(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), digit)) return false;
    unsigned value = 0;
    for (const char c : port) value = value * 10 + static_cast<unsigned>(c - '0');
    if (value < 1 || value > 65535) return false;
  }
  // An empty name between dots (or before the first) never resolves.
  if (host.starts_with('.') || host.find("..") != std::string_view::npos) return false;
  return std::all_of(host.begin(), host.end(), host_char) && std::any_of(host.begin(), host.end(), letter_or_digit);
}

}  // namespace qm
