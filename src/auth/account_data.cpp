/*
 * Converts a finished sign-in into the JSON object the pages store, and adds hyphens to a bare
 * profile id.
 */
#include "auth/account_data.hpp"

#include <vector>

namespace qm {

Json write_account_data(const AccountData& data) {
  Json out = Json::object();
  out["name"] = data.name;
  out["uuid"] = data.uuid;
  out["accessToken"] = data.access_token;
  out["refreshToken"] = data.refresh_token;
  out["expiresAt"] = data.expires_at;
  return out;
}

std::string hyphenate_profile_id(std::string_view id) {
  // Count characters, not bytes, so that a multi-byte character is never split.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < id.size(); ++i) {
    // UTF-8 continuation bytes have the top bits 10, so starts collects the byte offset of each
    // character.
    if ((static_cast<unsigned char>(id[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  if (starts.size() != 32) return std::string(id);
  std::string out;
  std::size_t from = 0;
  // For 32 ASCII digits the cuts fall at bytes 8, 12, 16 and 20.
  for (const std::size_t cut : {8, 12, 16, 20}) {
    out.append(id.substr(from, starts[cut] - from));
    out.push_back('-');
    from = starts[cut];
  }
  out.append(id.substr(from));
  return out;
}

}  // namespace qm
