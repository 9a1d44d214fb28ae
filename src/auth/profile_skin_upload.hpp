#pragma once
// Replacing the account's skin with a PNG picture.
#include <string>
#include <string_view>

namespace qm {

// Checks the variant ("classic" or "slim"), the Base64 text and the picture (100 to 200,000
// bytes, PNG signature) before anything is sent, then posts it as multipart form data.
void upload_skin(std::string_view token, std::string_view png_b64, std::string_view variant);

// The multipart body of an upload: the "variant" field, then the picture as "file" "skin.png".
[[nodiscard]] std::string skin_upload_body(std::string_view boundary, std::string_view variant, std::string_view png);

}  // namespace qm
