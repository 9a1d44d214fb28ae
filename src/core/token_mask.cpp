#include "core/token_mask.hpp"

#include <algorithm>
#include <vector>

namespace qm {
namespace {

constexpr std::string_view kMask = "***";
constexpr std::size_t kLongRun = 100;
constexpr std::size_t kShortestJwt = 24;

struct Span {
  std::size_t begin;
  std::size_t end;
};

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_b64url(char c) { return is_alnum(c) || c == '-' || c == '_'; }
bool is_b64(char c) { return is_b64url(c) || c == '+' || c == '/'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compact JSON Web Tokens (signed: three parts; encrypted: five).
void find_jwts(std::string_view s, std::vector<Span>& out) {
  for (std::size_t i = s.find("eyJ"); i != std::string_view::npos; i = s.find("eyJ", i + 1)) {
    if (i > 0 && (is_b64url(s[i - 1]) || s[i - 1] == '.')) continue;
    std::size_t j = i;
    while (j < s.size() && (is_b64url(s[j]) || s[j] == '.')) ++j;
    // A full stop that ends a sentence is not part of the token.
    while (j > i && s[j - 1] == '.') --j;
    if (j - i < kShortestJwt || std::count(s.begin() + i, s.begin() + j, '.') < 2) continue;
    out.push_back({i, j});
    i = j - 1;
  }
}

// Long opaque tokens (other services' access and refresh tokens).
void find_long_runs(std::string_view s, std::vector<Span>& out) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_b64(s[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    bool upper = false, low = false, digit = false;
    for (; j < s.size() && is_b64(s[j]); ++j) {
      upper = upper || (s[j] >= 'A' && s[j] <= 'Z');
      low = low || (s[j] >= 'a' && s[j] <= 'z');
      digit = digit || (s[j] >= '0' && s[j] <= '9');
    }
    while (j < s.size() && s[j] == '=') ++j;
    if (j - i >= kLongRun && upper && low && digit) out.push_back({i, j});
    i = j;
  }
}

// "access", "refresh", "session" or "id", then "token" (case-insensitive, "_" or "-" between or
// nothing); the length of the key at `i`, else 0.
std::size_t key_at(std::string_view s, std::size_t i) {
  for (const std::string_view first : {"access", "refresh", "session", "id"}) {
    std::size_t k = 0;
    while (k < first.size() && i + k < s.size() && lower(s[i + k]) == first[k]) ++k;
    if (k < first.size()) continue;
    std::size_t j = i + k;
    if (j < s.size() && (s[j] == '_' || s[j] == '-')) ++j;
    constexpr std::string_view second = "token";
    std::size_t m = 0;
    while (m < second.size() && j + m < s.size() && lower(s[j + m]) == second[m]) ++m;
    if (m == second.size()) return j + m - i;
  }
  return 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_break(char c) { return c == '\r' || c == '\n'; }
bool ends_value(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\'' || c == ',' || c == ';' || c == '&' ||
         c == '}' || c == ']' || c == ')' || c == '<' || c == '\\';
}
bool starts_with_ignoring_case(std::string_view s, std::size_t i, std::string_view word) {
  if (i > s.size() || s.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (lower(s[i + k]) != word[k]) return false;
  }
  return true;
}

// A quote: plain, escaped inside a JSON text (\" or \\\"), as an HTML entity (&quot;) or
// URL-encoded (%22). `kind` is the quote character, '&' for an entity and '%' for the encoded form.
struct Quote {
  std::size_t len = 0;
  char kind = 0;
};
Quote quote_at(std::string_view s, std::size_t j) {
  std::size_t k = j;
  while (k < s.size() && s[k] == '\\') ++k;
  if (k < s.size() && (s[k] == '"' || s[k] == '\'')) return {k + 1 - j, s[k]};
  for (const std::string_view entity : {"&quot;", "&#34;", "&#x22;", "&apos;", "&#39;", "&#x27;"}) {
    if (starts_with_ignoring_case(s, j, entity)) return {entity.size(), '&'};
  }
  if (starts_with_ignoring_case(s, j, "%22") || starts_with_ignoring_case(s, j, "%27")) return {3, '%'};
  return {};
}

// A key and its value apart: ':' or '=', also URL-encoded (%3A, %3D); its length at `j`, else 0.
std::size_t separator_at(std::string_view s, std::size_t j) {
  if (j < s.size() && (s[j] == ':' || s[j] == '=')) return 1;
  return starts_with_ignoring_case(s, j, "%3a") || starts_with_ignoring_case(s, j, "%3d") ? 3 : 0;
}

// In URL-encoded text, the encoded characters that end a value (& " ' blank , ; } ] ).
bool encoded_end_at(std::string_view s, std::size_t e) {
  for (const std::string_view code : {"%26", "%22", "%27", "%20", "%2c", "%3b", "%7d", "%5d", "%29"}) {
    if (starts_with_ignoring_case(s, e, code)) return true;
  }
  return false;
}

// The end of a value that starts at `j`: a quoted value runs to its closing quote (blanks included),
// within its line; an unquoted one to the first character that ends a value.
std::size_t value_end(std::string_view s, std::size_t j, Quote open, bool url_encoded) {
  std::size_t e = j;
  if (open.kind == '&') {
    while (e < s.size() && s[e] != '&' && !is_line_break(s[e])) ++e;
  } else if (open.kind == '%') {
    while (e < s.size() && !is_line_break(s[e]) && !starts_with_ignoring_case(s, e, "%22") &&
           !starts_with_ignoring_case(s, e, "%27"))
      ++e;
  } else if (open.kind != 0) {
    while (e < s.size() && s[e] != open.kind && !is_line_break(s[e])) ++e;
    // The backslashes of an escaped closing quote are not part of the value.
    while (e > j && s[e - 1] == '\\') --e;
  } else {
    while (e < s.size() && !ends_value(s[e]) && !(url_encoded && encoded_end_at(s, e))) ++e;
  }
  return e;
}

// The key "token" on its own counts only as a quoted name ("token": "v"); in plain text the word is
// too common ("Unexpected token: }").
bool quoted_before(std::string_view s, std::size_t i) {
  if (i > 0 && (s[i - 1] == '"' || s[i - 1] == '\'')) return true;
  for (const std::string_view q : {"&quot;", "&#34;", "&#x22;", "%22"}) {
    if (i >= q.size() && starts_with_ignoring_case(s, i - q.size(), q)) return true;
  }
  return false;
}

// The old session line "(Session ID is token:<token>:<uuid>)": the token between the colons.
void find_session_lines(std::string_view s, std::vector<Span>& out) {
  constexpr std::string_view kLead = "session id is token:";
  for (std::size_t i = 0; i + kLead.size() <= s.size(); ++i) {
    if (lower(s[i]) != 's' || !starts_with_ignoring_case(s, i, kLead)) continue;
    const std::size_t j = i + kLead.size();
    std::size_t e = j;
    while (e < s.size() && s[e] != ':' && !ends_value(s[e])) ++e;
    if (e > j && s.substr(j, e - j) != kMask) out.push_back({j, e});
    i = e > i ? e - 1 : i;
  }
}

// The value after a token key ("accessToken": "v", access_token=v, --accessToken v) or "Bearer ".
void find_keyed_values(std::string_view s, std::vector<Span>& out) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Every key starts with one of these letters; most positions end here.
    const char first = lower(s[i]);
    if (first != 'a' && first != 'r' && first != 's' && first != 'b' && first != 'i' && first != 't') continue;
    std::size_t j = 0;
    Quote open;
    bool url_encoded = false;
    std::size_t key = key_at(s, i);
    const bool bare = key == 0 && starts_with_ignoring_case(s, i, "token") && quoted_before(s, i);
    if (bare) key = 5;
    if (key != 0) {
      // The key must stand alone on its left ("myaccesstoken" is some other word; "%22accessToken" is
      // the key in quotes).
      if (i > 0 && is_alnum(s[i - 1]) && !quoted_before(s, i)) continue;
      j = i + key;
      // Letters straight after belong to a longer word ("accessTokenExpiry").
      if (j < s.size() && is_alnum(s[j])) continue;
      // The XML form <accessToken>value</accessToken>.
      const bool element = !bare && i > 0 && s[i - 1] == '<' && j < s.size() && s[j] == '>';
      if (element) {
        // The value may stand on a line of its own between the tags.
        for (++j; j < s.size() && (is_blank(s[j]) || is_line_break(s[j]));) ++j;
      } else {
        const Quote closing = quote_at(s, j);
        if (bare && closing.len == 0) continue;
        j += closing.len;
        const std::size_t after_key = j;
        while (j < s.size() && is_blank(s[j])) ++j;
        const std::size_t sep = separator_at(s, j);
        if (sep != 0) {
          url_encoded = sep == 3;
          j += sep;
        } else if (j == after_key || bare) {
          continue;  // neither a separator nor a blank: not a key and its value
        }
        // After a separator the value may stand on the next line.
        while (j < s.size() && (is_blank(s[j]) || (sep != 0 && is_line_break(s[j])))) ++j;
        open = quote_at(s, j);
        j += open.len;
      }
    } else if (s.size() - i > 7 && lower(s[i]) == 'b' &&
               std::equal(s.begin() + i, s.begin() + i + 6, "bearer", [](char a, char b) { return lower(a) == b; }) &&
               is_blank(s[i + 6]) && (i == 0 || !is_alnum(s[i - 1]))) {
      j = i + 6;
      while (j < s.size() && is_blank(s[j])) ++j;
    } else {
      continue;
    }
    const std::size_t e = value_end(s, j, open, url_encoded);
    if (e > j && s.substr(j, e - j) != kMask) out.push_back({j, e});
    i = e > i ? e - 1 : i;
  }
}

// The values of a cookie header ("Cookie: session=v; theme=w", also "Set-Cookie:").
void find_cookies(std::string_view s, std::vector<Span>& out) {
  constexpr std::string_view kKey = "cookie:";
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (lower(s[i]) != 'c' || !starts_with_ignoring_case(s, i, kKey) || (i > 0 && is_alnum(s[i - 1]))) continue;
    std::size_t j = i + kKey.size();
    while (j < s.size() && !is_line_break(s[j])) {
      while (j < s.size() && (is_blank(s[j]) || s[j] == ';')) ++j;
      while (j < s.size() && s[j] != '=' && s[j] != ';' && !is_line_break(s[j])) ++j;
      if (j >= s.size() || s[j] != '=') continue;
      const std::size_t v = ++j;
      while (j < s.size() && s[j] != ';' && !is_line_break(s[j])) ++j;
      std::size_t e = j;
      while (e > v && is_blank(s[e - 1])) --e;
      if (e > v && s.substr(v, e - v) != kMask) out.push_back({v, e});
    }
    i = j > i ? j - 1 : i;
  }
}

// The sign-in service's own refresh tokens ("M.C107_BAY.0.U.-Cg1..."), whose "!", "*" and "$" cut
// them into runs too short for the length rule.
void find_service_refresh_tokens(std::string_view s, std::vector<Span>& out) {
  constexpr std::size_t kShortest = 32;
  const auto token_char = [](char c) { return is_b64(c) || c == '.' || c == '!' || c == '*' || c == '$' || c == '='; };
  for (std::size_t i = s.find("M.C"); i != std::string_view::npos; i = s.find("M.C", i + 1)) {
    if (i > 0 && (is_b64url(s[i - 1]) || s[i - 1] == '.')) continue;
    // The head: digits, "_", a data-centre name, ".", digits, ".".
    std::size_t j = i + 3;
    const auto run = [&](auto pred) {
      const std::size_t from = j;
      while (j < s.size() && pred(s[j])) ++j;
      return j - from;
    };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (run(digit) == 0 || j >= s.size() || s[j++] != '_') continue;
    if (run(is_alnum) < 2 || j >= s.size() || s[j++] != '.') continue;
    if (run(digit) == 0 || j >= s.size() || s[j++] != '.') continue;
    run(token_char);
    // A full stop that ends a sentence is not part of the token.
    while (j > i && s[j - 1] == '.') --j;
    if (j - i < kShortest) continue;
    out.push_back({i, j});
    i = j - 1;
  }
}

}  // namespace

std::string mask_token_shapes(std::string_view text) {
  std::vector<Span> spans;
  find_jwts(text, spans);
  find_keyed_values(text, spans);
  find_session_lines(text, spans);
  find_cookies(text, spans);
  find_service_refresh_tokens(text, spans);
  find_long_runs(text, spans);
  if (spans.empty()) return std::string(text);
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  // Overlapping finds (a token after its key) become one mask.
  std::vector<Span> merged;
  for (const Span& sp : spans) {
    if (!merged.empty() && sp.begin <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, sp.end);
    } else {
      merged.push_back(sp);
    }
  }
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const Span& sp : merged) {
    out.append(text.substr(at, sp.begin - at));
    out.append(kMask);
    at = sp.end;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace qm
