/*
 * Checks outside text byte by byte without looking at the disk: a bad name throws, a bad relative
 * path gives nullopt.
 */
#include "core/path_checks.hpp"

#include <string>
#include <vector>

#include "core/error.hpp"

namespace qm {
namespace {

// Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and count as
// controls.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

void check_path_component(std::string_view text, std::string_view what) {
  bool ok = !text.empty() && text != "." && text != "..";
  for (const char c : text) ok = ok && c != '/' && c != '\\' && c != ':' && !is_control(c);
  if (!ok) throw Error("Invalid " + std::string(what) + ": " + std::string(text));
}

std::optional<fs::path> path_inside(const fs::path& base, std::string_view rel) {
  if (rel.empty() || rel.front() == '/' || rel.front() == '\\') return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= rel.size()) {
    std::size_t end = rel.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = rel.size();
    const std::string_view part = rel.substr(start, end - start);
    for (const char c : part) {
      if (c == ':' || is_control(c)) return std::nullopt;
    }
    if (part == "..") {
      // "a/../b" gives "b", but "a/../../b" has nothing left to drop at its second ".." and is
      // refused.
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  // "a/.." comes down to the base itself, which is refused too.
  if (parts.empty()) return std::nullopt;
  fs::path out = base;
  // From char8_t text the path reads the bytes as UTF-8, not in the Windows code page.
  for (const auto part : parts) out /= fs::path(std::u8string(part.begin(), part.end()));
  return out;
}

}  // namespace qm
