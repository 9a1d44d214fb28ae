#include "auth/token_store.hpp"

#include <atomic>
#include <string>
#include <string_view>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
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
  const auto text = read_file(account_tokens_file());
  if (!text) return Json::object();
  try {
    Json j = parse_json(*text);
    return valid_store(j) ? j : Json::object();
  } catch (const Error&) {
    return Json::object();
  }
}

void save_account_tokens(const Json& tokens) {
  if (!valid_store(tokens)) throw Error("invalid tokens");
  const auto target = account_tokens_file();
  SafeFileWriter w(target, true);
  w.write(tokens.dump());
  w.commit();
}

}  // namespace qm
