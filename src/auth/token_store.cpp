#include "auth/token_store.hpp"

#include <atomic>
#include <string>
#include <string_view>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/held_secrets.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace {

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

bool valid_store(const Json& tokens) {
  if (!tokens.is_object() || tokens.size() > kMaxAccounts) return false;
  for (const auto& [id, entry] : tokens.items()) {
    if (!valid_id(id) || !entry.is_object() || entry.size() != 2) return false;
    if (!entry.contains("access") || !entry.contains("refresh")) return false;
    if (!valid_token(entry["access"]) || !valid_token(entry["refresh"])) return false;
  }
  return true;
}

}  // namespace

std::filesystem::path account_tokens_file() { return data_dir() / "account-tokens.json"; }

Json load_account_tokens() {
  const auto text = read_file(account_tokens_file(), Links::follow);
  if (!text) return Json::object();
  try {
    Json j = parse_json(*text);
    if (!valid_store(j)) return Json::object();
    hold_account_tokens(j);
    return j;
  } catch (const Error&) {
    return Json::object();
  }
}

namespace {

// Writes `text` readable by the current user only, beside `target`, and renames it over it.
void write_private(const std::filesystem::path& target, const std::string& text) {
  SafeFileWriter w(target, true);
  w.write(text);
  w.commit();
}

constexpr std::size_t kMaxNetworkToken = 5000;

}  // namespace

void save_account_tokens(const Json& tokens) {
  if (!valid_store(tokens)) throw Error("invalid tokens");
  hold_account_tokens(tokens);
  write_private(account_tokens_file(), tokens.dump());
}

std::filesystem::path network_token_file() { return data_dir() / "network-token.json"; }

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
  write_private(network_token_file(), Json{{"token", value}}.dump());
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
