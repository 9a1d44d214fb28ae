#include "core/json.hpp"

#include <functional>
#include <set>

#include "core/error.hpp"

namespace qm {
namespace {

constexpr int kMaxDepth = 128;

struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};

// Line and column (1-based) of the byte at `offset` (0-based).
Position position_of(std::string_view text, std::size_t offset) {
  Position p;
  const std::size_t end = offset < text.size() ? offset : text.size();
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++p.line;
      p.column = 0;
    } else {
      ++p.column;
    }
  }
  ++p.column;
  return p;
}

[[noreturn]] void fail_at(std::string_view text, std::size_t offset, std::string_view message) {
  const Position p = position_of(text, offset);
  throw Error(std::string(message) + " at line " + std::to_string(p.line) + " column " + std::to_string(p.column));
}

// Refuses nesting deeper than kMaxDepth before the reader sees it.
void check_depth(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) fail_at(text, i, "recursion limit exceeded");
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
}

// nlohmann's text without its "[json.exception...] parse error at line x, column y: " lead.
std::string reader_message(const nlohmann::json::parse_error& e) {
  std::string m = e.what();
  const auto colon = m.find(": ");
  if (colon != std::string::npos) m = m.substr(colon + 2);
  // The reader quotes the whole token it last read, however long (a megabyte string): only its
  // end, where the fault is, is kept.
  constexpr std::string_view kLastRead = "last read: '";
  constexpr std::size_t kKeptBytes = 100;
  const auto quote = m.find(kLastRead);
  const auto end = quote == std::string::npos ? std::string::npos : m.rfind('\'');
  if (end != std::string::npos && end > quote + kLastRead.size() + kKeptBytes) {
    const std::size_t from = end - kKeptBytes;
    m = m.substr(0, quote + kLastRead.size()) + "..." + m.substr(from);
  }
  return m;
}

// The reader's message in the words of the program's other JSON texts. "unexpected end of input"
// holds "expected end of input" too: the input that ended early is checked first.
std::string reader_text(const std::string& m) {
  const auto has = [&m](std::string_view part) { return m.find(part) != std::string::npos; };
  if (has("missing closing quote")) return "EOF while parsing a string";
  if (has("unexpected end of input")) {
    if (has("while parsing object")) return "EOF while parsing an object";
    if (has("while parsing array")) return "EOF while parsing a list";
    return "EOF while parsing a value";
  }
  if (has("expected end of input")) return "trailing characters";
  // The reader quotes what it last read as raw bytes: anything but printable ASCII is written as
  // its code, so the text stays one line of valid text whatever the reply held.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : m) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      out += "<0x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
      out += '>';
    }
  }
  return out;
}

// Follows the parser's events to know where it is, and notes member names seen twice.
class DuplicateFinder {
 public:
  explicit DuplicateFinder(std::vector<std::string>& out) : out_(out) {}

  bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        frames_.push_back(Frame{event == Json::parse_event_t::object_start, child_pointer(), {}, {}, 0});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        frames_.pop_back();
        break;
      case Json::parse_event_t::key: {
        Frame& f = frames_.back();
        f.key = parsed.get<std::string>();
        if (!f.keys.insert(f.key).second) out_.push_back((f.at / f.key).to_string());
        break;
      }
      case Json::parse_event_t::value:
        (void)child_pointer();
        break;
    }
    return true;
  }

 private:
  struct Frame {
    bool object;
    Json::json_pointer at;
    std::set<std::string> keys;
    std::string key;
    std::size_t index;
  };
  // Where the value that starts now sits; an array moves on to its next index.
  Json::json_pointer child_pointer() {
    if (frames_.empty()) return Json::json_pointer();
    Frame& f = frames_.back();
    if (f.object) return f.at / f.key;
    return f.at / f.index++;
  }

  std::vector<std::string>& out_;
  std::vector<Frame> frames_;
};

