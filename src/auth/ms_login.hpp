#pragma once
// Microsoft sign-in by device code (OAuth 2.0 device authorization grant) and the refresh-token
// grant. Every successful token reply goes through the Xbox chain to an AccountData.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth/account_data.hpp"
#include "core/json.hpp"

namespace qm {

struct DeviceCode {
  std::string user_code;
  std::string verification_uri;
  std::string device_code;
  std::uint64_t interval = 5;
  std::uint64_t expires_in = 900;
};

// {userCode, verificationUri, deviceCode, interval, expiresIn} in that order.
[[nodiscard]] Json write_device_code(const DeviceCode& code);

// Asks Microsoft for a device code.
[[nodiscard]] DeviceCode ms_login_start();

// One poll of the token endpoint: nullopt while the player has not finished yet.
[[nodiscard]] std::optional<AccountData> ms_login_poll(std::string_view device_code);

// Trades a Microsoft refresh token for fresh tokens.
[[nodiscard]] AccountData ms_refresh(std::string_view refresh_token);

}  // namespace qm
