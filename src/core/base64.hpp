#pragma once
// Standard Base64 with padding (RFC 4648): skins, capes, profile properties and item pictures.
#include <string>
#include <string_view>

namespace qm {

[[nodiscard]] std::string base64_encode(std::string_view bytes);

// Decodes padded standard Base64 strictly: the length must be a multiple of 4, "=" may only end
// the text. Throws qm::Error with the decoder's description of the first fault.
[[nodiscard]] std::string base64_decode(std::string_view text);

}  // namespace qm
