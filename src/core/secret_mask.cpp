#include "core/secret_mask.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <initializer_list>
#include <vector>

#include "core/held_secrets.hpp"
#include "core/mask_steps.hpp"

namespace qm {
namespace {

constexpr std::string_view kMask = "***";
constexpr std::size_t kLongRun = 100;
constexpr std::size_t kShortestJwt = 24;

struct Span {
  std::size_t begin;
  std::size_t end;
};

// The classes of each byte, looked up once per byte by the scans below.
enum : unsigned char {
  kUpper = 1,
  kLower = 2,
  kDigit = 4,
  kB64Extra = 8,   // "-" and "_" (base64url), "+" and "/" (base64)
  kB64Url = 16,    // a letter, a digit, "-" or "_"
  kEndsValue = 32  // see ends_value
};

constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kUpper | kB64Url;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kLower | kB64Url;
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit | kB64Url;
  for (const char c : {'-', '_'}) t[static_cast<unsigned char>(c)] = kB64Extra | kB64Url;
  for (const char c : {'+', '/'}) t[static_cast<unsigned char>(c)] = kB64Extra;
  for (const char c : {' ', '\t', '\r', '\n', '"', '\'', ',', ';', '&', '}', ']', ')', '<', '\\'})
    t[static_cast<unsigned char>(c)] |= kEndsValue;
  return t;
}
constexpr std::array<unsigned char, 256> kClasses = make_classes();

unsigned char classes(char c) { return kClasses[static_cast<unsigned char>(c)]; }
bool is_alnum(char c) { return (classes(c) & (kUpper | kLower | kDigit)) != 0; }
bool is_b64url(char c) { return (classes(c) & kB64Url) != 0; }
bool is_b64(char c) { return (classes(c) & (kB64Url | kB64Extra)) != 0; }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_break(char c) { return c == '\r' || c == '\n'; }

// Where the walks of the last finder (see go_on_after) reached: the furthest position looked at.
thread_local std::size_t t_reach = 0;

// Every walk forward over the text goes through here: from `i`, past each position `k` for which
// `pred(k)` holds; returns where the first one for which it does not stands (or the text's end).
// The positions looked at count as steps (mask_steps), and a finder never goes on before the
// furthest one (go_on_after): no byte is walked over again for each later key.
template <class Pred>
std::size_t walk_at(std::string_view s, std::size_t i, Pred pred) {
  const std::size_t from = i;
  while (i < s.size() && pred(i)) ++i;
  mask_steps() += i - from + 1;
  t_reach = std::max(t_reach, i);
  return i;
}

// The same with a test of each byte.
template <class Pred>
std::size_t walk(std::string_view s, std::size_t i, Pred pred) {
  return walk_at(s, i, [&](std::size_t k) { return pred(s[k]); });
}

// Backwards from `i`, down to `floor`, past each byte before the position for which `pred` holds.
template <class Pred>
std::size_t walk_back(std::string_view s, std::size_t i, std::size_t floor, Pred pred) {
  const std::size_t from = i;
  while (i > floor && pred(s[i - 1])) --i;
  mask_steps() += from - i + 1;
  return i;
}

// The first `what` at or after `from`, npos when there is none; the bytes passed count as steps.
template <class What>
std::size_t find_from(std::string_view s, What what, std::size_t from) {
  const std::size_t at = s.find(what, from);
  mask_steps() += (at == std::string_view::npos ? s.size() : at) - std::min(from, s.size()) + 1;
  return at;
}

// Runs one finder and gives where the search may go on: where the finder said, but never before
// the furthest position its walks looked at.
template <class Find>
std::size_t go_on_after(Find find) {
  t_reach = 0;
  const std::size_t said = find();
  return std::max(said, t_reach);
}

bool starts_with_ignoring_case(std::string_view s, std::size_t i, std::string_view word) {
  if (i > s.size() || s.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (lower(s[i + k]) != word[k]) return false;
  }
  return true;
}

void add_span(std::vector<Span>& out, std::string_view s, std::size_t begin, std::size_t end) {
  if (end > begin && s.substr(begin, end - begin) != kMask) out.push_back({begin, end});
}

// Compact JSON Web Tokens (signed: three parts; encrypted: five).
// The first "eyJ" at or after `from`: found by its "J", a byte much rarer in text than "e".
std::size_t find_jwt_start(std::string_view s, std::size_t from) {
  for (std::size_t j = from + 2; j < s.size(); ++j) {
    j = find_from(s, 'J', j);
    if (j == std::string_view::npos) break;
    if (s[j - 2] == 'e' && s[j - 1] == 'y') return j - 2;
  }
  return std::string_view::npos;
}

void find_jwts(std::string_view s, std::vector<Span>& out) {
  for (std::size_t i = find_jwt_start(s, 0); i != std::string_view::npos; i = find_jwt_start(s, i + 1)) {
    if (i > 0 && (is_b64url(s[i - 1]) || s[i - 1] == '.')) continue;
    std::size_t dots = 0;
    std::size_t j = walk(s, i, [&](char c) { return is_b64url(c) || (c == '.' && ++dots != 0); });
    // A full stop that ends a sentence is not part of the token.
    const std::size_t end = walk_back(s, j, i, [](char c) { return c == '.'; });
    dots -= j - end;
    j = end;
    if (j - i < kShortestJwt || dots < 2) continue;
    out.push_back({i, j});
    i = j - 1;
  }
}

// Whether a piece of a run is a word: letters in humps ("block", "blockTextures", "AppData"),
// or capitals only ("UUID"), with digits after them ("lwjgl3", "x86"); empty counts too.
bool is_word(std::string_view w) {
  constexpr std::size_t kLongestWord = 40;
  if (w.size() > kLongestWord) return false;
  std::size_t end = w.size();
  while (end > 0 && w[end - 1] >= '0' && w[end - 1] <= '9') --end;
  const auto up = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto low = [](char c) { return c >= 'a' && c <= 'z'; };
  if (std::all_of(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(end), up)) return true;
  std::size_t i = 0;
  if (up(w[i])) ++i;
  // Each hump after the first: one capital, then small letters ("backupOfRegion").
  for (bool first = true; i < end; first = false) {
    if (!first) {
      if (!up(w[i])) return false;
      ++i;
    }
    const std::size_t from = i;
    while (i < end && low(w[i])) ++i;
    if (i == from) return false;
  }
  return true;
}

// Whether a run is a path or a name of words ("/home/Steve/games/blockTextures",
// "very-long-kebab-name"): pieces between "/", "-", "_" and "+" that are all words.
bool is_path_of_words(std::string_view run) {
  mask_steps() += run.size();
  std::size_t pieces = 0;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= run.size(); ++i) {
    if (i < run.size() && run[i] != '/' && run[i] != '-' && run[i] != '_' && run[i] != '+') continue;
    if (!is_word(run.substr(from, i - from))) return false;
    ++pieces;
    from = i + 1;
  }
  return pieces > 1;
}

