#pragma once
// The one masker of text that leaves the launcher for support: the bug report, the diagnostics,
// the error report, an uploaded log and ui.log. It hides what it knows to be secret (every secret
// the launcher holds, see held_secrets.hpp, in whatever form it stands) and what is shaped like a
// secret, for text whose secrets are not known in advance. (The launch hides its one known token
// in its own command text with mask_known_token.)
#include <string>
#include <string_view>

namespace qm {

// The text with each secret replaced by "***":
// - every secret the launcher holds, raw or encoded (held_secret_ranges);
// - JSON Web Tokens: "eyJ" followed by base64url text with at least two dots (game tokens);
// - the value of a key whose name ends in "token", "secret", "password", "cookie" or
//   "authorization" (any case): as a JSON member ("clientToken": "v"), also with its quotes
//   escaped (\"), doubly escaped (\\\"), written as \u0022, as HTML references (&quot;) or
//   URL-encoded (%22); as a form field (token=v, also with "=" URL-encoded once or twice or as
//   &#61;); as a header at the start of a line ("X-Api-Secret: v", the whole rest of the line);
//   as an XML element (<accessToken>v</accessToken>); the value may stand on the line after its
//   key; a quoted value runs to its closing quote, blanks included. Of an authorization value
//   the scheme word stays ("Authorization: Basic ***");
// - for the sign-in keys (access, refresh, session or id token, with "_", "-" or nothing between
//   the words) also after a blank ("--accessToken v") and after ":" anywhere in a line;
// - the value after "Bearer ";
// - the values of a cookie header ("Cookie: session=v; theme=w", also "Set-Cookie:");
// - the sign-in service's own refresh tokens ("M.C107_BAY.0.U.-Cg1...", "M.R3_BAY.-CR...", with
//   "!", "*" and "$");
// - the token of the old line "(Session ID is token:<token>:<uuid>)";
// - runs of at least 100 base64 characters mixing upper case, lower case and digits.
// Everything else stays byte for byte. The secrets themselves are never written anywhere.
[[nodiscard]] std::string mask_secrets(std::string_view text);

}  // namespace qm
