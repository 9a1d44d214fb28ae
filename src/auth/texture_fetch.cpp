/*
 * Rewrites an address to https, matches it against the caller's prefix before any client exists,
 * then puts the reply through size, status and PNG signature checks in that order.
 */
#include "auth/texture_fetch.hpp"

#include <chrono>

#include "auth/texture_http.hpp"
#include "core/error.hpp"
#include "net/endpoints.hpp"
#include "net/http.hpp"

namespace qm {

// The closing slash ends the host, so a longer host name that merely begins with it does not
// match.
std::string texture_server_prefix() { return "https://" + address_authority(endpoint("textureServer")) + "/"; }

std::string fetch_texture(std::string_view address, std::string_view allowed_prefix) {
  std::string url;
  for (std::size_t i = 0; i < address.size();) {
    if (address.substr(i).starts_with("http://")) {
      url += "https://";
      i += 7;
    } else {
      url += address[i++];
    }
  }
  if (!url.starts_with(allowed_prefix)) throw Error("Unexpected texture address");

  // No redirects: the prefix check must hold for every address that is asked.
  HttpSettings settings = timed_settings("Quillmora/0.5.0", std::chrono::seconds(8));
  settings.max_redirects = 0;
  HttpClient client(settings);
  HttpResponse resp;
  try {
    resp = send_limited(client, HttpRequest{.url = url}, kMaxPictureBytes);
  } catch (const BodyTooLarge&) {
    // Its text already begins with "Network error: ", so it passes unchanged.
    throw;
  } catch (const HttpError& e) {
    throw Error(std::string("Network error: ") + e.text());
  }
  if (resp.status >= 400) throw Error("Network error: " + resp.status_text());
  if (resp.body.size() <= 3 || !resp.body.starts_with("\x89PNG")) {
    throw Error("The skin server did not return an image");
  }
  return std::move(resp.body);
}

}  // namespace qm
