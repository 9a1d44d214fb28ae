#include "core/open_url.hpp"

#include <algorithm>
#include <array>

#include "core/error.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

// Every prefix ends its host with "/", so a longer host name never matches. The device-login
// rows end in "/link" on purpose: any path starting with it is allowed.
constexpr std::array<std::string_view, 16> kPrefixes = {
    "https://www.microsoft.com/link",   // device-login page
    "https://microsoft.com/link",       // the same, without "www"
    "https://login.live.com/",          // Microsoft account sign-in
    "https://www.minecraft.net/",       // the game's website
    "https://modrinth.com/",            // Modrinth
    "https://mclo.gs/",                 // log-paste service
    "https://quillmora.net/",           // the product's own web service
    "http://localhost:8788/",           // local development server
    "https://wiki.hypixel.net/",        // SkyBlock wiki shown by the wiki reader
    "https://github.com/",              // GitHub
    "https://discord.com/developers/",  // Discord developer portal
    "https://hypixel.net/",             // Hypixel forums
    "https://sky.shiiyu.moe/",          // SkyBlock player statistics
    "https://elitebot.dev/",            // SkyBlock tools
    "https://bazaartracker.com/",       // SkyBlock bazaar prices
    "https://status.hypixel.net/",      // Hypixel status page
};

// What ShellExecute answers when nothing is registered to open a link.
constexpr int kNoAssociation = 31;

}  // namespace

std::span<const std::string_view> allowed_link_prefixes() { return kPrefixes; }

bool link_allowed(std::string_view url) {
  const bool known =
      std::any_of(kPrefixes.begin(), kPrefixes.end(), [&](std::string_view prefix) { return url.starts_with(prefix); });
  return known && url.find_first_of("<>|\"^") == std::string_view::npos;
}

void open_url(std::string_view url) {
  if (!link_allowed(url)) throw Error("Address not allowed");
  if (!platform::shell_open(url)) {
    throw Error("Windows could not open the link (code " + std::to_string(kNoAssociation) + ")");
  }
}

}  // namespace qm
