#include "net/endpoints.hpp"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "core/error.hpp"
#include "core/files.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

struct Endpoint {
  std::string_view key;
  std::string_view address;
};

// Keep one entry per service; the README lists every key.
constexpr Endpoint kDefaults[] = {
    {"versionManifest", "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json"},
    {"libraries", "https://libraries.minecraft.net"},
    {"assets", "https://resources.download.minecraft.net"},
    {"javaRuntimes", "https://launchermeta.mojang.com"},
    {"fabricMeta", "https://meta.fabricmc.net"},
    {"quiltMeta", "https://meta.quiltmc.org"},
    {"forgeFiles", "https://files.minecraftforge.net"},
    {"forgeMaven", "https://maven.minecraftforge.net"},
    {"neoforgeMaven", "https://maven.neoforged.net"},
    {"msDeviceCode", "https://login.live.com"},
    {"msToken", "https://login.live.com"},
    {"msDeviceLogin", "https://www.microsoft.com/link"},
    {"msScopeHost", "user.auth.xboxlive.com"},
    {"msClientId", "00000000402b5328"},
    {"xboxUserAuth", "https://user.auth.xboxlive.com"},
    {"xboxXsts", "https://xsts.auth.xboxlive.com"},
    {"xboxSiteName", "user.auth.xboxlive.com"},
    {"xboxRelyingParty", "http://auth.xboxlive.com"},
    {"xstsRelyingParty", "rp://api.minecraftservices.com/"},
    {"gameServices", "https://api.minecraftservices.com"},
    {"playerLookup", "https://api.mojang.com"},
    {"sessionServer", "https://sessionserver.mojang.com"},
    {"textureServer", "https://textures.minecraft.net"},
    {"skinFallback", "https://mc-heads.net"},
    {"pasteApi", "https://api.mclo.gs"},
    // Download prefixes (scheme, host, "/") of mods and modpacks, compared byte for byte.
    {"modrinthCdn", "https://cdn.modrinth.com/"},
    // Modrinth's web API (version 2) and website, called by the pages.
    {"modrinthApi", "https://api.modrinth.com/v2"},
    {"modrinthSite", "https://modrinth.com"},
    {"packGithub", "https://github.com/"},
    {"packGithubRaw", "https://raw.githubusercontent.com/"},
    {"packGitlab", "https://gitlab.com/"},
    // Hosts that GitHub's site redirects its downloads to: release files (two generations of its
    // file host) and source archives. Followed only for an address under "packGithub".
    {"packGithubFiles", "https://objects.githubusercontent.com/"},
    {"packGithubReleaseFiles", "https://release-assets.githubusercontent.com/"},
    {"packGithubArchives", "https://codeload.github.com/"},
    // Address prefixes (compared byte for byte) that the pages may fetch as text.
    {"fetchVersionMeta", "https://piston-meta.mojang.com/"},
    {"fetchVersionMetaOld", "https://launchermeta.mojang.com/"},
    {"fetchLauncherContent", "https://launchercontent.mojang.com/"},
    {"fetchGithubRepos", "https://api.github.com/repos/"},
    // The public DNS-over-HTTPS resolver (JSON interface) asked for game servers' SRV records.
    {"dohResolver", "https://cloudflare-dns.com"},
    // Host names of the sites that links may open.
    {"linkDeviceLogin", "www.microsoft.com"},
    {"linkAccount", "login.live.com"},
    {"linkGameSite", "www.minecraft.net"},
    {"linkModrinth", "modrinth.com"},
    {"linkPaste", "mclo.gs"},
    {"linkProduct", "quillmora.net"},
    {"linkDevServer", "localhost:8788"},
    {"linkWiki", "wiki.hypixel.net"},
    {"linkGithub", "github.com"},
    {"linkDiscord", "discord.com"},
    {"linkForums", "hypixel.net"},
    {"linkSkyStats", "sky.shiiyu.moe"},
    {"linkSkyTools", "elitebot.dev"},
    {"linkBazaar", "bazaartracker.com"},
    {"linkStatus", "status.hypixel.net"},
    // The product's own web service (the relay's allowed origin and the pages' default server),
    // and the two loopback origins of a local development copy of it.
    {"netService", "https://quillmora.net"},
    {"netDevByName", "http://localhost:8788"},
    {"netDevByAddress", "http://127.0.0.1:8788"},
    // The community wiki's MediaWiki API script.
    {"wikiApi", "https://wiki.hypixel.net/api.php"},
};

