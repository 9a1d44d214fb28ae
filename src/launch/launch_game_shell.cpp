#include "launch/launch_game_shell.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace qm {
namespace {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length in bytes of the UTF-8 sequence led by `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

char32_t decode(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  switch (s.size()) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

// The first code point's bytes, or "" when the text is empty or starts inside a sequence.
std::string_view first_char(std::string_view s) {
  if (s.empty()) return {};
  const std::size_t n = sequence_length(static_cast<unsigned char>(s[0]));
  return n <= s.size() ? s.substr(0, n) : std::string_view{};
}

// The last code point's bytes.
std::string_view last_char(std::string_view s) {
  std::size_t start = s.size();
  while (start > 0 && s.size() - start < 4) {
    --start;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) break;
  }
  const std::string_view tail = s.substr(start);
  return first_char(tail).size() == tail.size() ? tail : std::string_view{};
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  for (auto c = first_char(text); !c.empty() && is_unicode_space(decode(c)); c = first_char(text)) {
    text.remove_prefix(c.size());
  }
  for (auto c = last_char(text); !c.empty() && is_unicode_space(decode(c)); c = last_char(text)) {
    text.remove_suffix(c.size());
  }
  return text;
}

std::optional<int> run_shell_command(std::string_view command_line, const std::filesystem::path& dir) {
  const std::vector<std::string> argv = platform::shell_command(command_line);
  platform::SpawnOptions o;
  o.program = argv.front();
  o.args.assign(argv.begin() + 1, argv.end());
  o.cwd = dir;
  o.null_stdin = true;
  const platform::Process p = platform::spawn(o);
  return platform::wait_process(p.pid);
}

}  // namespace qm
