/*
 * Turns a game version into a NeoForge version prefix, narrows a JSON list to the texts with that
 * prefix and picks the highest of a list. The functions share no state: the prefix fits the
 * filter's first argument, and the filter's result fits the pick. Versions are compared by the
 * numbers in them, not as text.
 */
#include "launch/neoforge_versions.hpp"

#include <cstdint>
#include <limits>

namespace qm {
namespace {

// Empty parts are kept, so an empty text gives one empty part. The views point into the text
// behind `s`, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = s.find('.', start);
    // At the last part `dot` is npos; the count is then far too large and substr cuts it to the
    // rest of the text.
    parts.push_back(s.substr(start, dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool is_prerelease(std::string_view v) {
  return v.find("beta") != std::string_view::npos || v.find("alpha") != std::string_view::npos ||
         v.find("rc") != std::string_view::npos;
}

// The runs of ASCII digits as numbers; a run too long for 64 bits is left out.
std::vector<std::uint64_t> version_key(std::string_view v) {
  std::vector<std::uint64_t> key;
  std::size_t i = 0;
  while (i < v.size()) {
    if (v[i] < '0' || v[i] > '9') {
      ++i;
      continue;
    }
    std::uint64_t n = 0;
    bool overflow = false;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
      const auto d = static_cast<std::uint64_t>(v[i] - '0');
      // Tests before multiplying, since unsigned arithmetic would wrap silently. The loop still
      // eats the remaining digits, so the tail of an overlong run is not read as a number of its
      // own.
      if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
      if (!overflow) n = n * 10 + d;
    }
    if (!overflow) key.push_back(n);
  }
  return key;
}

}  // namespace

std::optional<std::string> neoforge_prefix(std::string_view mc) {
  const auto parts = split_dots(mc);
  if (parts.size() == 2 && parts[0] == "1") return std::string(parts[1]) + ".0.";
  // The closing dot keeps "21.1." from also matching "21.10.5".
  if (parts.size() == 3 && parts[0] == "1") return std::string(parts[1]) + "." + std::string(parts[2]) + ".";
  return std::nullopt;
}

std::vector<std::string> filter_neoforge_versions(std::string_view prefix, const Json& versions) {
  std::vector<std::string> out;
  if (!versions.is_array()) return out;
  for (const auto& v : versions) {
    if (v.is_string() && v.get_ref<const std::string&>().starts_with(prefix)) out.push_back(v.get<std::string>());
  }
  return out;
}

std::optional<std::string> pick_neoforge_version(const std::vector<std::string>& versions) {
  // Points into `versions`, which stays unchanged until the winner is copied out.
  std::vector<const std::string*> candidates;
  for (const auto& v : versions) {
    if (!is_prerelease(v)) candidates.push_back(&v);
  }
  if (candidates.empty()) {
    for (const auto& v : versions) candidates.push_back(&v);
  }
  const std::string* best = nullptr;
  std::vector<std::uint64_t> best_key;
  for (const auto* v : candidates) {
    // "21.1.9" gives {21, 1, 9} and "21.1.72" gives {21, 1, 72}, so the second wins, though as
    // text it would sort lower.
    auto key = version_key(*v);
    // Lexicographic order: at the first difference the larger number wins, a longer key beats its prefix.
    // ">=" lets the later of equal keys win.
    if (best == nullptr || key >= best_key) {
      best = v;
      best_key = std::move(key);
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

}  // namespace qm
