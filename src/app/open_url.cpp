#include "app/open_url.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/error.hpp"
#include "net/endpoints.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

// The sites a link may lead to: scheme, the service-address key of the host, and the path. Every
// path begins with "/", so a longer host name never matches; the device-login rows end in "/link"
// on purpose: any path starting with it is allowed.
struct LinkSite {
  std::string_view scheme;
  std::string_view host_key;
  std::string_view path;
  bool drop_www = false;  // the same host without its leading "www." label
};
constexpr std::array<LinkSite, 16> kSites = {{
    {"https://", "linkDeviceLogin", "/link"},
    {"https://", "linkDeviceLogin", "/link", true},
    {"https://", "linkAccount", "/"},
    {"https://", "linkGameSite", "/"},
    {"https://", "linkModrinth", "/"},
    {"https://", "linkPaste", "/"},
    {"https://", "linkProduct", "/"},
    {"http://", "linkDevServer", "/"},
    {"https://", "linkWiki", "/"},
    {"https://", "linkGithub", "/"},
    {"https://", "linkDiscord", "/developers/"},
    {"https://", "linkForums", "/"},
    {"https://", "linkSkyStats", "/"},
    {"https://", "linkSkyTools", "/"},
    {"https://", "linkBazaar", "/"},
    {"https://", "linkStatus", "/"},
}};

// What ShellExecute answers when nothing is registered to open a link.
constexpr int kNoAssociation = 31;

}  // namespace

std::vector<std::string> allowed_link_prefixes() {
  std::vector<std::string> out;
  out.reserve(kSites.size());
  const Json hosts = endpoints_json();  // one read of the address settings for all sites
  for (const auto& site : kSites) {
    std::string host = hosts.at(std::string(site.host_key)).get<std::string>();
    if (site.drop_www && host.starts_with("www.")) host.erase(0, 4);
    out.push_back(std::string(site.scheme) + host + std::string(site.path));
  }
  return out;
}

bool link_allowed(std::string_view url) {
  const auto prefixes = allowed_link_prefixes();
  const bool known =
      std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) { return url.starts_with(prefix); });
  return known && url.find_first_of("<>|\"^") == std::string_view::npos;
}

void open_url(std::string_view url) {
  if (!link_allowed(url)) throw Error("Address not allowed");
  if (!platform::shell_open(url)) {
    throw Error("Windows could not open the link (code " + std::to_string(kNoAssociation) + ")");
  }
}

}  // namespace qm