// The run of base64 characters (and the "=" after them) that starts at `i`, as the span it would
// be masked as when long and mixed enough; its end in `end`.
bool long_run_at(std::string_view s, std::size_t i, std::size_t& end) {
  constexpr unsigned char kMixed = kUpper | kLower | kDigit;
  unsigned char seen = 0;
  std::size_t j = walk(s, i, [&](char ch) {
    const unsigned char c = classes(ch);
    seen |= c;
    return (c & (kB64Url | kB64Extra)) != 0;
  });
  j = walk(s, j, [](char c) { return c == '='; });
  end = j;
  return j - i >= kLongRun && (seen & kMixed) == kMixed && !is_path_of_words(s.substr(i, j - i));
}

// Long opaque tokens (other services' access and refresh tokens).
void find_long_runs(std::string_view s, std::vector<Span>& out) {
  const auto in_run = [](char c) { return is_b64(c) || c == '='; };
  std::size_t i = 0;
  while (i < s.size() && s.size() - i >= kLongRun) {
    // A run long enough from here holds the byte kLongRun - 1 ahead: where that byte is no part of
    // a run, the search skips past it; else the runs from where the one that holds it starts are
    // read up to past it. Each byte is read at most twice.
    const std::size_t ahead = i + kLongRun - 1;
    ++mask_steps();
    if (!in_run(s[ahead])) {
      i = ahead + 1;
      continue;
    }
    const std::size_t from = walk_back(s, ahead, i, in_run);
    for (i = from; i <= ahead;) {
      std::size_t end = i + 1;
      if (is_b64(s[i]) && long_run_at(s, i, end)) out.push_back({i, end});
      i = end;
    }
  }
}

// A URL-encoded character, also encoded again ("%22", "%2522", "%252522"), at `j`: its length
// when its last two hex digits are one of `codes` (lower case), else 0.
std::size_t percent_code_at(std::string_view s, std::size_t j, std::initializer_list<std::string_view> codes) {
  if (j >= s.size() || s[j] != '%') return 0;
  std::size_t k = j + 1;
  for (int level = 0; level < 3; ++level) {
    for (const std::string_view code : codes) {
      if (starts_with_ignoring_case(s, k, code)) return k + 2 - j;
    }
    if (!starts_with_ignoring_case(s, k, "25")) return 0;
    k += 2;
  }
  return 0;
}

