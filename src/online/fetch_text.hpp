#pragma once
// A plain GET of a public document for the pages, only below a few allowed address prefixes
// (the game's version and launcher-content services, GitHub's repository API).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Largest body accepted.
inline constexpr std::uint64_t kFetchTextLimit = 20ULL * 1024 * 1024;

// The allowed prefixes, from the service address settings.
[[nodiscard]] std::vector<std::string> fetch_text_prefixes();

// True when `url` may be fetched: printable, and beginning (byte for byte) with a prefix.
[[nodiscard]] bool fetch_text_allowed(std::string_view url);

// The body of `url` as text (invalid UTF-8 replaced). Errors: "Address not allowed",
// "Network error: {}" (transport failure, error status, a redirect, a body over the limit).
[[nodiscard]] std::string fetch_text(std::string_view url);

}  // namespace qm
