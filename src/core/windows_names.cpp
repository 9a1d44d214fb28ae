#include "core/windows_names.hpp"

namespace qm {

bool windows_cannot_store_name(std::string_view name) {
  if (name.empty()) return false;
  if (name.back() == ' ' || name.back() == '.') return true;
  // The device check looks at the part before the first full stop, blanks at its end ignored
  // ("con .txt" opens the console too).
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  auto is = [&](std::string_view word) {
    if (stem.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (upper(stem[i]) != word[i]) return false;
    }
    return true;
  };
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (is(device)) return true;
  }
  if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
    const std::string_view port = stem.substr(0, 3);
    auto same = [&](std::string_view word) {
      for (std::size_t i = 0; i < 3; ++i) {
        if (upper(port[i]) != word[i]) return false;
      }
      return true;
    };
    if (same("COM") || same("LPT")) return true;
  }
  return false;
}

}  // namespace qm
