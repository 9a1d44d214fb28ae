#pragma once
// The relay from the pages to the product's own web service: one JSON request (`net_api`) or one
// cosmetic file (`net_file`), only for the service's origin or a local development copy of it,
// and only for paths under "/api/". Stateless: the sign-in token comes with every call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace qm {

// Largest cosmetic file; a longer one is a failure (a cut picture would look whole).
inline constexpr std::uint64_t kNetFileLimit = 600000;
// Largest JSON answer of the service.
inline constexpr std::uint64_t kNetApiLimit = 4ULL * 1024 * 1024;
// Longest sign-in token.
inline constexpr std::size_t kNetTokenMax = 5000;

// The three origins a call may go to: the service's (a setting) and the two loopback
// development origins, compared byte for byte.
[[nodiscard]] std::vector<std::string> net_allowed_origins();

struct NetApiRequest {
  std::string base;
  std::string method;
  std::string path;
  std::optional<std::string> body;
  std::optional<std::string> token;
};

// The checks of `net_api` in their order; throws qm::Error with the first failing one's text.
void check_net_api(const NetApiRequest& r);
// The checks of `net_file`.
void check_net_file(std::string_view base, std::string_view path);

// {status, body}: any answer with a status line, its body as JSON or null.
[[nodiscard]] Json relay_request(const NetApiRequest& r);
// {status, b64}: the file in base64 for a status below 400, else the empty text.
[[nodiscard]] Json relay_fetch_file(std::string_view base, std::string_view path);

}  // namespace qm
