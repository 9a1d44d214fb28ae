#include "core/name_length.hpp"

#include <cstddef>

#include "core/utf8_text.hpp"
#include "platform/paths.hpp"

namespace qm {
namespace {

constexpr std::size_t kNameMax = 255;

// What one character at `i` counts for against the limit, and its length in bytes.
std::pair<std::size_t, std::size_t> weight_at(std::string_view s, std::size_t i) {
  const auto [cp, len] = utf8_code_point_at(s, i);
  if (!platform::windows_file_names()) return {len, len};
  return {cp > 0xFFFF ? 2 : 1, len};
}

std::size_t weight(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto [w, len] = weight_at(s, i);
    n += w;
    i += len;
  }
  return n;
}

// The longest front of `s` that weighs at most `room`.
std::string_view front_within(std::string_view s, std::size_t room) {
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto [w, len] = weight_at(s, i);
    if (used + w > room) break;
    used += w;
    i += len;
  }
  return s.substr(0, i);
}

}  // namespace

bool name_too_long(std::string_view name) { return weight(name) > kNameMax; }

std::string name_within_limit(std::string_view base, std::string_view suffix) {
  const std::size_t tail = weight(suffix);
  if (tail <= kNameMax) return std::string(front_within(base, kNameMax - tail)) + std::string(suffix);
  // Only the end of the suffix: skip characters from its front until the rest fits.
  std::size_t over = tail - kNameMax;
  std::size_t i = 0;
  while (i < suffix.size() && over > 0) {
    const auto [w, len] = weight_at(suffix, i);
    over = w >= over ? 0 : over - w;
    i += len;
  }
  return std::string(suffix.substr(i));
}

}  // namespace qm
