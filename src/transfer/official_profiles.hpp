#pragma once
// The official launcher's profiles, and Lunar Client, which plays in the same game folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace qm {

namespace fs = std::filesystem;

// Every maximal run of ASCII digits as a number (0 when it does not fit 32 bits).
[[nodiscard]] std::vector<std::uint32_t> version_numbers(std::string_view text);

// Memory in whole GB from the first "-Xmx" option of a Java argument text; 0 without a unit of
// "g" or "m".
[[nodiscard]] std::uint64_t ram_from_xmx(std::string_view java_args);

// The most recently used profiles of `official` (%APPDATA%\.minecraft), at most 40 looked at,
// one entry per version, loader and game folder. None without a sign-in file.
[[nodiscard]] Json read_official_profiles(const fs::path& official);

// The one Lunar Client entry when `official` is a folder and `profile`\.lunarclient exists.
[[nodiscard]] std::optional<Json> read_lunar_client(const fs::path& official, const fs::path& profile);

}  // namespace qm
