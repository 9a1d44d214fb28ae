#include "core/server_address.hpp"

#include <algorithm>

namespace qm {

std::optional<std::string> normal_server_address(std::string_view text) {
  if (text.empty() || text.size() > 100 || text.front() == '-') return std::nullopt;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto letter_or_digit = [&](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(c); };
  const auto host_char = [&](char c) { return letter_or_digit(c) || c == '.' || c == '_' || c == '-'; };
  std::string_view host = text;
  std::string port_text;
  if (const auto colon = text.find(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), digit)) return std::nullopt;
    unsigned value = 0;
    for (const char c : port) value = value * 10 + static_cast<unsigned>(c - '0');
    if (value < 1 || value > 65535) return std::nullopt;
    port_text = ":" + std::to_string(value);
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
  std::string out(host);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out + port_text;
}

bool valid_server_address(std::string_view text) { return normal_server_address(text).has_value(); }

}  // namespace qm
