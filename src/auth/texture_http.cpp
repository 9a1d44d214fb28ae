/*
 * Bounds one request in time through its settings and in size through a counting callback, and
 * trims address text.
 */
#include "auth/texture_http.hpp"

#include <algorithm>

namespace qm {

HttpSettings timed_settings(std::string_view user_agent, std::chrono::seconds timeout) {
  HttpSettings s;
  s.user_agent = std::string(user_agent);
  // A timeout below the default connect limit lowers it; a longer one leaves it.
  s.connect_timeout = std::min(s.connect_timeout, timeout);
  s.read_timeout = timeout;
  s.total_timeout = timeout;
  return s;
}

HttpResponse send_limited(HttpClient& client, const HttpRequest& request, std::uint64_t limit) {
  std::string body;
  bool too_large = false;
  HttpResponse resp;
  try {
    resp = client.send(request, [&](std::string_view chunk) {
      // Checked before appending, so body never exceeds the limit; exactly `limit` bytes still
      // pass.
      if (body.size() + chunk.size() > limit) {
        too_large = true;
        return false;
      }
      body.append(chunk);
      return true;
    });
  } catch (const HttpError&) {
    // The flag tells the callback's own stop from a transport failure, as both arrive here as
    // HttpError.
    if (!too_large) throw;
    // Worded as every other network failure of these look-ups ("Network error: {}").
    throw BodyTooLarge("Network error: " + request.url + ": Network Error: the reply is larger than " +
                       std::to_string(limit) + " bytes");
  }
  resp.body = std::move(body);
  return resp;
}

std::string address_authority(std::string_view address) {
  const auto scheme = address.find("://");
  if (scheme != std::string_view::npos) address.remove_prefix(scheme + 3);
  return std::string(address.substr(0, address.find('/')));
}

std::string trim_base(std::string address) {
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

}  // namespace qm
