#include "auth/xbox_chain.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "auth/xbox_http.hpp"
#include "core/error.hpp"
#include "core/held_secrets.hpp"
#include "core/utf8_text.hpp"
#include "net/endpoints.hpp"

namespace qm {
namespace {

constexpr std::uint64_t kDefaultGameTokenLife = 86400;

struct XboxUser {
  std::string token;
  std::string user_hash;
};

struct GameLogin {
  std::string access_token;
  std::uint64_t expires_in = kDefaultGameTokenLife;
};

XboxUser authenticate_xbox_user(HttpClient& client, const std::string& ms_access_token) {
  // nlohmann::json (not the ordered kind): members are written sorted by name.
  const nlohmann::json body = {
      {"Properties",
       {{"AuthMethod", "RPS"}, {"SiteName", endpoint("xboxSiteName")}, {"RpsTicket", "d=" + ms_access_token}}},
      {"RelyingParty", endpoint("xboxRelyingParty")},
      {"TokenType", "JWT"},
  };
  const JsonReply r = post_json(client, endpoint("xboxUserAuth") + "/user/authenticate", body);
  if (r.status != 200) throw Error("Xbox Live sign-in failed");
  const auto token = get_string(r.body, "Token");
  std::optional<std::string> hash;
  if (r.body.is_object()) {
    const auto claims = r.body.find("DisplayClaims");
    if (claims != r.body.end() && claims->is_object()) {
      const auto xui = claims->find("xui");
      if (xui != claims->end() && xui->is_array() && !xui->empty()) hash = get_string(xui->front(), "uhs");
    }
  }
  if (!token || !hash || !is_token_text(*token) || !is_token_text(*hash)) throw Error("Bad Xbox response");
  return {*token, *hash};
}

std::string xsts_failure(const Json& body) {
  const auto xerr = get_u64(body, "XErr");
  if (xerr == 2148916233ULL)
    return "This Microsoft account has no Xbox profile - sign in on the Xbox website once first";
  if (xerr == 2148916235ULL) return "Xbox Live is not available in your country";
  if (xerr == 2148916238ULL) return "This is a child account - add it to a Microsoft family first";
  return "Xbox security token failed";
}

std::string authorize_xsts(HttpClient& client, const std::string& user_token) {
  const nlohmann::json body = {
      {"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", nlohmann::json::array({user_token})}}},
      {"RelyingParty", endpoint("xstsRelyingParty")},
      {"TokenType", "JWT"},
  };
  const JsonReply r = post_json(client, endpoint("xboxXsts") + "/xsts/authorize", body);
  if (r.status != 200) throw Error(xsts_failure(r.body));
  const auto token = get_string(r.body, "Token");
  if (!token || !is_token_text(*token)) throw Error("Bad XSTS response");
  return *token;
}

GameLogin login_with_xbox(HttpClient& client, const XboxUser& user, const std::string& xsts_token) {
  const nlohmann::json body = {{"identityToken", "XBL3.0 x=" + user.user_hash + ";" + xsts_token}};
  const JsonReply r = post_json(client, endpoint("gameServices") + "/authentication/login_with_xbox", body);
  if (r.status != 200) throw Error("Minecraft sign-in failed");
  const auto token = get_string(r.body, "access_token");
  if (!token || !is_token_text(*token)) throw Error("Bad Minecraft response");
  return {*token, get_u64(r.body, "expires_in").value_or(kDefaultGameTokenLife)};
}

// The profile id as 8-4-4-4-12 groups in lower case: 32 hex digits, bare or already grouped.
// Anything else (missing, not text, another length, other characters) gives nullopt.
std::optional<std::string> profile_uuid(const Json& profile) {
  const auto id = get_string(profile, "id");
  if (!id) return std::nullopt;
  std::string bare;
  if (id->size() == 36) {
    for (const std::size_t at : {8, 13, 18, 23}) {
      if ((*id)[at] != '-') return std::nullopt;
    }
    for (std::size_t i = 0; i < id->size(); ++i) {
      if (i != 8 && i != 13 && i != 18 && i != 23) bare.push_back((*id)[i]);
    }
  } else {
    bare = *id;
  }
  if (bare.size() != 32 || !is_hex(bare)) return std::nullopt;
  for (char& c : bare) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return hyphenate_profile_id(bare);
}

// A player name as the game allows one: letters, digits and "_", at most 16. Older accounts keep
// names shorter than today's 3 characters, so no lower bound but one character.
bool is_player_name(std::string_view name) {
  if (name.empty() || name.size() > 16) return false;
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

std::uint64_t unix_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

AccountData read_profile(HttpClient& client, const GameLogin& login, const std::string& refresh_token) {
  HttpRequest req;
  req.url = endpoint("gameServices") + "/minecraft/profile";
  req.headers = {{"Authorization", "Bearer " + login.access_token}};
  const JsonReply r = send_for_json(client, req);
  if (r.status == 404) throw Error("This Microsoft account does not own Minecraft: Java Edition");
  if (r.status != 200) throw Error("Could not read your Minecraft profile");
  const std::uint64_t now = unix_now();
  // The name and id reach the game's command line, file names and the pages' account list
  // (matched by uuid): refused unless they have the game's own form.
  const auto uuid = profile_uuid(r.body);
  if (!uuid) throw Error("Your Minecraft profile cannot be used (its player id is not 32 hexadecimal digits)");
  AccountData out;
  out.name = get_string_or(r.body, "name", "Player");
  if (!is_player_name(out.name))
    throw Error("Your Minecraft profile cannot be used (its player name is not 1-16 letters, numbers or underscores)");
  out.uuid = *uuid;
  out.access_token = login.access_token;
  out.refresh_token = refresh_token;
  // A huge "expires_in" must not wrap round to a moment in the past.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  out.expires_at = login.expires_in > max - now ? max : now + login.expires_in;
  return out;
}

}  // namespace

AccountData complete_sign_in(const Json& token_reply) {
  const auto ms_access_token = get_string(token_reply, "access_token");
  if (!ms_access_token || !is_token_text(*ms_access_token)) throw Error("Bad Microsoft response");
  const std::string refresh_token = get_string_or(token_reply, "refresh_token", "");
  // The refresh token is kept and sent again later: it is held to the same rule.
  if (!refresh_token.empty() && !is_token_text(refresh_token)) throw Error("Bad Microsoft response");
  // Every token of the chain is held from the moment it arrives: each could turn up in an error.
  hold_secret(*ms_access_token);
  hold_secret(refresh_token);

  HttpClient client = sign_in_agent();
  const XboxUser user = authenticate_xbox_user(client, *ms_access_token);
  hold_secret(user.token);
  const std::string xsts_token = authorize_xsts(client, user.token);
  hold_secret(xsts_token);
  const GameLogin login = login_with_xbox(client, user, xsts_token);
  hold_secret(login.access_token);
  return read_profile(client, login, refresh_token);
}

}  // namespace qm
