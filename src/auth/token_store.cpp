#include "auth/token_store.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/held_secrets.hpp"
#include "core/instance_paths.hpp"
#include "core/utf8_text.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace {

constexpr std::string_view kAccountStoreName = "account-tokens.json";
constexpr std::string_view kNetworkStoreName = "network-token.json";

constexpr std::size_t kMaxIdLength = 64;
constexpr std::size_t kMaxTokenLength = 16 * 1024;
constexpr std::size_t kMaxAccounts = 256;

bool valid_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool valid_token(const Json& v) {
  if (!v.is_string()) return false;
  const auto& t = v.get_ref<const std::string&>();
  if (t.size() > kMaxTokenLength) return false;
  for (const char c : t) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// Every token of a store of the valid shape, so that no copy for support carries one.
void hold_account_tokens(const Json& tokens) {
  for (const auto& [id, entry] : tokens.items()) {
    hold_secret(entry["access"].get_ref<const std::string&>());
    hold_secret(entry["refresh"].get_ref<const std::string&>());
  }
}

bool valid_entry(const std::string& id, const Json& entry) {
  if (!valid_id(id) || !entry.is_object() || entry.size() != 2) return false;
  if (!entry.contains("access") || !entry.contains("refresh")) return false;
  return valid_token(entry["access"]) && valid_token(entry["refresh"]);
}

bool valid_store(const Json& tokens) {
  if (!tokens.is_object() || tokens.size() > kMaxAccounts) return false;
  for (const auto& [id, entry] : tokens.items()) {
    if (!valid_entry(id, entry)) return false;
  }
  return true;
}

// The entries of a stored document that have the valid shape: one bad entry costs only itself.
Json good_entries(const Json& stored) {
  Json out = Json::object();
  if (!stored.is_object()) return out;
  for (const auto& [id, entry] : stored.items()) {
    if (out.size() == kMaxAccounts) break;
    if (valid_entry(id, entry)) out[id] = entry;
  }
  return out;
}

// A stored file that is not a whole valid store (cut short, damaged, unreadable, with one bad
// entry) is renamed aside before a save replaces it, so no token it still holds is written over:
// "account-tokens.json.damaged-<seconds>[-n]", which is given back, readable by the current user
// only (a store others could read is made owner-only first). When it cannot be made owner-only or
// moved the save fails. A folder in its place is not the program's file and is left to the save
// itself (a link is refused before).
std::optional<std::filesystem::path> set_aside_damaged_store(const std::filesystem::path& file) {
  const auto info = platform::entry_info(file);
  if (!info || !info->is_file) return std::nullopt;
  if (const auto text = read_file(file, Links::never)) {
    try {
      if (valid_store(parse_json(*text))) return std::nullopt;
    } catch (const Error&) {
      // Not JSON: set aside below.
    }
  }
  std::error_code ec = platform::make_owner_only(file);
  if (ec) throw Error("The stored sign-ins could not be read or kept aside: " + platform::os_error_text(ec));
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A move that never replaces: an earlier copy set aside (or a name another writer just took) stays.
  for (int n = 0; n < 1000; ++n) {
    std::filesystem::path aside = file;
    aside += ".damaged-" + std::to_string(seconds) + (n == 0 ? "" : "-" + std::to_string(n));
    if (platform::entry_info(aside)) continue;
    ec = platform::rename_no_replace(file, aside);
    if (!ec) return aside;
    if (!platform::entry_info(aside)) break;
  }
  if (!ec) ec = std::make_error_code(std::errc::file_exists);
  throw Error("The stored sign-ins could not be read or kept aside: " + platform::os_error_text(ec));
}

// A store that is a link is the player's: read through, never written through or replaced (a
// plain file in its place would leave the tokens of removed accounts where it leads).
void refuse_linked_store(const std::filesystem::path& file) {
  const auto info = platform::entry_info(file);
  if (info && info->is_link) throw Error(linked_entry_text(path_to_string(file.filename())));
}

// Writes `text` readable by the current user only, beside `target`, and renames it over it.
void write_private(const std::filesystem::path& target, const std::string& text) {
  SafeFileWriter w(target, true);
  w.write(text);
  w.commit();
}

constexpr std::string_view kDamagedMark = "account-tokens.json.damaged-";

// The most one whole entry of a valid store takes in a file (its id, two tokens of the longest
// kind written with every byte escaped, the marks between them), with room for blanks.
constexpr std::size_t kEntrySpan = 256 * 1024;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skip_blanks(std::string_view s, std::size_t& at) {
  while (at < s.size() && is_blank(s[at])) ++at;
}

bool take(std::string_view s, std::size_t& at, char c) {
  skip_blanks(s, at);
  if (at >= s.size() || s[at] != c) return false;
  ++at;
  return true;
}

// The JSON text in quotes at `at` (after blanks), decoded; `at` then stands past it.
std::optional<std::string> read_string(std::string_view s, std::size_t& at) {
  skip_blanks(s, at);
  if (at >= s.size() || s[at] != '"') return std::nullopt;
  std::size_t end = at + 1;
  while (end < s.size() && s[end] != '"') {
    if (static_cast<unsigned char>(s[end]) < 0x20) return std::nullopt;
    end += s[end] == '\\' ? 2 : 1;
  }
  if (end >= s.size()) return std::nullopt;
  try {
    const Json v = parse_json(s.substr(at, end + 1 - at));
    at = end + 1;
    return v.get<std::string>();
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The entry of `id` written right after its quoted id at `at` (": {"access": ..., "refresh": ...}",
// either order), when it is whole and of the valid shape; `at` then stands past it.
std::optional<Json> read_entry(std::string_view s, std::size_t& at, const std::string& id) {
  std::size_t p = at;
  if (!take(s, p, ':') || !take(s, p, '{')) return std::nullopt;
  std::optional<std::string> access;
  std::optional<std::string> refresh;
  do {
    const auto key = read_string(s, p);
    auto& slot = key == "access" ? access : refresh;
    if (!key || (*key != "access" && *key != "refresh") || slot || !take(s, p, ':')) return std::nullopt;
    slot = read_string(s, p);
    if (!slot) return std::nullopt;
  } while (take(s, p, ','));
  if (!take(s, p, '}') || !access || !refresh) return std::nullopt;
  Json entry = {{"access", *access}, {"refresh", *refresh}};
  if (!valid_entry(id, entry)) return std::nullopt;
  at = p;
  return entry;
}

// Finds, in a copy that is no JSON store, the whole entries of the listed accounts, as the store
// writes them ("<id>": {"access": "...", "refresh": "..."}). The copy is read in pieces of any
// size; an entry cut at a piece's end is looked at again with the next piece.
class ListedEntryFinder {
 public:
  explicit ListedEntryFinder(const std::vector<std::string>& listed) : listed_(listed) {}

  void feed(std::string_view piece) {
    buf_.append(piece);
    scan(false);
  }

  [[nodiscard]] Json finish() {
    scan(true);
    return std::move(found_);
  }

 private:
  void scan(bool at_end) {
    const std::string_view s = buf_;
    std::size_t at = 0;
    while ((at = s.find('"', at)) != std::string_view::npos) {
      // An entry that may still run into the next piece waits for it.
      if (!at_end && s.size() - at < kEntrySpan) break;
      const std::size_t close = s.find('"', at + 1);
      if (close == std::string_view::npos) {
        at = s.size();
        break;
      }
      const std::string id(s.substr(at + 1, std::min(close - at - 1, kMaxIdLength + 1)));
      std::size_t after = close + 1;
      if (valid_id(id) && !found_.contains(id) && std::find(listed_.begin(), listed_.end(), id) != listed_.end()) {
        if (auto entry = read_entry(s, after, id)) {
          found_[id] = std::move(*entry);
          at = after;
          continue;
        }
      }
      ++at;
    }
    buf_.erase(0, std::min(at, buf_.size()));
  }

  const std::vector<std::string>& listed_;
  std::string buf_;
  Json found_ = Json::object();
};

// Leaves in a damaged copy only `kept` (entries of listed accounts), or removes it when that is
// nothing. A copy that cannot be written again without the others' tokens is removed too: no
// kept copy holds a token of an account that is gone.
void keep_only(const std::filesystem::path& copy, const Json& kept) {
  if (!kept.empty()) {
    try {
      write_private(copy, kept.dump());
      return;
    } catch (const Error&) {
      // Removed below.
    }
  }
  (void)platform::remove_file(copy);
}

// The damaged stores kept beside never outlive the accounts whose tokens they may hold: each
// keeps only the entries of the listed accounts (a readable one as they stand, one that is no
// JSON store the whole entries still found in it, written afresh as a store), and goes when none
// is left. With no Microsoft account listed every copy goes unread.
void prune_damaged_copies(const std::filesystem::path& file, const std::vector<std::string>& listed) {
  std::error_code ec;
  const auto entries = platform::list_folder_entries(file.parent_path(), ec);
  if (ec) return;
  const auto is_listed = [&](const std::string& id) {
    return std::find(listed.begin(), listed.end(), id) != listed.end();
  };
  for (const auto& e : entries) {
    const std::string name = path_to_string(e.name);
    if (!e.info.is_file || !name.starts_with(kDamagedMark) || is_temporary_name(name)) continue;
    const auto copy = file.parent_path() / e.name;
    if (listed.empty()) {
      (void)platform::remove_file(copy);
      continue;
    }
    std::optional<Json> stored;
    if (const auto text = read_file(copy, Links::never)) {
      try {
        stored = parse_json(*text);
      } catch (const Error&) {
        stored.reset();
      }
    }
    if (stored && stored->is_object()) {
      Json kept = Json::object();
      for (const auto& [id, entry] : stored->items()) {
        if (is_listed(id)) kept[id] = entry;
      }
      if (kept.size() != stored->size()) {
        keep_only(copy, kept);
      } else {
        // A copy set aside readable by others (by an earlier version) becomes the user's alone.
        (void)platform::make_owner_only(copy);
      }
      continue;
    }
    ListedEntryFinder finder(listed);
    try {
      read_file_chunks(copy, 0, Links::never, [&](std::string_view piece) { finder.feed(piece); });
    } catch (const Error&) {
      // Cannot be read now (held by another program): what it holds is unknown, so it is neither
      // cut nor lost; every later save looks again.
      (void)platform::make_owner_only(copy);
      continue;
    }
    keep_only(copy, finder.finish());
  }
}

}  // namespace

std::filesystem::path account_tokens_file() { return data_dir() / std::string(kAccountStoreName); }

Json load_account_tokens() {
  const auto file = account_tokens_file();
  const auto info = platform::entry_info(file);
  std::optional<std::string> text;
  if (info && info->is_file) {
    // The program's own file that cannot be read (held by another program, too big): the pages
    // are told, so that they never save over it as if it held nothing.
    try {
      text = read_file_or_throw(file, Links::never);
    } catch (const Error& e) {
      throw Error("The stored sign-ins could not be read: " + e.text());
    }
  } else {
    text = read_file(file, Links::follow);
  }
  if (!text) return Json::object();
  try {
    Json j = good_entries(parse_json(*text));
    hold_account_tokens(j);
    return j;
  } catch (const Error&) {
    return Json::object();
  }
}

namespace {

constexpr std::size_t kMaxNetworkToken = 5000;

}  // namespace

void save_account_tokens(const Json& tokens, const std::optional<std::vector<std::string>>& listed) {
  if (!valid_store(tokens)) throw Error("invalid tokens");
  hold_account_tokens(tokens);
  const auto file = account_tokens_file();
  refuse_linked_store(file);
  // The new store is whole beside the old one before a damaged one is moved aside: a save that
  // cannot be written (a full disk) leaves the stored file where it was.
  SafeFileWriter w(file, true);
  w.write(tokens.dump());
  const auto aside = set_aside_damaged_store(file);
  try {
    w.commit();
  } catch (const Error&) {
    // The new store did not take its place: the damaged one goes back where it was found.
    if (aside) (void)platform::rename_no_replace(*aside, file);
    throw;
  }
  if (listed) prune_damaged_copies(file, *listed);
}

std::filesystem::path network_token_file() { return data_dir() / std::string(kNetworkStoreName); }

std::string load_network_token() {
  const auto text = read_file(network_token_file(), Links::follow);
  if (!text) return {};
  try {
    const Json j = parse_json(*text);
    if (!j.is_object() || !j.contains("token") || !valid_token(j["token"])) return {};
    const auto& t = j["token"].get_ref<const std::string&>();
    if (t.size() > kMaxNetworkToken) return {};
    hold_secret(t);
    return t;
  } catch (const Error&) {
    return {};
  }
}

void save_network_token(std::string_view token) {
  const Json value = std::string(token);
  if (token.size() > kMaxNetworkToken || !valid_token(value)) throw Error("invalid sign-in token");
  hold_secret(token);
  if (token.empty()) {
    std::error_code ec;
    std::filesystem::remove(network_token_file(), ec);
    if (ec) throw Error(platform::os_error_text(ec));
    return;
  }
  refuse_linked_store(network_token_file());
  write_private(network_token_file(), Json{{"token", value}}.dump());
}

bool is_token_store_name(std::string_view name) {
  const std::string lower = ascii_lower(name);
  return lower.starts_with(kAccountStoreName) || lower.starts_with(kNetworkStoreName);
}

void hold_stored_tokens() {
  try {
    (void)load_account_tokens();
    (void)load_network_token();
  } catch (const Error&) {
    // No data folder yet: nothing is stored.
  }
}

}  // namespace qm