// A backslash escape "\u00XX" (also with its backslash doubled) at `j` whose code is one of
// `codes`: its length, else 0.
std::size_t unicode_escape_at(std::string_view s, std::size_t j, std::initializer_list<std::string_view> codes) {
  std::size_t k = j;
  while (k < s.size() && s[k] == '\\' && k - j < 8) ++k;
  if (k == j || k >= s.size() || s[k] != 'u' || !starts_with_ignoring_case(s, k + 1, "00")) return 0;
  for (const std::string_view code : codes) {
    if (starts_with_ignoring_case(s, k + 3, code)) return k + 5 - j;
  }
  return 0;
}

// A quote: plain, escaped inside a JSON text (\" or \\\", \u0022), as an HTML reference (&quot;)
// or URL-encoded (%22, %2522). `kind` is the quote character, '&' for a reference, '%' for the
// encoded form and 'u' for the \u form.
struct Quote {
  std::size_t len = 0;
  char kind = 0;
};

constexpr std::string_view kQuoteEntities[] = {"&quot;", "&#34;", "&#x22;", "&apos;", "&#39;", "&#x27;", "&amp;quot;"};

Quote quote_at(std::string_view s, std::size_t j) {
  // Every form starts with one of these.
  if (j >= s.size() || (s[j] != '"' && s[j] != '\'' && s[j] != '\\' && s[j] != '&' && s[j] != '%')) return {};
  const std::size_t k = walk(s, j, [](char c) { return c == '\\'; });
  if (k < s.size() && (s[k] == '"' || s[k] == '\'')) return {k + 1 - j, s[k]};
  if (const std::size_t u = unicode_escape_at(s, j, {"22", "27"}); u != 0) return {u, 'u'};
  for (const std::string_view entity : kQuoteEntities) {
    if (starts_with_ignoring_case(s, j, entity)) return {entity.size(), '&'};
  }
  if (const std::size_t p = percent_code_at(s, j, {"22", "27"}); p != 0) return {p, '%'};
  return {};
}

// Whether a quote of any form ends right before `i`.
bool quoted_before(std::string_view s, std::size_t i) {
  if (i == 0) return false;
  if (s[i - 1] == '"' || s[i - 1] == '\'') return true;
  // Every other form ends in ";" (a reference) or in "22" or "27" (the encoded ones).
  if (s[i - 1] != ';' && s[i - 1] != '2' && s[i - 1] != '7') return false;
  for (const std::string_view q : kQuoteEntities) {
    if (i >= q.size() && starts_with_ignoring_case(s, i - q.size(), q)) return true;
  }
  for (const std::size_t len : {3, 5, 7}) {
    if (i >= len && percent_code_at(s, i - len, {"22", "27"}) == len) return true;
  }
  return i >= 6 && unicode_escape_at(s, i - 6, {"22", "27"}) == 6;
}

// Whether a URL-encoded character or a \u escape ends right before `k`: its letters and digits
// are not part of a name that follows ("%22refresh_token", "\u0022accessToken").
bool escape_ends_at(std::string_view s, std::size_t k) {
  if (k < 3 || !is_hex(s[k - 1]) || !is_hex(s[k - 2])) return false;
  for (std::size_t len = 3; len <= 7 && len <= k; len += 2) {
    if (s[k - len] != '%') continue;
    bool ok = true;
    for (std::size_t m = k - len + 1; m + 2 < k; m += 2) ok = ok && s[m] == '2' && s[m + 1] == '5';
    if (ok) return true;
  }
  return k >= 6 && s[k - 6] == '\\' && s[k - 5] == 'u' && is_hex(s[k - 4]) && is_hex(s[k - 3]);
}

// A key and its value apart: ':' or '=', also URL-encoded once or twice (%3A, %253D), as an HTML
// reference (&#61;, &colon;) or as a \u escape.
struct Separator {
  std::size_t len = 0;
  bool url_encoded = false;
  bool colon = false;
};

Separator separator_at(std::string_view s, std::size_t j) {
  // Every form starts with one of these.
  if (j >= s.size() || (s[j] != ':' && s[j] != '=' && s[j] != '%' && s[j] != '&' && s[j] != '\\')) return {};
  if (s[j] == '=' && j + 1 < s.size() && s[j + 1] == '>') return {2, false, false};  // "key => value"
  if (s[j] == ':' || s[j] == '=') return {1, false, s[j] == ':'};
  if (const std::size_t p = percent_code_at(s, j, {"3a", "3d"}); p != 0) return {p, true, lower(s[j + p - 1]) == 'a'};
  // (Also with its "&" escaped once more: "&amp;#61;".)
  const std::size_t amp = starts_with_ignoring_case(s, j, "&amp;") ? 4 : 0;
  for (const std::string_view ref : {"&#58;", "&#x3a;", "&colon;"}) {
    if (starts_with_ignoring_case(s, j + amp + 1, ref.substr(1)) && s[j] == '&') return {amp + ref.size(), false, true};
  }
  for (const std::string_view ref : {"&#61;", "&#x3d;", "&equals;"}) {
    if (starts_with_ignoring_case(s, j + amp + 1, ref.substr(1)) && s[j] == '&')
      return {amp + ref.size(), false, false};
  }
  if (const std::size_t u = unicode_escape_at(s, j, {"3a", "3d"}); u != 0)
    return {u, false, lower(s[j + u - 1]) == 'a'};
  return {};
}

