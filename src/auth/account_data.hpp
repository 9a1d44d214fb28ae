#pragma once
// The result of a Microsoft sign-in or refresh, as the pages store it.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace qm {

struct AccountData {
  std::string name;
  std::string uuid;
  std::string access_token;      // the game services' access token
  std::string refresh_token;     // Microsoft's refresh token; empty when the token reply had none
  std::uint64_t expires_at = 0;  // Unix seconds at which access_token expires
};

// {name, uuid, accessToken, refreshToken, expiresAt} in that order.
[[nodiscard]] Json write_account_data(const AccountData& data);

// A profile id as the pages show it: 32 characters become 8-4-4-4-12 groups joined by "-";
// any other length passes unchanged.
[[nodiscard]] std::string hyphenate_profile_id(std::string_view id);

}  // namespace qm
