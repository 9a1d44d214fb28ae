#pragma once
// The guarded download of one skin or cape picture.
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

inline constexpr std::uint64_t kMaxPictureBytes = 2097152;

// "https://" and the host of the game's texture server followed by "/": where account and
// profile pictures may come from.
[[nodiscard]] std::string texture_server_prefix();

// Turns "http://" into "https://", refuses an address outside `allowed_prefix` ("Unexpected
// texture address", nothing requested), fetches it (8 s) and checks for a PNG. A picture over
// 2 MiB is a failure, never a cut-off picture. Throws qm::Error with the failure text.
[[nodiscard]] std::string fetch_texture(std::string_view address, std::string_view allowed_prefix);

}  // namespace qm
