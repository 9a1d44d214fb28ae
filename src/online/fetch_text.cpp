#include "online/fetch_text.hpp"

#include <chrono>

#include "core/error.hpp"
#include "core/utf8_text.hpp"
#include "net/endpoints.hpp"
#include "net/http.hpp"
#include "net/url_path.hpp"

namespace qm {

std::vector<std::string> fetch_text_prefixes() {
  return {endpoint("fetchVersionMeta"), endpoint("fetchVersionMetaOld"), endpoint("fetchLauncherContent"),
          endpoint("fetchGithubRepos")};
}

bool fetch_text_allowed(std::string_view url) {
  for (const unsigned char c : url) {
    // Control characters and blanks could split a request line or header; a backslash is read
    // as "/" by some parsers and not by others.
    if (c <= 0x20 || c == 0x7f || c == '\\') return false;
  }
  if (has_dot_segment(url)) return false;
  for (const auto& prefix : fetch_text_prefixes()) {
    if (!prefix.empty() && url.starts_with(prefix)) return true;
  }
  return false;
}

std::string fetch_text(std::string_view url) {
  if (!fetch_text_allowed(url)) throw Error("Address not allowed");
  // No redirects: the prefix check must hold for every address that is asked.
  HttpSettings settings;
  settings.connect_timeout = std::chrono::seconds(12);
  settings.read_timeout = std::chrono::seconds(12);
  settings.total_timeout = std::chrono::seconds(12);
  settings.max_redirects = 0;
  HttpClient client(settings);
  // A body past the limit is a failure, not a cut text that would look whole.
  std::string body;
  bool too_large = false;
  HttpResponse resp;
  try {
    resp = client.send(HttpRequest{.url = std::string(url)}, [&](std::string_view chunk) {
      if (body.size() + chunk.size() > kFetchTextLimit) {
        too_large = true;
        return false;
      }
      body.append(chunk);
      return true;
    });
  } catch (const HttpError& e) {
    if (too_large) {
      throw Error("Network error: " + std::string(url) + ": the reply is larger than " +
                  std::to_string(kFetchTextLimit) + " bytes");
    }
    throw Error("Network error: " + e.text());
  }
  // A redirect is not followed (it could leave the allowed prefixes): a failure too.
  if (resp.status >= 300) throw Error("Network error: " + resp.status_text());
  return utf8_lossy(body);
}

}  // namespace qm
