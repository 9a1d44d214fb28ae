#include "core/windows_names.hpp"

namespace qm {

bool windows_device_name(std::string_view name) {
  // The device check looks at the part before the first full stop, blanks at its end ignored
  // ("con .txt" opens the console too).
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  auto starts_as = [&](std::string_view word) {
    if (stem.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (upper(stem[i]) != word[i]) return false;
    }
    return true;
  };
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (stem.size() == device.size() && starts_as(device)) return true;
  }
  return stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9' && (starts_as("COM") || starts_as("LPT"));
}

bool windows_cannot_store_name(std::string_view name) {
  if (name.empty()) return false;
  if (name.back() == ' ' || name.back() == '.') return true;
  return windows_device_name(name);
}

}  // namespace qm
