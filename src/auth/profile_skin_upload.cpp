/*
 * Uploads a skin picture to the player's account as a multipart form. The token, arm model, Base64
 * text and picture are checked in that order, and only then is the body built and posted. Every
 * failure leaves as an Error with a text for the player, and a normal return means the service
 * answered with a status below 400.
 */
#include "auth/profile_skin_upload.hpp"

#include <chrono>

#include "auth/profile.hpp"
#include "auth/texture_base64.hpp"
#include "auth/texture_http.hpp"
#include "core/error.hpp"
#include "core/utf8_text.hpp"
#include "net/http.hpp"

namespace qm {
namespace {

// Both limits are inclusive and apply to the decoded picture, not to its longer Base64 text.
constexpr std::size_t kMinSkinBytes = 100;
constexpr std::size_t kMaxSkinBytes = 200000;

std::string upload_error_text(long status) {
  switch (status) {
    case 400:
      return "Mojang did not accept this skin (it must be a 64x64 PNG)";
    case 401:
    case 403:
      return "Your Microsoft sign-in is not valid any more. Add the account again in Settings > Accounts";
    case 429:
      return "Too many changes in a short time. Try again in a minute";
    default:
      // An empty text tells the caller to fall back on the general status text.
      return {};
  }
}

}  // namespace

std::string skin_upload_body(std::string_view boundary, std::string_view variant, std::string_view png) {
  const std::string b(boundary);
  std::string body;
  // The extra 300 bytes leave room for the boundary lines and part headers, to avoid regrowing
  // around the picture.
  body.reserve(png.size() + 300);
  body += "--" + b + "\r\n";
  body += "Content-Disposition: form-data; name=\"variant\"\r\n";
  body += "\r\n";
  body += std::string(variant) + "\r\n";
  body += "--" + b + "\r\n";
  body += "Content-Disposition: form-data; name=\"file\"; filename=\"skin.png\"\r\n";
  body += "Content-Type: image/png\r\n";
  body += "\r\n";
  // The picture is appended by length, so its zero bytes survive.
  body += png;
  body += "\r\n";
  // The two hyphens after the boundary mark the end of the form.
  body += "--" + b + "--\r\n";
  return body;
}

void upload_skin(std::string_view token, std::string_view png_b64, std::string_view variant) {
  require_profile_token(token);
  if (variant != "slim" && variant != "classic") throw Error("bad arm model");
  std::string png;
  try {
    png = base64_decode(trim_ascii_space(png_b64));
  } catch (const Error&) {
    throw Error("That skin picture is not valid");
  }
  // The size is tested after decoding. The escape ends at \x89 because P is not a hex digit.
  if (png.size() < kMinSkinBytes || png.size() > kMaxSkinBytes || !png.starts_with("\x89PNG")) {
    throw Error("The skin must be a PNG picture");
  }

  const auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The same boundary must appear in the Content-Type header and the body, or the service cannot
  // split the parts.
  const std::string boundary = "----quillmora" + std::to_string(nanos);
  HttpSettings settings = timed_settings("Quillmora-Launcher/0.18", std::chrono::seconds(25));
  settings.max_body = kMaxJsonReply;
  HttpClient client(settings);
  HttpRequest req{.method = "POST",
                  .url = game_services_base() + "/minecraft/profile/skins",
                  .headers = {{"Authorization", "Bearer " + std::string(token)},
                              {"Content-Type", "multipart/form-data; boundary=" + boundary}},
                  .body = skin_upload_body(boundary, variant, png)};
  HttpResponse resp;
  try {
    resp = client.send(req, [](std::string_view) { return true; });
  } catch (const HttpError& e) {
    throw Error(std::string("Network error: ") + e.text());
  }
  if (resp.status < 400) return;
  const std::string text = upload_error_text(resp.status);
  throw Error(text.empty() ? "Network error: " + resp.status_text() : text);
}

}  // namespace qm