bool ends_value(char c) { return (classes(c) & kEndsValue) != 0; }

// A quoted value that reaches its line's end without its closing quote may be wrapped inside its
// quotes ({"accessToken":"abc, then   def"}): when one of the next few lines, after its
// indentation, holds the closing quote, the value runs to it. `e` is where the first line ended.
std::size_t wrapped_to_quote(std::string_view s, std::size_t e, char quote) {
  constexpr int kWrappedValueLines = 4;
  std::size_t at = e;
  for (int n = 0; n < kWrappedValueLines && at < s.size() && is_line_break(s[at]); ++n) {
    std::size_t k = at + (s[at] == '\r' && at + 1 < s.size() && s[at + 1] == '\n' ? 2 : 1);
    k = walk(s, k, [](char c) { return is_blank(c); });
    at = walk(s, k, [&](char c) { return c != quote && !is_line_break(c); });
    if (at < s.size() && s[at] == quote) return at;
  }
  return e;
}

// The end of a value that starts at `j`: a quoted value runs to its closing quote (blanks included),
// within its line or wrapped over a few; an unquoted one to the first character that ends a value (in URL-encoded text
// also an encoded one).
std::size_t value_end(std::string_view s, std::size_t j, Quote open, bool url_encoded) {
  std::size_t e = j;
  if (open.kind == '&') {
    e = walk(s, j, [](char c) { return c != '&' && !is_line_break(c); });
  } else if (open.kind == '%') {
    e = walk_at(s, j, [&](std::size_t k) { return !is_line_break(s[k]) && percent_code_at(s, k, {"22", "27"}) == 0; });
  } else if (open.kind == 'u') {
    e = walk_at(s, j, [&](std::size_t k) {
      return !is_line_break(s[k]) && unicode_escape_at(s, k, {"22", "27"}) == 0;
    });
  } else if (open.kind != 0) {
    e = walk(s, j, [&](char c) { return c != open.kind && !is_line_break(c); });
    e = wrapped_to_quote(s, e, open.kind);
    // The backslashes of an escaped closing quote are not part of the value.
    e = walk_back(s, e, j, [](char c) { return c == '\\'; });
  } else {
    // A colon before a blank ends a sentence, not a token ("name=v: more").
    const auto colon_ends = [&](std::size_t k) {
      return s[k] == ':' && (k + 1 == s.size() || is_blank(s[k + 1]) || is_line_break(s[k + 1]));
    };
    e = walk_at(s, j, [&](std::size_t k) {
      return !ends_value(s[k]) && !colon_ends(k) &&
             !(url_encoded && percent_code_at(s, k, {"26", "22", "27", "20", "2c", "3b", "7d", "5d", "29"}) != 0);
    });
  }
  return e;
}

// The words that make a key's value secret when its name ends in one of them.
constexpr std::string_view kSecretNameEnds[] = {"token", "secret", "password", "cookie", "authorization"};

bool is_name_char(char c) { return is_alnum(c) || c == '_' || c == '-' || c == '.'; }

// The sign-in keys: "access", "refresh", "session" or "id" with "token" ("_", "-" or nothing
// between), and "token" alone. Their values are hidden in more places than other keys'.
bool is_sign_in_key(std::string_view name, bool& bare) {
  constexpr std::size_t kLongestSignInKey = 32;
  bare = false;
  if (name.size() > kLongestSignInKey) return false;
  std::array<char, kLongestSignInKey> buffer{};
  std::size_t size = 0;
  for (const char c : name) {
    if (c != '_' && c != '-') buffer[size++] = lower(c);
  }
  const std::string_view n(buffer.data(), size);
  bare = n == "token";
  return bare || n == "accesstoken" || n == "refreshtoken" || n == "sessiontoken" || n == "idtoken";
}

// Whether `k` starts its line, blanks aside.
bool at_line_start(std::string_view s, std::size_t k) {
  k = walk_back(s, k, 0, is_blank);
  return k == 0 || is_line_break(s[k - 1]);
}

