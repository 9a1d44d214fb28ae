/*
 * Turns random bytes into a printable key and compares two such keys.
 */
#include "core/invoke_key.hpp"

#include <array>
#include <stdexcept>

#include "platform/platform.hpp"

namespace qm {
namespace {
// A character's index is its digit value, so the order must stay fixed.
constexpr std::string_view kZ85 =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) throw std::logic_error("z85: length is not a multiple of 4");
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    std::array<char, 5> group{};
    // Remainders come lowest digit first, so the group fills from the back: 86 gives "00011". Five
    // digits hold any 32-bit value, as 85^5 exceeds 2^32.
    for (int d = 4; d >= 0; --d) {
      group[static_cast<std::size_t>(d)] = kZ85[value % 85];
      value /= 85;
    }
    out.append(group.data(), group.size());
  }
  return out;
}

std::string make_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  platform::os_random(bytes);
  return z85_encode(bytes);
}

bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // No early exit: OR keeps a mismatch at any position in diff.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace qm
