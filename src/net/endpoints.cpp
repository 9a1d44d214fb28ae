#include "net/endpoints.hpp"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "core/error.hpp"
#include "core/files.hpp"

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
};

Json overrides() {
  const char* file = std::getenv("QM_ENDPOINTS");
  if (file == nullptr || *file == '\0') return Json::object();
  const auto text = read_file(file);
  if (!text) throw Error(std::string("Could not read the service addresses in ") + file);
  Json j;
  try {
    j = parse_json(*text);
  } catch (const Error& e) {
    throw Error(std::string("The service addresses in ") + file + " are not valid JSON: " + e.what());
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

}  // namespace

std::string endpoint(std::string_view key) {
  for (const auto& d : kDefaults) {
    if (d.key != key) continue;
    const Json o = overrides();
    const auto it = o.find(key);
    return it != o.end() ? it->get<std::string>() : std::string(d.address);
  }
  throw std::logic_error("unknown service address key: " + std::string(key));
}

Json endpoints_json() {
  const Json o = overrides();
  Json out = Json::object();
  for (const auto& d : kDefaults) {
    const auto it = o.find(d.key);
    out[std::string(d.key)] = it != o.end() ? it->get<std::string>() : std::string(d.address);
  }
  return out;
}

}  // namespace qm