// Whether a name is written as an HTTP header's: words that each start with a capital letter,
// joined by "-" ("X-Auth-Token", "Proxy-Authorization").
bool is_header_name(std::string_view name) {
  constexpr std::size_t kLongestHeaderName = 64;
  if (name.size() > kLongestHeaderName || name.find('-') == std::string_view::npos) return false;
  bool word_start = true;
  for (const char c : name) {
    if (c == '-') {
      if (word_start) return false;
      word_start = true;
    } else if (!is_alnum(c) || (word_start && !(c >= 'A' && c <= 'Z'))) {
      return false;
    } else {
      word_start = false;
    }
  }
  return !word_start;
}

// Whether the key from `k` to `j` stands as a header: at the start of its line, or after a log
// line's prefix ("[12:00:01] [main/DEBUG]: sending Authorization: Basic v", "req: X-Auth-Token: v")
// when it is named as a header or is an authorization, and ": " follows it.
bool stands_as_header(std::string_view s, std::size_t k, std::size_t j, std::size_t sep_at, bool authorization) {
  if (at_line_start(s, k)) return true;
  // An item of a YAML list ("- password: v").
  const std::size_t m = walk_back(s, k, 0, is_blank);
  if (m < k && m > 0 && s[m - 1] == '-' && at_line_start(s, m - 1)) return true;
  if (!is_blank(s[k - 1]) || s[sep_at] != ':' || sep_at + 1 >= s.size() || !is_blank(s[sep_at + 1])) return false;
  return authorization || is_header_name(s.substr(k, j - k));
}

// Of an authorization value, the scheme word stays ("Basic", "Bearer", "Negotiate"): where the
// credentials start, or `j` when the value is one word.
std::size_t after_scheme(std::string_view s, std::size_t j) {
  const std::size_t k = walk(s, j, [](char ch) { return is_alnum(ch) || ch == '-' || ch == '_'; });
  if (k == j || k >= s.size() || !is_blank(s[k])) return j;
  const std::size_t c = walk(s, k, is_blank);
  return c < s.size() && !ends_value(s[c]) ? c : j;
}

// The end of a header's value: the rest of the line, without the blanks at its end.
std::size_t line_value_end(std::string_view s, std::size_t j) {
  return walk_back(s, walk(s, j, [](char c) { return !is_line_break(c); }), j, is_blank);
}

// The values of a cookie header from `j` on ("session=v; theme=w"), each up to its ";", to the
// end of the line; returns that end.
std::size_t cookie_values(std::string_view s, std::size_t j, std::vector<Span>& out) {
  while (j < s.size() && !is_line_break(s[j])) {
    j = walk(s, j, [](char c) { return is_blank(c) || c == ';'; });
    j = walk(s, j, [](char c) { return c != '=' && c != ';' && !is_line_break(c); });
    if (j >= s.size() || s[j] != '=') continue;
    const std::size_t v = ++j;
    j = walk(s, j, [](char c) { return c != ';' && !is_line_break(c); });
    add_span(out, s, v, walk_back(s, j, v, is_blank));
  }
  return j;
}

// Past a line break ("\n" or "\r\n") at `p`, else `p`.
std::size_t after_line_break(std::string_view s, std::size_t p) {
  if (p < s.size() && s[p] == '\r') ++p;
  return p < s.size() && s[p] == '\n' ? p + 1 : p;
}

// A form field named by a quoted key that ends before `p` and starts at `k0`: in HTML
// (<input name="password" value="v">) or in a multipart body, where the value follows an empty
// line (name="refresh_token"\r\n\r\nv). Returns where the search may go on.
std::size_t named_field_value(std::string_view s, std::size_t k0, std::size_t p, std::vector<Span>& out) {
  if (k0 < 6 || (s[k0 - 1] != '"' && s[k0 - 1] != '\'') || !starts_with_ignoring_case(s, k0 - 6, "name=")) return p;
  p = walk(s, p, is_blank);
  if (starts_with_ignoring_case(s, p, "value=")) {
    const Quote open = quote_at(s, p + 6);
    if (open.len == 0) return p;
    const std::size_t from = p + 6 + open.len;
    const std::size_t e = value_end(s, from, open, false);
    add_span(out, s, from, e);
    return e;
  }
  // Nothing but blanks and ";" may follow the key on its line: looked at up to the first other
  // byte only, which may start the next key.
  const std::size_t stop = walk(s, p, [](char c) { return is_blank(c) || c == ';'; });
  if (stop < s.size() && !is_line_break(s[stop])) return p;
  const std::size_t line_end = walk_back(s, stop, p, is_blank);
  std::size_t v = after_line_break(s, line_end);
  if (v == line_end) return p;
  const std::size_t after_empty = after_line_break(s, v);
  if (after_empty == v) return v;
  const std::size_t e = line_value_end(s, after_empty);
  add_span(out, s, after_empty, e);
  return e;
}

