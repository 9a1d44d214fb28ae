#pragma once
// Free names in a folder: the base, then "base 2", "base 3" and so on.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

namespace fs = std::filesystem;

// The i-th name of the row base, "base 2", "base 3", ... (i counts from 0).
[[nodiscard]] std::string numbered_name(std::string_view base, std::uint64_t i);

// Whether anything (file, folder, link, even a dangling one) bears that path.
[[nodiscard]] bool names_something(const fs::path& p);

// The first name of the row that names nothing in `folder`.
[[nodiscard]] std::string unique_child_name(const fs::path& folder, std::string_view base);

}  // namespace qm
