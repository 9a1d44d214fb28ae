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

// "access", "refresh" or "session", then "token" (case-insensitive, "_" or "-" between or nothing);
// the length of the key at `i`, else 0.
std::size_t key_at(std::string_view s, std::size_t i) {
  for (const std::string_view first : {"access", "refresh", "session"}) {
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
// A quote, also escaped inside a JSON text (\" or \\\"): its length at `j`, else 0.
std::size_t quote_at(std::string_view s, std::size_t j) {
  std::size_t k = j;
  while (k < s.size() && s[k] == '\\') ++k;
  return k < s.size() && (s[k] == '"' || s[k] == '\'') ? k + 1 - j : 0;
}

bool starts_with_ignoring_case(std::string_view s, std::size_t i, std::string_view word) {
  if (s.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (lower(s[i + k]) != word[k]) return false;
  }
  return true;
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
    if (first != 'a' && first != 'r' && first != 's' && first != 'b') continue;
    std::size_t j = 0;
    if (const std::size_t key = key_at(s, i)) {
      // The key must stand alone on its left ("myaccesstoken" is some other word).
      if (i > 0 && is_alnum(s[i - 1])) continue;
      j = i + key;
      // Letters straight after belong to a longer word ("accessTokenExpiry").
      if (j < s.size() && is_alnum(s[j])) continue;
      // The XML form <accessToken>value</accessToken>.
      const bool element = i > 0 && s[i - 1] == '<' && j < s.size() && s[j] == '>';
      if (element) {
        // The value may stand on a line of its own between the tags.
        for (++j; j < s.size() && (is_blank(s[j]) || is_line_break(s[j]));) ++j;
      } else {
        j += quote_at(s, j);
        const std::size_t after_key = j;
        while (j < s.size() && is_blank(s[j])) ++j;
        const bool separated = j < s.size() && (s[j] == ':' || s[j] == '=');
        if (separated) {
          ++j;
        } else if (j == after_key) {
          continue;  // neither a separator nor a blank: not a key and its value
        }
        // After a separator the value may stand on the next line.
        while (j < s.size() && (is_blank(s[j]) || (separated && is_line_break(s[j])))) ++j;
        j += quote_at(s, j);
      }
    } else if (s.size() - i > 7 && lower(s[i]) == 'b' &&
               std::equal(s.begin() + i, s.begin() + i + 6, "bearer", [](char a, char b) { return lower(a) == b; }) &&
               is_blank(s[i + 6]) && (i == 0 || !is_alnum(s[i - 1]))) {
      j = i + 6;
      while (j < s.size() && is_blank(s[j])) ++j;
    } else {
      continue;
    }
    std::size_t e = j;
    while (e < s.size() && !ends_value(s[e])) ++e;
    if (e > j && s.substr(j, e - j) != kMask) out.push_back({j, e});
    i = e > i ? e - 1 : i;
  }
}

}  // namespace

std::string mask_token_shapes(std::string_view text) {
  std::vector<Span> spans;
  find_jwts(text, spans);
  find_keyed_values(text, spans);
  find_session_lines(text, spans);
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