// The value of a key whose name is secret (see kSecretNameEnds), which runs from `k` to `j`
// ("_token" from the "t": `k0` is where its name characters start). Returns where the search for
// the next key may go on: past the value and whatever was read after the key, so that no byte is
// read again for a later key.
std::size_t find_value_of_key(std::string_view s, std::size_t k0, std::size_t k, std::size_t j,
                              std::vector<Span>& out) {
  const std::string_view name = s.substr(k, j - k);
  bool bare = false;
  const bool sign_in = is_sign_in_key(name, bare);
  const bool authorization = j >= 13 && starts_with_ignoring_case(s, j - 13, "authorization");
  const bool cookie = j >= 6 && starts_with_ignoring_case(s, j - 6, "cookie");

  // The XML form <accessToken>value</accessToken>; the value may stand on a line of its own.
  if (k > 0 && s[k - 1] == '<' && j < s.size() && s[j] == '>') {
    const std::size_t v = walk(s, j + 1, [](char c) { return is_blank(c) || is_line_break(c); });
    std::size_t e = walk(s, v, [](char c) { return c != '<' && !is_line_break(c); });
    e = walk_back(s, e, v, is_blank);
    add_span(out, s, v, e);
    return e;
  }

  // A quoted key (its opening quote may have been cut off the text).
  const Quote closing = quote_at(s, j);
  if ((quoted_before(s, k) || quoted_before(s, k0)) && closing.len == 0) return j;
  const bool quoted = closing.len != 0;
  std::size_t p = j + closing.len;
  const std::size_t after_key = p;
  // (A quoted key's separator may stand on a later line: {"clientToken"\n  :\n  "v"}.)
  p = walk(s, p, [&](char c) { return is_blank(c) || (quoted && is_line_break(c)); });
  const Separator sep = separator_at(s, p);
  // A key without quotes: "name=value" anywhere, "Name: value" as a header (stands_as_header),
  // and the sign-in keys also after ":" anywhere or after a blank.
  const bool header = !quoted && sep.len != 0 && sep.colon && stands_as_header(s, k, j, p, authorization);
  if (!quoted) {
    if (sep.len == 0) {
      if (!sign_in || bare || p == after_key) return p;
    } else if (sep.colon && !header && (!sign_in || bare)) {
      return p;
    }
  } else if (sep.len == 0) {
    return named_field_value(s, k0, after_key, out);
  }
  p += sep.len;
  // After a separator the value may stand on the next line.
  p = walk(s, p, [&](char c) { return is_blank(c) || (sep.len != 0 && is_line_break(c)); });
  // A list of values ({"Set-Cookie": ["v"]}): its first.
  if (quoted && p < s.size() && s[p] == '[') p = walk(s, p + 1, [](char c) { return is_blank(c) || is_line_break(c); });
  const Quote open = quote_at(s, p);
  if (header && open.len == 0) {
    // "Name: value": the rest of the line is the value. A cookie header's values one by one,
    // when it has any.
    if (cookie) {
      const std::size_t eq = walk(s, p, [](char c) { return c != '=' && !is_line_break(c); });
      if (eq < s.size() && s[eq] == '=') return cookie_values(s, p, out);
    }
    const std::size_t e = line_value_end(s, p);
    add_span(out, s, authorization ? after_scheme(s, p) : p, e);
    return e;
  }
  p += open.len;
  const std::size_t from = open.len == 0 && authorization ? after_scheme(s, p) : p;
  const std::size_t e = value_end(s, from, open, sep.url_encoded);
  add_span(out, s, from, e);
  return std::max(e, p);
}

// The value after each key whose name ends in a secret word ("clientToken": "v", password=v,
// X-Api-Secret: v, --accessToken v), and after "Bearer ".
// The secret word (of kSecretNameEnds) that starts with each byte, either case: its index; each
// word has its own first letter.
constexpr std::array<unsigned char, 256> make_secret_word_index() {
  std::array<unsigned char, 256> t{};
  for (std::size_t w = 0; w < std::size(kSecretNameEnds); ++w) {
    const char c = kSecretNameEnds[w][0];
    t[static_cast<unsigned char>(c)] = static_cast<unsigned char>(w);
    t[static_cast<unsigned char>(c - 'a' + 'A')] = static_cast<unsigned char>(w);
  }
  return t;
}
constexpr std::array<unsigned char, 256> kSecretWordIndex = make_secret_word_index();

