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

// One poll of the token endpoint. `slow_down` tells that the service asked for a slower pace
// (RFC 8628 3.5): the caller waits 5 seconds longer before every later poll of this sign-in.
struct PollResult {
  std::optional<AccountData> account;  // set once the player has finished
  bool slow_down = false;
};
[[nodiscard]] PollResult ms_login_poll(std::string_view device_code);

// The poll's reply to the pages: the AccountData once signed in, {"slowDown": true} when the
// service asked for a slower pace, null while the sign-in is pending.
[[nodiscard]] Json write_poll_result(const PollResult& result);

// Trades a Microsoft refresh token for fresh tokens.
[[nodiscard]] AccountData ms_refresh(std::string_view refresh_token);

}  // namespace qm
