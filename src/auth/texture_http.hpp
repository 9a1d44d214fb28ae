#pragma once
// One request whose reply body is read only up to a limit, telling a transport failure apart
// from a body that is too large: the profile, lookup and picture requests report them differently.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "net/http.hpp"

namespace qm {

// The body went past the limit; its text is the HTTP client's description of that.
class BodyTooLarge : public Error {
 public:
  using Error::Error;
};

// Settings for a request of `user_agent` whose whole exchange must end within `timeout`.
[[nodiscard]] HttpSettings timed_settings(std::string_view user_agent, std::chrono::seconds timeout);

// Sends `request` and reads at most `limit` body bytes. Throws BodyTooLarge past the limit and
// HttpError for a transport failure.
[[nodiscard]] HttpResponse send_limited(HttpClient& client, const HttpRequest& request, std::uint64_t limit);

// The part of an address after its scheme up to the first "/": host and port.
[[nodiscard]] std::string address_authority(std::string_view address);

// A service base address without trailing "/".
[[nodiscard]] std::string trim_base(std::string address);

}  // namespace qm
