#pragma once
// Hides access-token-shaped text in arbitrary text (game logs, crash reports) before it leaves the
// machine. The launch log's own header masks the one token it knows; this works on shapes, for
// text whose secrets are not known in advance (the launch hides its one known token with
// mask_known_token).
#include <string>
#include <string_view>

namespace qm {

// The text with every secret-shaped part replaced by "***":
// - JSON Web Tokens: "eyJ" followed by base64url text with at least two dots (game tokens);
// - the value after a key named access token, refresh token or session token (any case, with
//   "_", "-" or nothing between the words, also "--accessToken value"), in JSON also when
//   escaped inside a text ({\"accessToken\":\"v\"}) or on the line after the key, in XML as
//   <accessToken>v</accessToken>, and after "Bearer ";
// - the token of the old line "(Session ID is token:<token>:<uuid>)";
// - runs of at least 100 base64 characters mixing upper case, lower case and digits.
// Everything else stays byte for byte.
[[nodiscard]] std::string mask_token_shapes(std::string_view text);

}  // namespace qm
