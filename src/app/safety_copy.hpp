#pragma once
// The pages' safety copy: "state.json" in the data folder's "state" folder, replaced through
// a private temporary name, plus one dated copy "state-<day>.json" per day with changes, the 14 newest kept.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

namespace fs = std::filesystem;

inline constexpr std::size_t kMaxSafetyCopyBytes = 30'000'000;
inline constexpr std::size_t kDatedCopiesKept = 14;

// The "state" folder of the data folder, created when missing.
[[nodiscard]] fs::path state_dir();

// Stores `json` unchanged as "state.json" unless it equals the stored text. `unix_seconds` picks
// the day of the dated copy. "The launcher data is not valid" for text over the limit or not
// JSON; the OS text when the folder or "state.json" cannot be written.
void save_state(std::string_view json, std::int64_t unix_seconds);

// The text of "state.json"; nullopt when it is missing or cannot be read as UTF-8 text.
[[nodiscard]] std::optional<std::string> load_state();

}  // namespace qm
