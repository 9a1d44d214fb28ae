#pragma once
// Reading a picture the player chose or dropped, for a page to show: any location, but only
// small files of the known picture types.
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

inline constexpr std::uint64_t kMaxPictureBytes = 12'582'912;  // 12 MiB, inclusive

// "data:<media type>;base64,<data>". Fails with "That is not a picture" (extension),
// "File not found", "Pictures must be under 12 MB" (also folders and other non-files) or the
// OS text of the read.
[[nodiscard]] std::string read_image(std::string_view path);

}  // namespace qm
