#include "core/held_secrets.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "core/base64.hpp"
#include "core/mask_steps.hpp"

namespace qm {
namespace {

// One text looked for: a held secret itself, or the part of its base64 that the secret alone
// decides (at one of the three offsets a secret can have inside longer base64 text).
struct Pattern {
  std::string bytes;
  bool widen_left = false;   // the base64 character before it carries part of the secret too
  bool widen_right = false;  // and the one after it
};

struct Patterns {
  std::vector<Pattern> list;
  // The patterns by their first byte, and whether a byte can start a match at all (the first
  // byte of a pattern, or the start of an encoded byte).
  std::array<std::vector<std::size_t>, 256> by_first;
  std::array<bool, 256> starts{};
  // The two bytes (first << 8 | second) at which a match can start: a byte that can start one
  // followed by a line break or an encoded byte, an encoded byte, or the first two bytes of a
  // pattern. Looked up once per position of the text.
  std::bitset<65536> start_pairs;
};

// Fewer base64 characters than this are not looked for: too short to be told from other text.
constexpr std::size_t kShortestCore = 8;
// The shortest part of a secret that counts where a text is cut inside it.
constexpr std::size_t kShortestPart = 8;

struct Registry {
  std::mutex mutex;
  std::deque<std::string> secrets;  // the one held longest ago first
  std::shared_ptr<const Patterns> patterns = std::make_shared<const Patterns>();
};

Registry& registry() {
  static Registry r;
  return r;
}

bool is_lead(char c) { return c == '%' || c == '\\' || c == '&' || c == '+'; }

bool is_base64_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '-' || c == '_';
}

void add_base64_cores(const std::string& secret, std::vector<Pattern>& out) {
  for (std::size_t offset = 0; offset < 3; ++offset) {
    const std::string encoded = base64_encode(std::string(offset, '\0') + secret);
    // Character i carries bits [6i, 6i + 6) of the input; the secret's bits are [first, end).
    const std::size_t first = 8 * offset;
    const std::size_t end = 8 * (offset + secret.size());
    const std::size_t from = (first + 5) / 6;
    const std::size_t to = end / 6;
    if (to <= from || to - from < kShortestCore) continue;
    Pattern standard{encoded.substr(from, to - from), 6 * from > first, 6 * to < end};
    Pattern url_safe = standard;
    std::replace(url_safe.bytes.begin(), url_safe.bytes.end(), '+', '-');
    std::replace(url_safe.bytes.begin(), url_safe.bytes.end(), '/', '_');
    const bool differs = url_safe.bytes != standard.bytes;
    out.push_back(std::move(standard));
    if (differs) out.push_back(std::move(url_safe));
  }
}

std::shared_ptr<const Patterns> build(const std::deque<std::string>& secrets) {
  auto p = std::make_shared<Patterns>();
  for (const std::string& s : secrets) {
    p->list.push_back(Pattern{s, false, false});
    add_base64_cores(s, p->list);
  }
  for (std::size_t i = 0; i < p->list.size(); ++i) {
    const auto first = static_cast<unsigned char>(p->list[i].bytes.front());
    p->by_first[first].push_back(i);
    p->starts[first] = true;
    const std::string& bytes = p->list[i].bytes;
    if (bytes.size() > 1) p->start_pairs.set(first << 8U | static_cast<unsigned char>(bytes[1]));
  }
  for (const char c : {'%', '\\', '&', '+'}) p->starts[static_cast<unsigned char>(c)] = true;
  for (std::size_t first = 0; first < 256; ++first) {
    if (!p->starts[first]) continue;
    for (std::size_t second = 0; second < 256; ++second) {
      const char c = static_cast<char>(second);
      if (is_lead(static_cast<char>(first)) || is_lead(c) || c == '\r' || c == '\n')
        p->start_pairs.set(first << 8U | second);
    }
  }
  return p;
}

// The byte values that the text at one position can stand for, each with its length there.
struct Decoded {
  unsigned char byte;
  std::size_t len;
};
struct Decodings {
  static constexpr std::size_t kMax = 12;
  std::array<Decoded, kMax> at{};
  std::size_t n = 0;
  void add(unsigned value, std::size_t len) {
    if (n < kMax && value < 256) at[n++] = {static_cast<unsigned char>(value), len};
  }
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `digits` hex digits at `j`; their value, or -1.
long hex_at(std::string_view s, std::size_t j, std::size_t digits) {
  if (j > s.size() || s.size() - j < digits) return -1;
  long v = 0;
  for (std::size_t k = 0; k < digits; ++k) {
    const int h = hex_value(s[j + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

bool starts_with_at(std::string_view s, std::size_t j, std::string_view word) {
  return j <= s.size() && s.substr(j).starts_with(word);
}

// "%41", and encoded again: "%2541", "%252541".
void decode_percent(std::string_view s, std::size_t q, Decodings& d) {
  std::size_t j = q + 1;
  for (int level = 0; level < 3; ++level) {
    const long v = hex_at(s, j, 2);
    if (v < 0) return;
    d.add(static_cast<unsigned>(v), j + 2 - q);
    if (v != '%') return;
    j += 2;
  }
}

// Escapes of JSON and scripts, also escaped again (the backslash doubled): "\\" for a backslash,
// "\"", "\/", "\'", "\u0041", "\x41".
void decode_backslash(std::string_view s, std::size_t q, Decodings& d) {
  constexpr std::size_t kLongestRun = 8;
  std::size_t run = 0;
  while (q + run < s.size() && s[q + run] == '\\' && run < kLongestRun) ++run;
  if (run >= 2) d.add('\\', run);
  const std::size_t j = q + run;
  if (j >= s.size()) return;
  const char c = s[j];
  if (c == '"' || c == '/' || c == '\'') d.add(static_cast<unsigned char>(c), run + 1);
  if (c == 'u') {
    if (const long v = hex_at(s, j + 1, 4); v >= 0 && v < 0x80) d.add(static_cast<unsigned>(v), run + 5);
  }
  if (c == 'x') {
    if (const long v = hex_at(s, j + 1, 2); v >= 0) d.add(static_cast<unsigned>(v), run + 3);
  }
}

// HTML character references, also escaped again ("&amp;quot;").
void decode_entity(std::string_view s, std::size_t q, Decodings& d) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"quot;", '"'},   {"lt;", '<'},     {"gt;", '>'},    {"apos;", '\''},  {"equals;", '='}, {"colon;", ':'},
      {"sol;", '/'},    {"plus;", '+'},   {"excl;", '!'},  {"ast;", '*'},    {"dollar;", '$'}, {"num;", '#'},
      {"percnt;", '%'}, {"lpar;", '('},   {"rpar;", ')'},  {"comma;", ','},  {"period;", '.'}, {"semi;", ';'},
      {"quest;", '?'},  {"lowbar;", '_'}, {"bsol;", '\\'}, {"commat;", '@'}, {"verbar;", '|'}, {"Hat;", '^'},
      {"grave;", '`'},  {"tilde;", '~'},  {"lsqb;", '['},  {"rsqb;", ']'},   {"lcub;", '{'},   {"rcub;", '}'}};
  std::size_t j = q + 1;
  for (int level = 0; level < 2 && starts_with_at(s, j, "amp;"); ++level) {
    j += 4;
    d.add('&', j - q);
  }
  if (j < s.size() && s[j] == '#') {
    std::size_t k = j + 1;
    const bool hex = k < s.size() && (s[k] == 'x' || s[k] == 'X');
    if (hex) ++k;
    unsigned long v = 0;
    std::size_t digits = 0;
    for (; k < s.size() && digits < 8; ++k, ++digits) {
      const int h = hex ? hex_value(s[k]) : (s[k] >= '0' && s[k] <= '9' ? s[k] - '0' : -1);
      if (h < 0) break;
      v = v * (hex ? 16 : 10) + static_cast<unsigned long>(h);
    }
    if (digits > 0 && k < s.size() && s[k] == ';' && v < 0x80) d.add(static_cast<unsigned>(v), k + 1 - q);
    return;
  }
  for (const auto& [name, byte] : kNamed) {
    if (starts_with_at(s, j, name)) d.add(static_cast<unsigned char>(byte), j + name.size() - q);
  }
}

void decode_at(std::string_view s, std::size_t q, Decodings& d) {
  d.n = 0;
  d.add(static_cast<unsigned char>(s[q]), 1);
  switch (s[q]) {
    case '%':
      decode_percent(s, q, d);
      break;
    case '\\':
      decode_backslash(s, q, d);
      break;
    case '&':
      decode_entity(s, q, d);
      break;
    case '+':
      d.add(' ', 1);
      break;
    default:
      break;
  }
}

// A base64 character at `j`, plain or URL-encoded: its length, else 0.
std::size_t base64_char_at(std::string_view s, std::size_t j) {
  if (j >= s.size()) return 0;
  if (is_base64_char(s[j])) return 1;
  if (s[j] == '%' && j + 3 <= s.size()) {
    const long v = hex_at(s, j + 1, 2);
    if (v >= 0 && is_base64_char(static_cast<char>(v))) return 3;
  }
  return 0;
}

// The same, ending right before `j`.
std::size_t base64_char_before(std::string_view s, std::size_t j) {
  if (j >= 3 && base64_char_at(s, j - 3) == 3) return 3;
  return j >= 1 && is_base64_char(s[j - 1]) ? 1 : 0;
}

struct Scratch {
  std::vector<std::size_t> cur;
  std::vector<std::size_t> next;
  Decodings d;
};

void add_unique(std::vector<std::size_t>& v, std::size_t x) {
  if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}

// Past a line break ("\n", "\r\n") at `q` and the blanks that indent the next line; `q` when
// none stands there.
std::size_t past_line_break(std::string_view s, std::size_t q) {
  constexpr std::size_t kLongestIndent = 64;
  std::size_t r = q;
  if (r < s.size() && s[r] == '\r') ++r;
  if (r >= s.size() || s[r] != '\n') return q;
  ++r;
  for (std::size_t n = 0; r < s.size() && (s[r] == ' ' || s[r] == '\t') && n < kLongestIndent; ++n) ++r;
  return r;
}

// Where `rest` ends when it starts at `start`, each of its bytes plain or encoded in any of the
// ways above, a line break between two of them read past (the longest such end); npos when it
// does not stand there. Every way of reading the
// text is followed at once, so a byte that could be read two ways never costs more than a step.
// A text that ends after `at_end` bytes of `rest` or more counts as a match up to its end: the
// text may have been cut there (the tail of a log).
std::size_t match_end(std::string_view s, std::string_view rest, std::size_t start, Scratch& w,
                      std::size_t at_end = std::string_view::npos) {
  w.cur.assign(1, start);
  std::size_t matched = 0;
  for (const char want : rest) {
    mask_steps() += w.cur.size();
    // A secret may be wrapped across lines (a crash report's long line, base64 at 64 or 76
    // columns): a line break and the next line's indentation are read past.
    for (std::size_t n = 0; (matched > 0 || start > 0) && n < w.cur.size(); ++n) {
      if (const std::size_t q = past_line_break(s, w.cur[n]); q != w.cur[n]) add_unique(w.cur, q);
    }
    w.next.clear();
    for (const std::size_t q : w.cur) {
      if (q >= s.size()) {
        if (matched >= at_end) return s.size();
        continue;
      }
      if (!is_lead(s[q])) {
        if (s[q] == want) add_unique(w.next, q + 1);
        continue;
      }
      decode_at(s, q, w.d);
      for (std::size_t k = 0; k < w.d.n; ++k) {
        if (w.d.at[k].byte == static_cast<unsigned char>(want)) add_unique(w.next, q + w.d.at[k].len);
      }
    }
    if (w.next.empty()) return std::string_view::npos;
    w.cur.swap(w.next);
    ++matched;
  }
  return *std::max_element(w.cur.begin(), w.cur.end());
}

}  // namespace

void hold_secret(std::string_view secret) {
  if (secret.size() < kShortestHeldSecret) return;
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  if (!r.secrets.empty() && r.secrets.back() == secret) return;
  if (const auto it = std::find(r.secrets.begin(), r.secrets.end(), secret); it != r.secrets.end()) r.secrets.erase(it);
  r.secrets.emplace_back(secret);
  while (r.secrets.size() > kMaxHeldSecrets) r.secrets.pop_front();
  r.patterns = build(r.secrets);
}

std::vector<std::pair<std::size_t, std::size_t>> held_secret_ranges(std::string_view text) {
  std::shared_ptr<const Patterns> p;
  {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    p = r.patterns;
  }
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (p->list.empty() || text.empty()) return out;
  Scratch w;
  Decodings first;
  // A text cut inside a secret: the part at its start or its end, when long enough to tell.
  for (const Pattern& pat : p->list) {
    for (std::size_t k = 1; k + kShortestPart <= pat.bytes.size(); ++k) {
      const std::string_view rest = std::string_view(pat.bytes).substr(k);
      if (!is_lead(text[0]) && text[0] != rest.front()) continue;
      if (std::size_t end = match_end(text, rest, 0, w); end != std::string_view::npos) {
        if (pat.widen_right) end += base64_char_at(text, end);
        out.emplace_back(0, end);
      }
    }
  }
  const auto try_from = [&](std::size_t q, unsigned char byte, std::size_t len) {
    for (const std::size_t i : p->by_first[byte]) {
      const Pattern& pat = p->list[i];
      const std::string_view rest = std::string_view(pat.bytes).substr(1);
      // Most tries end at the next byte; look at it before starting the full match.
      const std::size_t next = q + len;
      if (!rest.empty() && next < text.size() && !is_lead(text[next]) && text[next] != rest.front() &&
          text[next] != '\r' && text[next] != '\n')
        continue;
      // (The text's last byte ends the secret's first `kShortestPart` ones or more: see above.)
      std::size_t end = match_end(text, rest, next, w, kShortestPart - 1);
      if (end == std::string_view::npos) continue;
      std::size_t begin = q;
      if (pat.widen_left) begin -= base64_char_before(text, begin);
      if (pat.widen_right) end += base64_char_at(text, end);
      out.emplace_back(begin, end);
    }
  };
  mask_steps() += text.size();
  for (std::size_t q = 0; q < text.size(); ++q) {
    const auto c = static_cast<unsigned char>(text[q]);
    if (q + 1 < text.size()) {
      if (!p->start_pairs[static_cast<std::size_t>(c) << 8U | static_cast<unsigned char>(text[q + 1])]) continue;
    } else if (!p->starts[c]) {
      continue;
    }
    if (!is_lead(text[q])) {
      try_from(q, c, 1);
      continue;
    }
    decode_at(text, q, first);
    for (std::size_t k = 0; k < first.n; ++k) try_from(q, first.at[k].byte, first.at[k].len);
  }
  return out;
}

}  // namespace qm
