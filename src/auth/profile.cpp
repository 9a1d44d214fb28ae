/*
 * Reads the signed-in player's profile and changes the worn cape over HTTP, turning transport
 * failures and statuses from 400 up into texts for the player. The profile request comes first,
 * then the pictures its skin and capes name are fetched one by one and embedded as Base64. A
 * failed profile request ends the call, while a failed picture only leaves a null. The token is
 * checked before a client is built, and no state is kept between calls.
 */
#include "auth/profile.hpp"

#include <chrono>

#include "auth/texture_base64.hpp"
#include "auth/texture_fetch.hpp"
#include "auth/texture_http.hpp"
#include "auth/xbox_http.hpp"
#include "core/error.hpp"
#include "net/endpoints.hpp"

namespace qm {
namespace {

constexpr std::string_view kProfileAgent = "Quillmora-Launcher/0.33";
constexpr auto kProfileTimeout = std::chrono::seconds(20);
constexpr std::string_view kSignInNotValid =
    "Your Microsoft sign-in is not valid any more. Add the account again in Settings > Accounts";

// A member of `obj` as sent, or null when `obj` is no object or lacks it.
Json member_or_null(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  return it != obj.end() ? *it : Json(nullptr);
}

// A missing, non-text or differently spelled state counts as inactive.
bool is_active(const Json& item) {
  const Json state = member_or_null(item, "state");
  return state.is_string() && state.get<std::string>() == "ACTIVE";
}

// The picture at the item's "url" as Base64, or null when it has none or it fails to arrive.
Json picture_of(const Json& item, const std::string& prefix) {
  const Json url = member_or_null(item, "url");
  if (!url.is_string()) return nullptr;
  try {
    // The failure stays with this one picture, so the rest of the profile still reaches the page.
    return base64_encode(fetch_texture(url.get<std::string>(), prefix));
  } catch (const Error&) {
    return nullptr;
  }
}

// Picks the first active skin, else the first listed one, and null when there is no list or it is
// empty. The pointer refers into `profile`, which must outlive it.
const Json* chosen_skin(const Json& profile) {
  const Json* skins = nullptr;
  if (profile.is_object()) {
    const auto it = profile.find("skins");
    // An empty list is left out here because front() below is undefined on it.
    if (it != profile.end() && it->is_array() && !it->empty()) skins = &*it;
  }
  if (skins == nullptr) return nullptr;
  for (const auto& s : *skins) {
    if (is_active(s)) return &s;
  }
  return &skins->front();
}

// Profile and cape replies are small JSON documents; the pictures they name are fetched apart.
HttpSettings profile_settings() {
  HttpSettings s = timed_settings(kProfileAgent, kProfileTimeout);
  s.max_body = kMaxJsonReply;
  return s;
}

std::string active_cape_url() { return game_services_base() + "/minecraft/profile/capes/active"; }

}  // namespace

std::string game_services_base() { return trim_base(endpoint("gameServices")); }

// Statuses 401 and 403 share one text because the player's remedy is the same: adding the account
// again.
std::string profile_error_text(const HttpResponse& response) {
  switch (response.status) {
    case 400:
      return "Mojang did not accept that";
    case 401:
    case 403:
      return std::string(kSignInNotValid);
    case 429:
      return "Too many requests. Try again in a minute";
    default:
      return "Network error: " + response.status_text();
  }
}

std::string profile_error_text(const HttpError& error) { return std::string("Network error: ") + error.text(); }

void require_profile_token(std::string_view token) {
  // What the services answer for a token they cannot use; such a token is never sent.
  if (!is_token_text(token)) throw Error(std::string(kSignInNotValid));
}

// Builds the page's view from one profile request. Members the reply lacks become null or a
// default, so a reply without skins still gives a complete object.
Json account_profile(std::string_view token) {
  require_profile_token(token);
  HttpClient client(profile_settings());
  HttpRequest req{.url = game_services_base() + "/minecraft/profile",
                  .headers = {{"Authorization", "Bearer " + std::string(token)}}};
  HttpResponse resp;
  try {
    resp = client.send(req);
  } catch (const HttpError& e) {
    throw Error(profile_error_text(e));
  }
  if (resp.status >= 400) throw Error(profile_error_text(resp));
  const Json profile = read_json_body(resp.body);

  const std::string prefix = texture_server_prefix();
  // These values stand when no skin is chosen: an empty skinId, the variant "CLASSIC" and a null
  // skin.
  std::string skin_id;
  std::string variant = "CLASSIC";
  Json skin = nullptr;
  if (const Json* chosen = chosen_skin(profile)) {
    const Json id = member_or_null(*chosen, "id");
    if (id.is_string()) skin_id = id.get<std::string>();
    const Json v = member_or_null(*chosen, "variant");
    if (v.is_string()) variant = v.get<std::string>();
    skin = picture_of(*chosen, prefix);
  }

  Json capes = Json::array();
  const Json listed = member_or_null(profile, "capes");
  if (listed.is_array()) {
    // Every listed cape gets an entry, even when its picture is missing, and the capes keep the
    // order of the reply. The fetches run in turn, so a long list lengthens the call.
    for (const auto& c : listed) {
      Json entry = Json::object();
      entry["active"] = is_active(c);
      // The alias and id are passed on as sent, with no check of their type.
      entry["alias"] = member_or_null(c, "alias");
      entry["id"] = member_or_null(c, "id");
      entry["png"] = picture_of(c, prefix);
      capes.push_back(std::move(entry));
    }
  }

  // Alphabetical member order.
  Json out = Json::object();
  out["capes"] = std::move(capes);
  out["id"] = member_or_null(profile, "id");
  out["name"] = member_or_null(profile, "name");
  out["skin"] = std::move(skin);
  out["skinId"] = skin_id;
  out["variant"] = variant;
  return out;
}

void set_cape(std::string_view token, const std::optional<std::string>& cape_id) {
  require_profile_token(token);
  if (cape_id) {
    // An id needs 1 to 64 ASCII letters, digits or hyphens: "ab-12" passes, while "" and "a_b" are
    // refused before any request.
    bool valid = !cape_id->empty() && cape_id->size() <= 64;
    for (const char c : *cape_id) {
      valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-');
    }
    if (!valid) throw Error("Invalid cape");
  }
  HttpClient client(profile_settings());
  HttpRequest req{.url = active_cape_url()};
  // Wearing a cape is a PUT with the id in a JSON body; taking it off is a DELETE on the same
  // address without a body.
  if (cape_id) {
    req.method = "PUT";
    req.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + std::string(token)}};
    req.body = Json{{"capeId", *cape_id}}.dump();
  } else {
    req.method = "DELETE";
    req.headers = {{"Authorization", "Bearer " + std::string(token)}};
  }
  HttpResponse resp;
  try {
    // The reply body is not needed: it is dropped as it arrives.
    resp = client.send(req, [](std::string_view) { return true; });
  } catch (const HttpError& e) {
    throw Error(profile_error_text(e));
  }
  if (resp.status >= 400) throw Error(profile_error_text(resp));
}

}  // namespace qm
