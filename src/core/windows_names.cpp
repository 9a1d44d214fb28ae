#include "core/windows_names.hpp"

#include <string>

#include "core/utf8_text.hpp"

namespace qm {

bool windows_device_name(std::string_view name) {
  // The device check looks at the part before the first full stop, blanks at its end ignored
  // ("con .txt" opens the console too).
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string lower = ascii_lower(stem);
  auto starts_as = [&](std::string_view word) { return lower.starts_with(word); };
  for (std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
    if (lower == device) return true;
  }
  if (!starts_as("com") && !starts_as("lpt")) return false;
  if (stem.size() == 4) return stem[3] >= '1' && stem[3] <= '9';
  // Windows also reads superscript one, two and three (U+00B9, U+00B2, U+00B3) as digits here.
  return stem.size() == 5 && stem[3] == '\xC2' && (stem[4] == '\xB9' || stem[4] == '\xB2' || stem[4] == '\xB3');
}

bool windows_cannot_store_name(std::string_view name) {
  if (name.empty()) return false;
  // Characters that Windows refuses in any file name (the separators and ":" are refused everywhere).
  if (name.find_first_of("<>\"|?*") != std::string_view::npos) return true;
  if (name.back() == ' ' || name.back() == '.') return true;
  return windows_device_name(name);
}

}  // namespace qm
