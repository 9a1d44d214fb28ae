#pragma once
// The one masker of text that leaves the launcher for support or is written to a log: the bug
// report, the diagnostics, the error report, an uploaded log, ui.log, and the launcher log (the
// launch command and the game's own output). It hides what it knows to be secret (every secret
// the launcher holds, see held_secrets.hpp, in whatever form it stands) and what is shaped like a
// secret, for text whose secrets are not known in advance. It reads each byte of the text a
// bounded number of times, whatever the text holds.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

// The text with each secret replaced by "***":
// - every secret the launcher holds, raw or encoded (held_secret_ranges);
// - JSON Web Tokens: "eyJ" followed by base64url text with at least two dots (game tokens);
// - the value of a key whose name ends in "token", "secret", "password", "cookie" or
//   "authorization" (any case): as a JSON member ("clientToken": "v"), also with its quotes
//   escaped (\"), doubly escaped (\\\"), written as \u0022, as HTML references (&quot;) or
//   URL-encoded (%22); as a form field (token=v, also with "=" URL-encoded once or twice, as
//   &#61; or &amp;#61;, or written "=>"); as a named field (<input name="password" value="v">,
//   a multipart part name="refresh_token" whose value follows an empty line); as a header ("X-Api-Secret: v", the whole
//   rest of the line) at the start of a line, or after a log line's prefix when it is an authorization or written as a
//   header's name
//   ("[12:00] [main/DEBUG]: sending Proxy-Authorization: Basic v", "req: X-Auth-Token: v") or
//   as a YAML list item ("- password: v");
//   as an XML element (<accessToken>v</accessToken>); the value may stand on the line after its
//   key (also the separator after a quoted key), or first in a list ("k": ["v"]); a quoted value
//   runs to its closing quote, blanks included, also when the value is wrapped inside its quotes
//   onto one of the next four lines ({"accessToken":"abc then   def"}). Of an authorization value
//   the scheme word stays ("Authorization: Basic ***");
// - for the sign-in keys (access, refresh, session or id token, with "_", "-" or nothing between
//   the words) also after a blank ("--accessToken v") and after ":" anywhere in a line;
// - the value after "Bearer ", unless it is a word of small letters ("Bearer of bad news");
// - the values of a cookie header ("Cookie: session=v; theme=w", also "Set-Cookie:");
// - the sign-in service's own refresh tokens ("M.C107_BAY.0.U.-Cg1...", "M.R3_BAY.-CR...", with
//   "!", "*" and "$");
// - the token of the old line "(Session ID is token:<token>:<uuid>)";
// - the password of a URL's user part ("http://user:v@host/");
// - runs of at least 100 base64 characters mixing upper case, lower case and digits, unless they
//   are a path or a name of words ("/home/Steve/games/blockTextures2").
// Everything else stays byte for byte. The secrets themselves are never written anywhere.
[[nodiscard]] std::string mask_secrets(std::string_view text);

// Where mask_secrets puts its masks in `text`: [begin, end) byte ranges, in order, apart.
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> secret_spans(std::string_view text);

}  // namespace qm