[[noreturn]] void fail_parse(std::string_view text, const nlohmann::json::exception& error) {
  if (const auto* e = dynamic_cast<const nlohmann::json::parse_error*>(&error)) {
    const std::size_t offset = e->byte > 0 ? e->byte - 1 : 0;
    fail_at(text, offset, reader_text(reader_message(*e)));
  }
  // A number too large for a double ("1e400"): the reader names the token, not its place.
  const std::string what = error.what();
  const auto open = what.find('\'');
  const auto close = open == std::string::npos ? std::string::npos : what.find('\'', open + 1);
  const std::size_t at =
      close == std::string::npos ? std::string_view::npos : text.find(what.substr(open + 1, close - open - 1));
  fail_at(text, at == std::string_view::npos ? text.size() : at, "number out of range");
}

// Whether the byte at `at` lies inside a JSON string.
bool inside_string(std::string_view text, std::size_t at) {
  bool in_string = false;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (in_string && text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      in_string = !in_string;
    }
  }
  return in_string;
}

// The reader takes a NUL byte for the end of the text, so a reply holding one would read as cut
// short there (or as whole, with what follows ignored). A NUL is never valid JSON: the text is judged
// up to it, and the NUL itself is the fault when what comes before it is fine or merely unfinished.
void check_nul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return;
  const std::string_view head = text.substr(0, nul);
  bool whole = true;
  try {
    [[maybe_unused]] const nlohmann::json parsed = nlohmann::json::parse(head);
  } catch (const nlohmann::json::parse_error& e) {
    const std::string m = reader_message(e);
    if (m.find("unexpected end of input") == std::string::npos &&
        m.find("missing closing quote") == std::string::npos) {
      fail_parse(head, e);
    }
    whole = false;
  } catch (const nlohmann::json::exception& e) {
    fail_parse(head, e);
  }
  const char* fault = whole                      ? "trailing characters"
                      : inside_string(text, nul) ? "control character (\\u0000-\\u001F) found while parsing a string"
                                                 : "expected value";
  fail_at(text, nul, fault);
}

// Checks made before the reader sees the text.
void check_text(std::string_view text) {
  // The reader would skip a byte-order mark silently; one JSON value may not start with one.
  if (text.starts_with("\xEF\xBB\xBF")) fail_at(text, 0, "expected value");
  check_depth(text);
  check_nul(text);
}

Json parse_checked(std::string_view text, std::vector<std::string>* duplicate_keys) {
  check_text(text);
  try {
    if (duplicate_keys != nullptr) {
      DuplicateFinder finder(*duplicate_keys);
      return Json::parse(text, std::ref(finder));
    }
    return Json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    fail_parse(text, e);
  }
}

}  // namespace

Json parse_json(std::string_view text) { return parse_checked(text, nullptr); }

nlohmann::json parse_json_unordered(std::string_view text) {
  check_text(text);
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    fail_parse(text, e);
  }
}

Json parse_json(std::string_view text, std::vector<std::string>& duplicate_keys) {
  return parse_checked(text, &duplicate_keys);
}

Json read_json_body(std::string_view body) {
  try {
    return parse_json(body);
  } catch (const Error& e) {
    throw Error(std::string("Failed to read JSON: ") + e.text());
  }
}

const Json& require_member(const Json& obj, std::string_view key, std::string_view what) {
  if (!obj.is_object()) throw Error(std::string(what) + " is not a JSON object");
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) throw Error(std::string(what) + " has no \"" + std::string(key) + "\"");
  return *it;
}

std::string require_string(const Json& obj, std::string_view key, std::string_view what) {
  const Json& v = require_member(obj, key, what);
  if (!v.is_string()) throw Error(std::string(what) + ": \"" + std::string(key) + "\" is not a string");
  return v.get<std::string>();
}

std::optional<std::string> get_string(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string get_string_or(const Json& obj, std::string_view key, std::string_view fallback) {
  auto s = get_string(obj, key);
  return s ? *s : std::string(fallback);
}

std::optional<std::uint64_t> get_u64(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

bool get_bool_or(const Json& obj, std::string_view key, bool fallback) {
  if (!obj.is_object()) return fallback;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

}  // namespace qm
