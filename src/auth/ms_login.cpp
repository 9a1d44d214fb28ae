/*
 * Signs a player in through stateless calls: one obtains a device code, repeated polls trade it
 * for tokens, and a later refresh trades the stored refresh token for new ones. A token reply with
 * status 200 goes to complete_sign_in, which yields the AccountData. Codes and refresh tokens are
 * passed to hold_secret before the request that carries them, and failure texts use only fixed
 * sentences, a status number or a checked OAuth code.
 */
#include "auth/ms_login.hpp"

#include "auth/xbox_chain.hpp"
#include "auth/xbox_http.hpp"
#include "core/error.hpp"
#include "core/held_secrets.hpp"
#include "net/endpoints.hpp"

namespace qm {
namespace {

std::string scope() { return "service::" + endpoint("msScopeHost") + "::MBI_SSL"; }

std::string token_url() { return endpoint("msToken") + "/oauth20_token.srf"; }

// OAuth error codes are short words of printable ASCII without '"' or '\'. Anything else in the
// reply's "error" member is not passed on, so that no text of the server (which could hold a
// code or token) reaches the page.
bool is_oauth_error_code(std::string_view code) {
  if (code.empty() || code.size() > 64) return false;
  for (const char c : code) {
    // Where char is signed, bytes above 0x7F are negative and fail the first test; where it is
    // unsigned, they fail the second.
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

Json write_device_code(const DeviceCode& code) {
  Json out = Json::object();
  out["userCode"] = code.user_code;
  out["verificationUri"] = code.verification_uri;
  out["deviceCode"] = code.device_code;
  out["interval"] = code.interval;
  out["expiresIn"] = code.expires_in;
  return out;
}

DeviceCode ms_login_start() {
  HttpClient client = sign_in_agent();
  const JsonReply r =
      post_form(client, endpoint("msDeviceCode") + "/oauth20_connect.srf",
                {{"client_id", endpoint("msClientId")}, {"scope", scope()}, {"response_type", "device_code"}});
  if (r.status != 200) throw Error("Microsoft sign-in is unavailable right now (" + std::to_string(r.status) + ")");
  if (!r.body.is_object()) throw Error("Bad response");
  DeviceCode out;
  const auto user_code = get_string(r.body, "user_code");
  if (!user_code) throw Error("Bad response");
  out.user_code = *user_code;
  // The address has a configured substitute, while a reply without user_code or device_code ends
  // the sign-in.
  out.verification_uri = get_string(r.body, "verification_uri").value_or(endpoint("msDeviceLogin"));
  const auto device_code = get_string(r.body, "device_code");
  if (!device_code) throw Error("Bad response");
  out.device_code = *device_code;
  hold_secret(out.device_code);
  // Without these members the page polls every 5 seconds and the code counts as valid for 900
  // seconds, or 15 minutes.
  out.interval = get_u64(r.body, "interval").value_or(5);
  out.expires_in = get_u64(r.body, "expires_in").value_or(900);
  return out;
}

Json write_poll_result(const PollResult& result) {
  if (result.account) return write_account_data(*result.account);
  if (result.slow_down) return Json{{"slowDown", true}};
  return nullptr;
}

PollResult ms_login_poll(std::string_view device_code) {
  hold_secret(device_code);
  HttpClient client = sign_in_agent();
  const JsonReply r = post_form(client, token_url(),
                                {{"client_id", endpoint("msClientId")},
                                 {"device_code", std::string(device_code)},
                                 {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}});
  if (r.status == 200) return {complete_sign_in(r.body), false};
  const auto error = get_string(r.body, "error");
  // An empty optional equals none of these literals, so a reply without an error code reaches the
  // last throw.
  if (error == "authorization_pending") return {};
  if (error == "slow_down") return {std::nullopt, true};
  if (error == "expired_token" || error == "bad_verification_code") throw Error("The code expired - start again");
  if (error == "authorization_declined") throw Error("Sign-in was declined");
  // A code that contains the device code is withheld too. The empty test is needed because
  // find("") returns 0, which would make every error code unusable.
  const bool usable =
      error && is_oauth_error_code(*error) && (device_code.empty() || error->find(device_code) == std::string::npos);
  throw Error("Sign-in failed (" + (usable ? *error : std::string("unknown error")) + ")");
}

AccountData ms_refresh(std::string_view refresh_token) {
  // Text that cannot be a token gets the same answer as a refused one, without a request.
  if (!is_token_text(refresh_token)) throw Error("Your Microsoft session expired - please sign in again");
  hold_secret(refresh_token);
  HttpClient client = sign_in_agent();
  const JsonReply r = post_form(client, token_url(),
                                {{"client_id", endpoint("msClientId")},
                                 {"refresh_token", std::string(refresh_token)},
                                 {"grant_type", "refresh_token"},
                                 {"scope", scope()}});
  if (r.status != 200) throw Error("Your Microsoft session expired - please sign in again");
  return complete_sign_in(r.body);
}

}  // namespace qm