// The two bytes (first << 8 | second) that start one of `words`, either case.
std::bitset<65536> first_two_letters(std::initializer_list<std::string_view> words) {
  std::bitset<65536> t;
  for (const std::string_view word : words) {
    const auto a = static_cast<unsigned char>(word[0]);
    const auto b = static_cast<unsigned char>(word[1]);
    for (const unsigned first : {a, static_cast<unsigned char>(a - 'a' + 'A')}) {
      for (const unsigned second : {b, static_cast<unsigned char>(b - 'a' + 'A')}) t.set(first << 8U | second);
    }
  }
  return t;
}

// The value after each key whose name ends in a secret word ("clientToken": "v", password=v,
// X-Api-Secret: v, --accessToken v), one position at a time, each at most once and in order.
class KeyedValues {
 public:
  // For a position `i` at or after the last one: the value of a key whose secret word starts there.
  void at(std::string_view s, std::size_t i, std::vector<Span>& out) {
    if (i < from_) return;
    const std::string_view word = kSecretNameEnds[kSecretWordIndex[static_cast<unsigned char>(s[i])]];
    if (lower(s[i]) != word[0] || !starts_with_ignoring_case(s, i, word)) return;
    const std::size_t j = i + word.size();
    // Letters straight after belong to a longer name ("accessTokenExpiry", "token_type").
    if (j < s.size() && is_name_char(s[j]) && s[j] != '.') return;
    for (std::size_t m = i + 1; m-- > unread_;) {
      ++mask_steps();
      if (m == 0 || !is_name_char(s[m - 1]) || escape_ends_at(s, m)) {
        name_start_ = std::max(name_start_, m);
        break;
      }
    }
    unread_ = i + 1;
    // The name's start: back over its letters, but not into an escape before it.
    const std::size_t k0 = name_start_;
    if (word_start_of_ != k0) {
      word_start_of_ = k0;
      word_start_ = walk_at(s, k0, [&](std::size_t m) { return m < i && !is_alnum(s[m]); });
    }
    const std::size_t k = std::min(word_start_, i);
    const std::size_t resume = go_on_after([&] { return find_value_of_key(s, k0, k, j, out); });
    if (resume > i + 1) {
      from_ = resume;
      name_start_ = resume;  // a value that was read is no part of a later name
      unread_ = resume;
    }
  }

 private:
  // Where the search goes on: past the last value and whatever was read after its key.
  std::size_t from_ = 0;
  // Where the run of name characters that holds a position starts: the last position up to it
  // that no name character comes before (or an escape ends before). Found only where a secret
  // word stands, by looking back over the positions not looked at yet (`unread_`): each byte is
  // looked at once, so a name is never walked back over again ("token.token.token...").
  std::size_t name_start_ = 0;
  std::size_t unread_ = 0;
  // The first letter or digit of that name (cached: a name may hold many secret words).
  std::size_t word_start_ = 0;
  std::size_t word_start_of_ = std::string_view::npos;
};

// "Bearer " and what follows, for "bearer" at `i`. Returns where the search may go on.
std::size_t bearer_value_at(std::string_view s, std::size_t i, std::vector<Span>& out) {
  if (i + 7 >= s.size() || !is_blank(s[i + 6]) || (i > 0 && is_alnum(s[i - 1]))) return i + 1;
  const std::size_t j = walk(s, i + 6, is_blank);
  const std::size_t e = value_end(s, j, {}, false);
  // "Bearer of bad news": a word of small letters is no token.
  const bool word =
      e - j <= 16 && std::all_of(s.begin() + static_cast<std::ptrdiff_t>(j), s.begin() + static_cast<std::ptrdiff_t>(e),
                                 [](char c) { return c >= 'a' && c <= 'z'; });
  if (!word) add_span(out, s, j, e);
  return std::max(e, i + 1);
}

// The old session line "(Session ID is token:<token>:<uuid>)": the token between the colons, for
// its lead at `i`.
constexpr std::string_view kSessionLead = "session id is token:";

std::size_t session_line_at(std::string_view s, std::size_t i, std::vector<Span>& out) {
  const std::size_t j = i + kSessionLead.size();
  const std::size_t e = walk(s, j, [](char c) { return c != ':' && !ends_value(c); });
  add_span(out, s, j, e);
  return e;
}

// The values of a cookie header ("Cookie: session=v; theme=w", also "Set-Cookie:"), for its
// "cookie:" at `i`.
constexpr std::string_view kCookieKey = "cookie:";

std::size_t cookies_at(std::string_view s, std::size_t i, std::vector<Span>& out) {
  if (i > 0 && is_alnum(s[i - 1])) return i + 1;
  return cookie_values(s, i + kCookieKey.size(), out);
}