// With QM_NO_PUBLIC_ENDPOINTS=1 (the tests set it) every default written as a web address points
// at a closed port on 127.0.0.1 instead, its scheme and path kept, so a run that sets no fake for
// a service fails at once rather than reaching the public host. An address added to the table
// above is covered without further work.
bool no_public_defaults() { return platform::environment_variable("QM_NO_PUBLIC_ENDPOINTS").value_or("") == "1"; }

std::string closed_form(std::string_view address) {
  for (const std::string_view scheme : {std::string_view("https://"), std::string_view("http://")}) {
    if (!address.starts_with(scheme)) continue;
    const std::string_view rest = address.substr(scheme.size());
    const auto slash = rest.find('/');
    return std::string(scheme) + "127.0.0.1:9" + std::string(slash == std::string_view::npos ? "" : rest.substr(slash));
  }
  return std::string(address);
}

std::string default_address(const Endpoint& d) {
  return no_public_defaults() ? closed_form(d.address) : std::string(d.address);
}

Json read_overrides(const std::string& file) {
  const auto text = read_file(utf8_path(file), Links::follow);
  if (!text) throw Error(std::string("Could not read the service addresses in ") + file);
  Json j;
  try {
    j = parse_json(*text);
  } catch (const Error& e) {
    throw Error(std::string("The service addresses in ") + file + " are not valid JSON: " + e.text());
  }
  if (!j.is_object()) throw Error(std::string("The service addresses in ") + file + " must be a JSON object");
  for (const auto& [key, value] : j.items()) {
    bool known = false;
    for (const auto& d : kDefaults) known = known || d.key == key;
    if (!known) throw Error("Unknown service address \"" + key + "\" in " + file);
    if (!value.is_string()) throw Error("The service address \"" + key + "\" in " + file + " must be text");
  }
  return j;
}

// The overrides as read once for the current QM_ENDPOINTS (its file is read again only when the
// variable names another file, or after reload_endpoints). A failure is kept and given again.
struct Cache {
  std::mutex mutex;
  bool loaded = false;
  std::string file;
  std::shared_ptr<const Json> overrides;
  std::string error;
};

Cache& cache() {
  static Cache c;
  return c;
}

std::shared_ptr<const Json> overrides() {
  const std::string file = platform::environment_variable("QM_ENDPOINTS").value_or("");
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  if (!c.loaded || c.file != file) {
    c.loaded = true;
    c.file = file;
    c.overrides.reset();
    c.error.clear();
    try {
      c.overrides = std::make_shared<const Json>(file.empty() ? Json::object() : read_overrides(file));
    } catch (const Error& e) {
      c.error = e.text();
    }
  }
  if (!c.overrides) throw Error(c.error);
  return c.overrides;
}

}  // namespace

void reload_endpoints() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  c.loaded = false;
}

std::string endpoint(std::string_view key) {
  for (const auto& d : kDefaults) {
    if (d.key != key) continue;
    const auto o = overrides();
    const auto it = o->find(key);
    return it != o->end() ? it->get<std::string>() : default_address(d);
  }
  throw std::logic_error("unknown service address key: " + std::string(key));
}

Json endpoints_json() {
  const auto o = overrides();
  Json out = Json::object();
  for (const auto& d : kDefaults) {
    const auto it = o->find(d.key);
    out[std::string(d.key)] = it != o->end() ? it->get<std::string>() : default_address(d);
  }
  return out;
}

}  // namespace qm
