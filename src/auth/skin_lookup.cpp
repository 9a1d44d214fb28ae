#include "auth/skin_lookup.hpp"

#include <atomic>
#include <optional>
#include <system_error>

#include "auth/texture_base64.hpp"
#include "auth/texture_fetch.hpp"
#include "auth/texture_http.hpp"
#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "net/endpoints.hpp"
#include "net/http.hpp"

namespace qm {
namespace {

constexpr std::uint64_t kMaxLookupBody = 10485760;
constexpr std::string_view kPlayerNotFound = "Player not found";

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool valid_player_name(std::string_view name) {
  if (name.size() < 3 || name.size() > 16) return false;
  for (const char c : name) {
    if (!is_name_char(c)) return false;
  }
  return true;
}

// Player ids go into the next request's address, so only the 32 hex digits of a real id pass.
bool valid_player_id(std::string_view id) { return id.size() == 32 && is_hex(id); }

std::string lower(std::string_view s) { return ascii_lower(s); }

// A cache file that can be read, parsed and dated, with whether it is still fresh.
struct CachedCopy {
  SkinData data;
  bool fresh = false;
};

std::optional<CachedCopy> read_cache(const fs::path& file) {
  std::error_code ec;
  // Only a plain file is a copy (the stream reader throws on a folder).
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  const auto modified = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  const auto text = read_file(file, Links::follow);
  if (!text) return std::nullopt;
  auto data = read_skin_data(*text);
  if (!data) return std::nullopt;
  const auto now = fs::file_time_type::clock::now();
  // A date in the future is a wrong clock, not a fresh copy.
  const bool fresh = modified <= now && now - modified < kSkinCacheLifetime;
  return CachedCopy{std::move(*data), fresh};
}

void write_cache(const fs::path& file, const SkinData& data) {
  // Two lookups of one name may write at once: each writes its own temporary file.
  try {
    write_file_replacing(file, write_skin_data(data), writer_part_suffix());
  } catch (const Error&) {
    // A cache that cannot be written only costs a lookup next time.
  }
}

// Steps against the game's services; throws qm::Error with the failure text.
SkinData lookup_at_game_services(const std::string& name) {
  const std::string found = get_lookup_text(trim_base(endpoint("playerLookup")) + "/users/profiles/minecraft/" + name);
  Json player;
  try {
    player = parse_json(found);
  } catch (const Error&) {
    throw Error(std::string(kPlayerNotFound));
  }
  const auto id = player.is_object() ? get_string(player, "id") : std::nullopt;
  if (!id) throw Error(std::string(kPlayerNotFound));
  if (!valid_player_id(*id)) throw Error("The player lookup answered with an invalid player id");
  const auto spelled = get_string(player, "name");

  const Json profile = parse_json(
      get_lookup_text(trim_base(endpoint("sessionServer")) + "/session/minecraft/profile/" + *id + "?unsigned=true"));
  const Json* property = nullptr;
  if (profile.is_object()) {
    const auto props = profile.find("properties");
    if (props != profile.end() && props->is_array()) {
      for (const auto& p : *props) {
        if (p.is_object() && get_string(p, "name") == std::optional<std::string>("textures")) {
          property = &p;
          break;
        }
      }
    }
  }
  const auto value = property != nullptr ? get_string(*property, "value") : std::nullopt;
  if (!value) throw Error("This player has no skin data");
  const Json decoded = parse_json(base64_decode(*value));

  const Json* textures = nullptr;
  if (decoded.is_object()) {
    const auto it = decoded.find("textures");
    if (it != decoded.end() && it->is_object()) textures = &*it;
  }
  const Json* skin = nullptr;
  if (textures != nullptr) {
    const auto it = textures->find("SKIN");
    if (it != textures->end() && it->is_object()) skin = &*it;
  }
  const auto skin_url = skin != nullptr ? get_string(*skin, "url") : std::nullopt;
  if (!skin_url) throw Error("This player uses a default skin");
  bool slim = false;
  if (const auto meta = skin->find("metadata"); meta != skin->end() && meta->is_object()) {
    slim = get_string(*meta, "model") == std::optional<std::string>("slim");
  }

  const std::string prefix = texture_server_prefix();
  std::optional<std::string> cape;
  if (const auto c = textures->find("CAPE"); c != textures->end() && c->is_object()) {
    if (const auto url = get_string(*c, "url")) {
      try {
        cape = base64_encode(fetch_texture(*url, prefix));
      } catch (const Error&) {
        // A missing cape picture leaves the player without a cape, not without a skin.
      }
    }
  }
  const std::string skin_b64 = base64_encode(fetch_texture(*skin_url, prefix));
  return SkinData{spelled.value_or(name), skin_b64, slim, std::move(cape), "mojang"};
}

}  // namespace

std::string get_lookup_text(const std::string& address) {
  // Public look-ups without a token: a service that moved may redirect.
  HttpSettings settings = timed_settings("Quillmora/0.5.0", std::chrono::seconds(8));
  settings.max_redirects = kFollowRedirects;
  HttpClient client(settings);
  HttpResponse resp;
  try {
    resp = send_limited(client, HttpRequest{.url = address}, kMaxLookupBody);
  } catch (const BodyTooLarge&) {
    throw;
  } catch (const HttpError& e) {
    throw Error(std::string("Network error: ") + e.text());
  }
  if (resp.status == 404 || resp.status == 204) throw Error(std::string(kPlayerNotFound));
  if (resp.status == 429) throw Error(std::string(kRateLimitedMarker));
  if (resp.status >= 400) throw Error("Network error: " + resp.status_text());
  return utf8_lossy(resp.body);
}

SkinData lookup_skin(App&, std::string_view typed) {
  const std::string name(trim_ascii_space(typed));
  // The name becomes a file name and part of an address: only the game's name characters pass.
  if (!valid_player_name(name)) throw Error("Enter a valid Minecraft username");

  const fs::path folder = data_dir() / "skincache";
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const fs::path file = folder / (lower(name) + ".json");

  const auto cached = read_cache(file);
  if (cached && cached->fresh) {
    SkinData d = cached->data;
    d.source = "cache";
    return d;
  }

  std::string failure;
  try {
    SkinData fresh = lookup_at_game_services(name);
    write_cache(file, fresh);
    return fresh;
  } catch (const Error& e) {
    failure = e.text();
  }
  if (failure == kPlayerNotFound) throw Error(failure);
  if (cached) {
    SkinData d = cached->data;
    d.source = "cache";
    return d;
  }
  const std::string fallback = trim_base(endpoint("skinFallback"));
  try {
    return SkinData{name, base64_encode(fetch_texture(fallback + "/skin/" + name, fallback + "/skin/")), std::nullopt,
                    std::nullopt, "backup"};
  } catch (const Error&) {
    // The fallback's own failure is not what the player needs to hear.
  }
  if (failure == kRateLimitedMarker) throw Error("Mojang is limiting requests right now - wait a minute and try again");
  throw Error(failure);
}

}  // namespace qm