// The values after keys and after "Bearer ", the old session line and cookie headers, found in
// one scan of the text: each goes on from where its own last find ended. Each of their words has
// its own two first letters, looked up once per position.
void find_keyed_values(std::string_view s, std::vector<Span>& out) {
  static const std::bitset<65536> leads =
      first_two_letters({kSecretNameEnds[0], kSecretNameEnds[1], kSecretNameEnds[2], kSecretNameEnds[3],
                         kSecretNameEnds[4], "bearer", kSessionLead, kCookieKey});
  KeyedValues keyed;
  std::size_t bearer_from = 0;
  std::size_t session_from = 0;
  std::size_t cookie_from = 0;
  mask_steps() += s.size();
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (!leads[static_cast<std::size_t>(static_cast<unsigned char>(s[i])) << 8U | static_cast<unsigned char>(s[i + 1])])
      continue;
    keyed.at(s, i, out);
    const char first = lower(s[i]);
    if (first == 'b' && i >= bearer_from && starts_with_ignoring_case(s, i, "bearer")) {
      bearer_from = go_on_after([&] { return bearer_value_at(s, i, out); });
    } else if (first == 's' && i >= session_from && starts_with_ignoring_case(s, i, kSessionLead)) {
      session_from = go_on_after([&] { return session_line_at(s, i, out); });
    } else if (first == 'c' && i >= cookie_from && starts_with_ignoring_case(s, i, kCookieKey)) {
      cookie_from = go_on_after([&] { return cookies_at(s, i, out); });
    }
  }
}

// The sign-in service's own refresh tokens: "M.", a capital letter, digits, "_", a data-centre
// name, ".", then the token ("M.C107_BAY.0.U.-Cg1...", the older "M.R3_BAY.-CR..."), whose "!",
// "*" and "$" cut them into runs too short for the length rule.
void find_service_refresh_tokens(std::string_view s, std::vector<Span>& out) {
  constexpr std::size_t kShortest = 32;
  const auto token_char = [](char c) { return is_b64(c) || c == '.' || c == '!' || c == '*' || c == '$' || c == '='; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = find_from(s, "M.", 0); i != std::string_view::npos; i = find_from(s, "M.", i + 1)) {
    if (i > 0 && (is_b64url(s[i - 1]) || s[i - 1] == '.')) continue;
    std::size_t j = i + 2;
    const auto run = [&](auto pred) {
      const std::size_t from = j;
      j = walk(s, j, pred);
      return j - from;
    };
    if (j >= s.size() || s[j] < 'A' || s[j] > 'Z') continue;
    ++j;
    if (run(digit) == 0 || j >= s.size() || s[j++] != '_') continue;
    if (run(is_alnum) < 2 || j >= s.size() || s[j++] != '.') continue;
    run(token_char);
    // A full stop that ends a sentence is not part of the token.
    j = walk_back(s, j, i, [](char c) { return c == '.'; });
    if (j - i < kShortest) continue;
    out.push_back({i, j});
    i = j - 1;
  }
}

// The password of a URL's user part ("http://user:pw@host/").
void find_url_passwords(std::string_view s, std::vector<Span>& out) {
  constexpr std::size_t kLongestUserPart = 256;
  for (std::size_t i = find_from(s, "://", 0); i != std::string_view::npos; i = find_from(s, "://", i + 1)) {
    std::size_t colon = std::string_view::npos;
    const std::size_t limit = std::min(s.size(), i + 3 + kLongestUserPart);
    const std::size_t j = walk_at(s, i + 3, [&](std::size_t k) {
      const char c = s[k];
      if (k >= limit || c == '@' || c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' ||
          is_blank(c) || is_line_break(c))
        return false;
      if (c == ':' && colon == std::string_view::npos) colon = k;
      return true;
    });
    if (j < s.size() && s[j] == '@' && colon != std::string_view::npos) add_span(out, s, colon + 1, j);
  }
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> secret_spans(std::string_view text) {
  std::vector<Span> spans;
  for (const auto& [begin, end] : held_secret_ranges(text)) spans.push_back({begin, end});
  find_jwts(text, spans);
  find_keyed_values(text, spans);
  find_service_refresh_tokens(text, spans);
  find_url_passwords(text, spans);
  find_long_runs(text, spans);
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  // Overlapping finds (a token after its key) become one mask.
  std::vector<std::pair<std::size_t, std::size_t>> merged;
  for (const Span& sp : spans) {
    if (!merged.empty() && sp.begin <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, sp.end);
    } else {
      merged.emplace_back(sp.begin, sp.end);
    }
  }
  return merged;
}

std::string mask_secrets(std::string_view text) {
  const auto spans = secret_spans(text);
  if (spans.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const auto& [begin, end] : spans) {
    out.append(text.substr(at, begin - at));
    out.append(kMask);
    at = end;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace qm
