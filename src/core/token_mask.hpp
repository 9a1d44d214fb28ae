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
// - the value after a key named access token, refresh token, session token or id token (any case,
//   with "_", "-" or nothing between the words, also "--accessToken value"), or a quoted key "token";
//   in JSON also when escaped inside a text ({\"accessToken\":\"v\"}), HTML-escaped
//   (accessToken&quot;:&quot;v) or URL-encoded (access_token%3Dv), or on the line after the key; a
//   quoted value up to its closing quote, blanks included; in XML as <accessToken>v</accessToken>;
//   and after "Bearer ";
// - the values of a cookie header ("Cookie: session=v");
// - the sign-in service's own refresh tokens ("M.C107_BAY.0.U.-Cg1...", with "!", "*" and "$");
// - the token of the old line "(Session ID is token:<token>:<uuid>)";
// - runs of at least 100 base64 characters mixing upper case, lower case and digits.
// Everything else stays byte for byte.
[[nodiscard]] std::string mask_token_shapes(std::string_view text);

}  // namespace qm
