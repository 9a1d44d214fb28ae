#pragma once
// Whole-folder copies (world copies, backups, restores, the backup mirror) that never look whole
// before they are: the copy is made under a hidden temporary name beside its target and renamed
// into place, never replacing anything, once complete. A failed copy is removed again.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

namespace fs = std::filesystem;

// Temporary copies end with this; listings and the mirror pass them over.
inline constexpr std::string_view kPartialSuffix = ".quillmora-part";

[[nodiscard]] bool is_partial_name(std::string_view name);

// The names to try in order for i = 0, 1, 2, ...; an empty name means "no more names".
using NameCandidates = std::function<std::string(std::uint64_t)>;

// Copies the folder `from` into `folder` (created when missing) under the first candidate name
// that is free when the copy is whole, and returns it. Returns "" (and keeps nothing) when the
// candidates run out. Throws qm::Error with the operating system's text; nothing stays behind.
// Links left out of the copy (the system lets no program make one) are named in `left_out`.
[[nodiscard]] std::string copy_dir_as_new(const fs::path& from, const fs::path& folder, const NameCandidates& candidate,
                                          std::vector<std::string>* left_out = nullptr);

}  // namespace qm
