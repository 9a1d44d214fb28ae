// Microsoft device-code sign-in and the Xbox / game-service chain, against fake services over TLS.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/data_dir.hpp"
#include "net/endpoints.hpp"
#include "support/fake_server.hpp"
#include "support/invoke.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::error_of;
using test::invoke;

constexpr const char* kFormType = "application/x-www-form-urlencoded";
// Sent as client_id unless the addresses file sets msClientId.
constexpr const char* kClientId = "00000000402b5328";
// Already percent-encoded, as the form body carries it: %3A is a colon, so the scope reads
// service::user.auth.xboxlive.com::MBI_SSL.
constexpr const char* kScope = "service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL";

// The reply a path gives until answer() replaces it. A 3xx status makes the handler add a Location
// header as well.
struct Canned {
  int status = 200;
  std::string body;
};

// Copies of what one request carried, because the request object is gone once the handler returns.
struct Seen {
  std::string method;
  std::string path;
  std::string body;
  std::string content_type;
  std::string accept;
  std::string agent;
  std::string authorization;
};

// The four services of a sign-in, each a TLS fake answering with the canned reply of its path.
class SignIn : public test::TempHomeTest {
 protected:
  // Builds a chain in which each step succeeds; a test then spoils single replies. The replies
  // come first because the handlers look their path up with at(), which throws for a path that has
  // none. Nearly every token value contains the word SECRET, so one search finds a leak of any of
  // them.
  void SetUp() override {
    answer("/oauth20_connect.srf", 200,
           R"({"user_code":"ABCD-1234","device_code":"DEVICE-SECRET-1","verification_uri":"https://example.test/link",)"
           R"("interval":5,"expires_in":900,"message":"Enter the code"})");
    answer("/oauth20_token.srf", 200,
           R"({"token_type":"bearer","access_token":"MS-ACCESS-SECRET","refresh_token":"MS-REFRESH-SECRET",)"
           R"("expires_in":3600})");
    answer(
        "/user/authenticate", 200,
        R"({"IssueInstant":"2026-01-01T00:00:00Z","Token":"XBL-USER-SECRET","DisplayClaims":{"xui":[{"uhs":"UHS42"}]}})");
    answer("/xsts/authorize", 200, R"({"Token":"XSTS-SECRET","DisplayClaims":{"xui":[{"uhs":"UHS42"}]}})");
    answer("/authentication/login_with_xbox", 200,
           R"({"username":"u","access_token":"GAME-ACCESS-SECRET","token_type":"Bearer","expires_in":7200})");
    answer("/minecraft/profile", 200, R"({"id":"0123456789abcdef0123456789abcdef","name":"Alex","skins":[]})");

    route(ms, "/oauth20_connect.srf", true);
    route(ms, "/oauth20_token.srf", true);
    route(xbox, "/user/authenticate", true);
    route(xsts, "/xsts/authorize", true);
    route(game, "/authentication/login_with_xbox", true);
    route(game, "/minecraft/profile", false);
    // The target of the redirect test. It answers with tokens, so a redirect that was followed
    // would look like a success, and it is routed for GET and POST because a 307 keeps the
    // request's method.
    answer("/elsewhere", 200, R"({"access_token":"X","Token":"X"})");
    route(game, "/elsewhere", true);
    route(game, "/elsewhere", false);
    // The servers start after their routes are in place, so no request can meet a half-built route
    // table.
    for (auto* s : {&ms, &xbox, &xsts, &game}) {
      s->start();
      // A server stopped before its loop runs would never end; wait until it serves.
      ASSERT_TRUE(test::wait_for([s] { return s->server().is_running(); }));
    }

    ::setenv("QM_CA_FILE", test::test_ca().ca_file.c_str(), 1);
    // These are base addresses: the client adds paths such as /oauth20_token.srf itself. One fake
    // serves both Microsoft steps, and the game fake serves the login and the profile.
    addresses = {{"msDeviceCode", ms.url()},
                 {"msToken", ms.url()},
                 {"xboxUserAuth", xbox.url()},
                 {"xboxXsts", xsts.url()},
                 {"gameServices", game.url()}};
    write_addresses();
  }
  // The environment belongs to the whole process, so what is left set here would point later tests
  // at servers that have ended.
  void TearDown() override {
    ::unsetenv("QM_ENDPOINTS");
    ::unsetenv("QM_CA_FILE");
  }

  // Makes the present content of `addresses` count. A test changes members first and then calls
  // this; a changed member has no effect before the file is written and reloaded.
  void write_addresses() {
    const auto file = home.root() / "endpoints.json";
    test::write_text(file, addresses.dump());
    ::setenv("QM_ENDPOINTS", path_to_string(file).c_str(), 1);
    // Comes last, because the file and the variable that names it must both be in place when the
    // addresses are read again.
    reload_endpoints();
  }

  // Replaces the path's earlier reply. It takes the mutex itself, so it must not be called while
  // the caller holds it: std::mutex cannot be locked twice by one thread.
  void answer(const std::string& path, int status, std::string body) {
    std::lock_guard lock(mutex);
    canned[path] = Canned{status, std::move(body)};
  }

  // Registers the path once. The reply is looked up when a request comes in, so a test can change
  // it between two calls without a new route. The path is captured by value because the handler
  // outlives this call.
  void route(test::FakeServer& srv, const std::string& path, bool post) {
    auto handler = [this, path](const httplib::Request& req, httplib::Response& res) {
      // Held to the end of the handler: the reference c points into the map, and answer() could
      // change that entry while the reply is being copied.
      std::lock_guard lock(mutex);
      // Recorded before the reply is made, so by the time a command returns, its requests can be
      // found with at().
      seen.push_back(Seen{req.method, req.path, req.body, req.get_header_value("Content-Type"),
                          req.get_header_value("Accept"), req.get_header_value("User-Agent"),
                          req.get_header_value("Authorization")});
      const Canned& c = canned.at(path);
      res.status = c.status;
      // redirect_to stays empty except in the redirect test, the one place where a 3xx is canned.
      if (c.status / 100 == 3) res.set_header("Location", redirect_to);
      // A body that starts with "<" is labelled as a web page, like the error page of a front
      // server. The rest is called JSON even when it is not, so the client has to judge the text
      // and not the label.
      res.set_content(c.body, c.body.starts_with("<") ? "text/html" : "application/json");
    };
    if (post) {
      srv.post(path, handler);
    } else {
      srv.get(path, handler);
    }
  }

  // Requests that reached `path`, in order.
  std::vector<Seen> at(const std::string& path) {
    // The result is a copy, so the caller can read it without the lock while the servers keep
    // recording.
    std::lock_guard lock(mutex);
    std::vector<Seen> out;
    for (const auto& s : seen) {
      if (s.path == path) out.push_back(s);
    }
    return out;
  }

  // Whole seconds since the Unix epoch, the unit of expiresAt.
  static std::uint64_t now() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  }

  // The default is the device code the canned start reply hands out, so a poll continues that
  // sign-in.
  Reply poll(const std::string& code = "DEVICE-SECRET-1") {
    return invoke(app, "ms_login_poll", {{"deviceCode", code}});
  }
  // The default differs from the refresh token in the canned reply, so a test can tell the token
  // sent from the token received.
  Reply refresh(const std::string& token = "OLD-REFRESH-SECRET") {
    return invoke(app, "ms_refresh", {{"refreshToken", token}});
  }

  App app;
  test::FakeServer ms{true}, xbox{true}, xsts{true}, game{true};
  Json addresses;
  // Guards canned, seen and redirect_to, which the server threads use while the test thread
  // changes them.
  std::mutex mutex;
  std::map<std::string, Canned> canned;
  std::vector<Seen> seen;
  std::string redirect_to;
};

// No failure text may carry a token, whatever the fakes answered.
void expect_no_secret(const std::string& text) { EXPECT_EQ(text.find("SECRET"), std::string::npos) << text; }

TEST_F(SignIn, DeviceCodeSignInYieldsAccountData) {
  const Reply start = invoke(app, "ms_login_start", Json::object());
  ASSERT_TRUE(start.ok) << start.error;
  // The service's snake_case names become camelCase, and its "message" is dropped. Comparing the
  // text pins the member order too.
  EXPECT_EQ(start.value.dump(),
            R"({"userCode":"ABCD-1234","verificationUri":"https://example.test/link","deviceCode":"DEVICE-SECRET-1",)"
            R"("interval":5,"expiresIn":900})");
  const auto asked = at("/oauth20_connect.srf");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].body, std::string("client_id=") + kClientId + "&scope=" + kScope + "&response_type=device_code");
  EXPECT_EQ(asked[0].content_type, kFormType);
  EXPECT_EQ(asked[0].agent, "Quillmora/0.5.0");

  // expiresAt is worked out from a clock reading somewhere inside the call, so it is held between
  // two readings. An exact comparison would fail whenever a second ticks over during the poll.
  const std::uint64_t before = now();
  const Reply done = poll();
  const std::uint64_t after = now();
  ASSERT_TRUE(done.ok) << done.error;
  // The 7200 comes from the game login's expires_in. The Microsoft token's 3600 must not be used,
  // since accessToken is the game's token.
  const auto expires = done.value.at("expiresAt").get<std::uint64_t>();
  EXPECT_GE(expires, before + 7200);
  EXPECT_LE(expires, after + 7200);
  // The parts come from three replies: name and uuid from the profile, accessToken and expiry from
  // the game login, refreshToken from the Microsoft token reply. The 32-digit id is written with
  // hyphens in the 8-4-4-4-12 form.
  EXPECT_EQ(done.value.dump(),
            R"({"name":"Alex","uuid":"01234567-89ab-cdef-0123-456789abcdef","accessToken":"GAME-ACCESS-SECRET",)"
            R"("refreshToken":"MS-REFRESH-SECRET","expiresAt":)" +
                std::to_string(expires) + "}");

  const auto token = at("/oauth20_token.srf");
  ASSERT_EQ(token.size(), 1u);
  // The grant type is urn:ietf:params:oauth:grant-type:device_code with its colons encoded. No
  // scope is sent here, unlike in the start and refresh requests.
  EXPECT_EQ(token[0].body,
            std::string("client_id=") + kClientId +
                "&device_code=DEVICE-SECRET-1&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code");
  EXPECT_EQ(token[0].content_type, kFormType);

  // The JSON bodies of the chain, members sorted by name, compact.
  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"/user/authenticate",
       R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=MS-ACCESS-SECRET","SiteName":"user.auth.xboxlive.com"},)"
       R"("RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})"},
      {"/xsts/authorize", R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["XBL-USER-SECRET"]},)"
                          R"("RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})"},
      {"/authentication/login_with_xbox", R"({"identityToken":"XBL3.0 x=UHS42;XSTS-SECRET"})"},
  };
  // The bodies show how each reply feeds the next request: MS-ACCESS-SECRET goes out as
  // "d=MS-ACCESS-SECRET", the XBL-USER-SECRET it earns goes into UserTokens, and the XSTS-SECRET
  // from that step is joined with the user hash UHS42 to make the identityToken.
  for (const auto& [path, body] : bodies) {
    const auto got = at(path);
    ASSERT_EQ(got.size(), 1u) << path;
    EXPECT_EQ(got[0].method, "POST") << path;
    EXPECT_EQ(got[0].body, body) << path;
    EXPECT_EQ(got[0].content_type, "application/json") << path;
    EXPECT_EQ(got[0].accept, "application/json") << path;
    EXPECT_EQ(got[0].agent, "Quillmora/0.5.0") << path;
    // These steps carry their token in the body, so a header with one would be a leak.
    EXPECT_EQ(got[0].authorization, "") << path;
  }
  const auto profile = at("/minecraft/profile");
  ASSERT_EQ(profile.size(), 1u);
  EXPECT_EQ(profile[0].method, "GET");
  // The last step is the one that uses a header, with the game's token and not one of the earlier
  // ones.
  EXPECT_EQ(profile[0].authorization, "Bearer GAME-ACCESS-SECRET");
  EXPECT_EQ(profile[0].agent, "Quillmora/0.5.0");
}

TEST_F(SignIn, DeviceCodeReplies) {
  struct Row {
    int status;
    std::string body;
    std::string expected;  // the reply's JSON, or the error text
  };
  // Missing or unusable values get defaults: interval 5, expiresIn 900 and the built-in address. A
  // fraction (2.5), a negative number and a number given as text ("900") count as unusable, while
  // an interval of 0 is kept. The two codes have no default, so without them the reply is refused.
  // In the 503 row the status decides, although the body would have been usable.
  const std::vector<Row> rows = {
      {200, R"({"user_code":"U","device_code":"D","interval":3,"expires_in":600})",
       R"({"userCode":"U","verificationUri":"https://www.microsoft.com/link","deviceCode":"D","interval":3,"expiresIn":600})"},
      {200, R"({"user_code":"U","device_code":"D","verification_uri":7,"interval":2.5})",
       R"({"userCode":"U","verificationUri":"https://www.microsoft.com/link","deviceCode":"D","interval":5,"expiresIn":900})"},
      {200, R"({"user_code":"U","device_code":"D","verification_uri":"v","interval":-1,"expires_in":-3})",
       R"({"userCode":"U","verificationUri":"v","deviceCode":"D","interval":5,"expiresIn":900})"},
      {200, R"({"user_code":"U","device_code":"D","verification_uri":"v","interval":0,"expires_in":"900"})",
       R"({"userCode":"U","verificationUri":"v","deviceCode":"D","interval":0,"expiresIn":900})"},
      {200, R"({"device_code":"D"})", "Bad response"},
      {200, R"({"user_code":"U"})", "Bad response"},
      {200, R"({"user_code":5,"device_code":"D"})", "Bad response"},
      {200, "<html>busy</html>", "Bad response"},
      {200, R"(["user_code"])", "Bad response"},
      {200, "", "Bad response"},
      {503, R"({"user_code":"U","device_code":"D"})", "Microsoft sign-in is unavailable right now (503)"},
      {400, R"({"error":"invalid_client"})", "Microsoft sign-in is unavailable right now (400)"},
  };
  for (const auto& row : rows) {
    answer("/oauth20_connect.srf", row.status, row.body);
    const Reply r = invoke(app, "ms_login_start", Json::object());
    // One column serves both outcomes: the JSON text of a success or the message of a failure.
    EXPECT_EQ(r.ok ? r.value.dump() : r.error, row.expected) << row.status << " " << row.body;
  }
}

TEST_F(SignIn, PollAnswersWhileNotSignedIn) {
  // Made of letters only, so its length of 200 is the one thing that keeps it from being shown.
  const std::string long_code(200, 'x');
  struct Row {
    int status;
    std::string body;
    std::string expected;  // the reply's JSON ("null" while pending), else the error text
  };
  // The error member alone decides: the slow_down row whose description says authorization_pending
  // still gives slowDown. Short codes made of letters and underscores are shown in brackets, and
  // the rest becomes "unknown error". The invalid_grant row also shows that the description is not
  // repeated, as it holds the device code.
  const std::vector<Row> rows = {
      {400, R"({"error":"authorization_pending","error_description":"waiting"})", "null"},
      // A slower pace is asked for: told apart from a plain pending reply.
      {400, R"({"error":"slow_down"})", R"({"slowDown":true})"},
      {400, R"({"error":"slow_down","error_description":"authorization_pending"})", R"({"slowDown":true})"},
      {400, R"({"error":"expired_token"})", "The code expired - start again"},
      {400, R"({"error":"bad_verification_code"})", "The code expired - start again"},
      {400, R"({"error":"authorization_declined"})", "Sign-in was declined"},
      {400, R"({"error":"invalid_grant","error_description":"DEVICE-SECRET-1"})", "Sign-in failed (invalid_grant)"},
      {401, R"({"error":"unauthorized_client"})", "Sign-in failed (unauthorized_client)"},
      {400, R"({"error":5})", "Sign-in failed (unknown error)"},
      {400, R"({"error_description":"x"})", "Sign-in failed (unknown error)"},
      {400, "", "Sign-in failed (unknown error)"},
      {500, "<html><body>Internal error</body></html>", "Sign-in failed (unknown error)"},
      // Text that is not an OAuth error code is not passed on: it could carry a secret.
      {400, R"({"error":")" + long_code + R"("})", "Sign-in failed (unknown error)"},
      {400, R"({"error":"bad DEVICE-SECRET-1"})", "Sign-in failed (unknown error)"},
      {400, R"({"error":"line\nbreak"})", "Sign-in failed (unknown error)"},
  };
  for (const auto& row : rows) {
    answer("/oauth20_token.srf", row.status, row.body);
    // Pending and slow_down are successes and not errors, so a caller can keep polling on any ok
    // reply that has no account data.
    const Reply r = poll();
    EXPECT_EQ(r.ok ? r.value.dump() : r.error, row.expected) << row.status << " " << row.body;
  }
  // None of these reached the Xbox chain.
  EXPECT_EQ(at("/user/authenticate").size(), 0u);
}

TEST_F(SignIn, ChainFailures) {
  // A row breaks one step of a chain that otherwise works and names the step that must then stay
  // unvisited.
  struct Row {
    std::string path;
    int status;
    std::string body;
    std::string expected;
    std::string next;  // the path that must not be asked after the failure ("" for none)
  };
  // Three XErr numbers have texts of their own. An unlisted number, a negative one and the known
  // 2148916238 sent as text all give the general message. The user hash must be text in the first
  // entry of a list: an empty xui, a hash of 7 and an xui that is an object are all refused. For
  // the profile, 404 means the game is not owned, while a 204 counts as unreadable although it is
  // a success status.
  const std::vector<Row> rows = {
      {"/oauth20_token.srf", 200, R"({"refresh_token":"MS-REFRESH-SECRET"})", "Bad Microsoft response",
       "/user/authenticate"},
      {"/oauth20_token.srf", 200, R"({"access_token":42})", "Bad Microsoft response", "/user/authenticate"},
      {"/oauth20_token.srf", 200, "not json", "Bad Microsoft response", "/user/authenticate"},
      {"/user/authenticate", 400, R"({"Token":"XBL-USER-SECRET"})", "Xbox Live sign-in failed", "/xsts/authorize"},
      {"/user/authenticate", 500, "<html>down</html>", "Xbox Live sign-in failed", "/xsts/authorize"},
      {"/user/authenticate", 200, R"({"DisplayClaims":{"xui":[{"uhs":"U"}]}})", "Bad Xbox response", "/xsts/authorize"},
      {"/user/authenticate", 200, R"({"Token":"T","DisplayClaims":{"xui":[]}})", "Bad Xbox response",
       "/xsts/authorize"},
      {"/user/authenticate", 200, R"({"Token":"T","DisplayClaims":{"xui":[{"uhs":7}]}})", "Bad Xbox response",
       "/xsts/authorize"},
      {"/user/authenticate", 200, R"({"Token":"T","DisplayClaims":{"xui":{"uhs":"U"}}})", "Bad Xbox response",
       "/xsts/authorize"},
      {"/user/authenticate", 200, R"({"Token":"T"})", "Bad Xbox response", "/xsts/authorize"},
      {"/user/authenticate", 200, "<html/>", "Bad Xbox response", "/xsts/authorize"},
      {"/xsts/authorize", 401, R"({"XErr":2148916233,"Message":""})",
       "This Microsoft account has no Xbox profile - sign in on the Xbox website once first",
       "/authentication/login_with_xbox"},
      {"/xsts/authorize", 401, R"({"XErr":2148916235})", "Xbox Live is not available in your country",
       "/authentication/login_with_xbox"},
      {"/xsts/authorize", 401, R"({"XErr":2148916238})", "This is a child account - add it to a Microsoft family first",
       "/authentication/login_with_xbox"},
      {"/xsts/authorize", 401, R"({"XErr":"2148916238"})", "Xbox security token failed",
       "/authentication/login_with_xbox"},
      {"/xsts/authorize", 401, R"({"XErr":2148916236,"Message":"XSTS-SECRET"})", "Xbox security token failed",
       "/authentication/login_with_xbox"},
      {"/xsts/authorize", 401, R"({"XErr":-1})", "Xbox security token failed", "/authentication/login_with_xbox"},
      {"/xsts/authorize", 403, "", "Xbox security token failed", "/authentication/login_with_xbox"},
      {"/xsts/authorize", 200, R"({"DisplayClaims":{}})", "Bad XSTS response", "/authentication/login_with_xbox"},
      {"/authentication/login_with_xbox", 401, R"({"access_token":"GAME-ACCESS-SECRET"})", "Minecraft sign-in failed",
       "/minecraft/profile"},
      {"/authentication/login_with_xbox", 200, R"({"expires_in":86400})", "Bad Minecraft response",
       "/minecraft/profile"},
      // A token with a line break would add request headers of the service's choosing; one with a
      // NUL would be cut short. Neither is sent on.
      {"/oauth20_token.srf", 200, R"({"access_token":"MS\r\nX-Evil: 1","refresh_token":"R"})", "Bad Microsoft response",
       "/user/authenticate"},
      {"/oauth20_token.srf", 200, R"({"access_token":"MS","refresh_token":"R\nX-Evil: 1"})", "Bad Microsoft response",
       "/user/authenticate"},
      {"/user/authenticate", 200, R"({"Token":"T\r\nX-Evil: 1","DisplayClaims":{"xui":[{"uhs":"U"}]}})",
       "Bad Xbox response", "/xsts/authorize"},
      {"/user/authenticate", 200, R"({"Token":"T","DisplayClaims":{"xui":[{"uhs":"U\u0000V"}]}})", "Bad Xbox response",
       "/xsts/authorize"},
      {"/xsts/authorize", 200, R"({"Token":"XSTS\u0000-SECRET"})", "Bad XSTS response",
       "/authentication/login_with_xbox"},
      {"/authentication/login_with_xbox", 200, R"({"access_token":"GAME\r\nX-Evil: 1","expires_in":86400})",
       "Bad Minecraft response", "/minecraft/profile"},
      {"/authentication/login_with_xbox", 200, R"({"access_token":"GAME\u0000-SECRET","expires_in":86400})",
       "Bad Minecraft response", "/minecraft/profile"},
      {"/authentication/login_with_xbox", 200, R"({"access_token":"","expires_in":86400})", "Bad Minecraft response",
       "/minecraft/profile"},
      {"/minecraft/profile", 404, R"({"error":"NOT_FOUND"})",
       "This Microsoft account does not own Minecraft: Java Edition", ""},
      {"/minecraft/profile", 500, "<html/>", "Could not read your Minecraft profile", ""},
      {"/minecraft/profile", 401, R"({"error":"GAME-ACCESS-SECRET"})", "Could not read your Minecraft profile", ""},
      {"/minecraft/profile", 204, "", "Could not read your Minecraft profile", ""},
  };
  // The replies from SetUp, kept so that each row starts from a working chain and not from the
  // previous row's broken one.
  const std::map<std::string, Canned> good = canned;
  for (const auto& row : rows) {
    {
      // The inner block lets go of the mutex before answer() takes it again; without the block the
      // test would lock up on itself.
      std::lock_guard lock(mutex);
      canned = good;
      // Requests of earlier rows have to go, or the check on the next step would count those that
      // got further.
      seen.clear();
    }
    answer(row.path, row.status, row.body);
    const Reply r = poll();
    EXPECT_EQ(error_of(r), row.expected) << row.path << " " << row.status << " " << row.body;
    // Several rows put a token into the failing reply itself, so a message that quoted the body
    // would be caught here.
    expect_no_secret(error_of(r));
    // The profile is the last step, so its rows have no path to check.
    if (!row.next.empty()) {
      EXPECT_EQ(at(row.next).size(), 0u) << row.path << " " << row.body;
    }
  }
  // A 200 XSTS reply with a token passes, whatever its XErr.
  {
    std::lock_guard lock(mutex);
    canned = good;
  }
  answer("/xsts/authorize", 200, R"({"Token":"XSTS-SECRET","XErr":2148916238})");
  // This reply has no DisplayClaims either, so the user hash must have come from the earlier Xbox
  // reply.
  EXPECT_TRUE(poll().ok);
}

TEST_F(SignIn, ProfileAndExpiryRows) {
  // Serves as the canned lifetime and also as a mark for the row whose result must stop at the
  // largest value.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  struct Row {
    std::string profile;
    std::string login;
    std::string name;
    std::string uuid;
    std::uint64_t lifetime;  // expected expiresAt minus the clock
  };
  // An expires_in that is missing, negative, a fraction or text becomes 86400 seconds, while 0 is
  // kept and gives a token that is already expired. A missing name or one that is not text becomes
  // "Player". An id is taken with or without hyphens, and the name of 16 characters is the longest
  // allowed.
  const std::vector<Row> rows = {
      {R"({"id":"0123456789abcdef0123456789abcdef","name":"Alex"})", R"({"access_token":"A","expires_in":60})", "Alex",
       "01234567-89ab-cdef-0123-456789abcdef", 60},
      {R"({"id":"01234567-89ab-cdef-0123-456789abcdef","name":"Alex"})", R"({"access_token":"A"})", "Alex",
       "01234567-89ab-cdef-0123-456789abcdef", 86400},
      // Upper-case digits are the same id: written in lower case, so the account list matches it.
      {R"({"id":"0123456789ABCDEF0123456789ABCDEF"})", R"({"access_token":"A","expires_in":-5})", "Player",
       "01234567-89ab-cdef-0123-456789abcdef", 86400},
      {R"({"id":"0123456789abcdef0123456789abcdef","name":7})", R"({"access_token":"A","expires_in":3600.5})", "Player",
       "01234567-89ab-cdef-0123-456789abcdef", 86400},
      {R"({"id":"0123456789abcdef0123456789abcdef","name":"Ex"})", R"({"access_token":"A","expires_in":"3600"})", "Ex",
       "01234567-89ab-cdef-0123-456789abcdef", 86400},
      {R"({"id":"0123456789abcdef0123456789abcdef","name":"Old_Name_16chars"})",
       R"({"access_token":"A","expires_in":0})", "Old_Name_16chars", "01234567-89ab-cdef-0123-456789abcdef", 0},
      {R"({"id":"0123456789abcdef0123456789abcdef","name":"Big"})",
       R"({"access_token":"A","expires_in":18446744073709551615})", "Big", "01234567-89ab-cdef-0123-456789abcdef", max},
  };

  for (const auto& row : rows) {
    answer("/minecraft/profile", 200, row.profile);
    answer("/authentication/login_with_xbox", 200, row.login);
    // Both readings are taken anew for each row, so the allowed window stays as short as one poll.
    const std::uint64_t before = now();
    const Reply r = poll();
    const std::uint64_t after = now();
    ASSERT_TRUE(r.ok) << r.error << " " << row.profile;
    EXPECT_EQ(r.value.at("name"), row.name) << row.profile;
    EXPECT_EQ(r.value.at("uuid"), row.uuid) << row.profile;
    EXPECT_EQ(r.value.at("accessToken"), "A");
    const auto at_ = r.value.at("expiresAt").get<std::uint64_t>();
    // The clock plus 18446744073709551615 would wrap round to one second before now, an expired
    // token. The result must stay at the maximum instead. This row needs its own branch because
    // before + lifetime would wrap in the test as well.
    if (row.lifetime == max) {
      EXPECT_EQ(at_, max);
    } else {
      EXPECT_GE(at_, before + row.lifetime) << row.login;
      EXPECT_LE(at_, after + row.lifetime) << row.login;
    }
  }
  // A token reply without a refresh token gives an empty one.
  answer("/oauth20_token.srf", 200, R"({"access_token":"MS-ACCESS-SECRET","refresh_token":null})");
  const Reply r = poll();
  ASSERT_TRUE(r.ok) << r.error;
  // The null is turned into text, so the reply keeps its shape and a caller need not handle a
  // missing member.
  EXPECT_EQ(r.value.at("refreshToken"), "");
}

TEST_F(SignIn, ProfilesThatCannotBeUsedAreRefused) {
  // A profile's id and name go into the game's command line and the pages' account list, which
  // matches accounts by uuid: only the game's own forms are taken, on a sign-in and a refresh.
  const std::string bad_id = "Your Minecraft profile cannot be used (its player id is not 32 hexadecimal digits)";
  const std::string bad_name =
      "Your Minecraft profile cannot be used (its player name is not 1-16 letters, numbers or underscores)";
  // A valid id for the name rows, so that only the name can be the reason for their refusal.
  const std::string good_id = R"("id":"0123456789abcdef0123456789abcdef")";
  // Ids of 31 and 33 digits surround the right length, and one has a "g" as its last digit.
  // Hyphens count only in the 8-4-4-4-12 places: 16-4-12 is refused although it has 32 digits, and
  // so is a text of 36 characters whose last one is a hyphen. The name of 17 characters is one too
  // long.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {R"({"name":"NoId"})", bad_id},
      {R"({"id":5,"name":"Alex"})", bad_id},
      {R"({"id":null,"name":"Alex"})", bad_id},
      {R"({"id":"","name":"Alex"})", bad_id},
      {R"({"id":"abc","name":"Alex"})", bad_id},
      {R"({"id":"../../x","name":"Alex"})", bad_id},
      {R"({"id":"0123456789abcdef0123456789abcde","name":"Alex"})", bad_id},
      {R"({"id":"0123456789abcdef0123456789abcdef0","name":"Alex"})", bad_id},
      {R"({"id":"0123456789abcdef0123456789abcdeg","name":"Alex"})", bad_id},
      {R"({"id":"0123456789abcdef-0123-456789abcdef","name":"Alex"})", bad_id},
      {R"({"id":"01234567-89ab-cdef-0123-456789abcde-","name":"Alex"})", bad_id},
      {R"({"id":"ééééééééééééééééééééééééééééééé1","name":"Alex"})", bad_id},
      {R"({"id":"--demo\" ${auth_access_token}","name":"Alex"})", bad_id},
      {"{" + good_id + R"(,"name":"--demo\" ${auth_access_token}"})", bad_name},
      {"{" + good_id + R"(,"name":"../../x"})", bad_name},
      {"{" + good_id + R"(,"name":""})", bad_name},
      {"{" + good_id + R"(,"name":"Seventeen_chars_x"})", bad_name},
      {"{" + good_id + R"(,"name":"Two words"})", bad_name},
      {"{" + good_id + R"(,"name":"Ü"})", bad_name},
      {"{" + good_id + R"(,"name":"Alex\nX"})", bad_name},
      {"{" + good_id + R"(,"name":"Alex\u0000"})", bad_name},
  };
  for (const auto& [profile, expected] : rows) {
    // Proves that the row itself is valid JSON, so the refusal comes from the id or name and not
    // from the parser.
    ASSERT_TRUE(Json::accept(profile)) << profile;
    answer("/minecraft/profile", 200, profile);
    EXPECT_EQ(error_of(poll()), expected) << profile;
    // The same reply goes through the second command, because a refresh reads the profile again
    // and could otherwise let in what a sign-in refuses.
    EXPECT_EQ(error_of(refresh()), expected) << profile;
  }
}

TEST_F(SignIn, Refresh) {
  const Reply ok = refresh();
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.value.at("name"), "Alex");
  EXPECT_EQ(ok.value.at("accessToken"), "GAME-ACCESS-SECRET");
  // This is the token the service has just issued, not the OLD-REFRESH-SECRET that was passed in.
  EXPECT_EQ(ok.value.at("refreshToken"), "MS-REFRESH-SECRET");
  const auto token = at("/oauth20_token.srf");
  ASSERT_EQ(token.size(), 1u);
  // Unlike a poll, a refresh sends the scope, and sends it last. The member order is pinned
  // because the whole body is compared.
  EXPECT_EQ(token[0].body, std::string("client_id=") + kClientId +
                               "&refresh_token=OLD-REFRESH-SECRET&grant_type=refresh_token&scope=" + kScope);
  EXPECT_EQ(token[0].content_type, kFormType);
  // A refresh walks the whole chain again.
  EXPECT_EQ(at("/user/authenticate").size(), 1u);
  // The profile is asked for again as well, so a changed player name shows up after a refresh.
  EXPECT_EQ(at("/minecraft/profile").size(), 1u);

  struct Row {
    int status;
    std::string body;
    std::string expected;
  };
  // The error code plays no part here: authorization_pending, which a poll reports as pending,
  // ends the session like invalid_grant, and so does a 500 with a web page. A 200 without an
  // access token is a different case, a bad reply and not an expired session.
  const std::vector<Row> rows = {
      {400, R"({"error":"invalid_grant"})", "Your Microsoft session expired - please sign in again"},
      {400, R"({"error":"authorization_pending"})", "Your Microsoft session expired - please sign in again"},
      {500, "<html>oops</html>", "Your Microsoft session expired - please sign in again"},
      {200, R"({"token_type":"bearer"})", "Bad Microsoft response"},
  };
  for (const auto& row : rows) {
    answer("/oauth20_token.srf", row.status, row.body);
    EXPECT_EQ(error_of(refresh()), row.expected) << row.status << " " << row.body;
  }
  answer("/oauth20_token.srf", 200, R"({"access_token":"MS-ACCESS-SECRET"})");
  const Reply kept = refresh();
  ASSERT_TRUE(kept.ok) << kept.error;
  // Empty means that no new token came. The old one is not handed back in its place, so a caller
  // has to decide what to keep.
  EXPECT_EQ(kept.value.at("refreshToken"), "");
  // The chain's refusals are the refresh's too.
  answer("/minecraft/profile", 404, "");
  // The token reply is good at this point, so the refusal comes from the last step of the chain.
  EXPECT_EQ(error_of(refresh()), "This Microsoft account does not own Minecraft: Java Edition");
}

TEST_F(SignIn, RefreshTokensWithControlCharactersAreNotSent) {
  using namespace std::string_literals;
  // The s suffix makes a std::string that keeps the text after the NUL; a plain literal would end
  // there and test just "OLD". DEL (0x7f) lies above the printable characters, so a check for
  // values under 0x20 alone would miss it.
  for (const std::string& token : {"OLD\r\nX-Evil: 1"s, "OLD\0REST"s, "OLD\x7f"s, ""s}) {
    // Such a token gets the text of an expired session, which tells the user the one thing that
    // helps: signing in again.
    EXPECT_EQ(error_of(refresh(token)), "Your Microsoft session expired - please sign in again");
  }
  EXPECT_TRUE(at("/oauth20_token.srf").empty());
}

TEST_F(SignIn, RepliesLargerThanAJsonReplyAreRefused) {
  // The name has 2 << 20 = 2097152 characters, twice the limit. It would fail the name check too,
  // so the text expected here shows that the size is judged first.
  answer("/minecraft/profile", 200,
         R"({"id":"0123456789abcdef0123456789abcdef","name":")" + std::string(2 << 20, 'x') + "\"}");
  const std::string e = error_of(poll());
  EXPECT_TRUE(e.starts_with("Network error: ")) << e.substr(0, 200);
  EXPECT_NE(e.find("larger than 1048576 bytes"), std::string::npos) << e.substr(0, 200);
  // The profile request carried the game's token, so the message about it is searched as well.
  expect_no_secret(e);
}

TEST_F(SignIn, RedirectsAreNotFollowed) {
  // A token-bearing request is never re-sent where a reply points; the redirect is a refusal.
  struct Row {
    std::string path;
    std::string expected;
  };
  // These are the texts the steps give for an ordinary failed status: a redirect gets no wording
  // of its own.
  const std::vector<Row> rows = {
      {"/oauth20_token.srf", "Sign-in failed (unknown error)"},
      {"/user/authenticate", "Xbox Live sign-in failed"},
      {"/xsts/authorize", "Xbox security token failed"},
      {"/authentication/login_with_xbox", "Minecraft sign-in failed"},
      {"/minecraft/profile", "Could not read your Minecraft profile"},
  };
  const std::map<std::string, Canned> good = canned;
  for (const auto& row : rows) {
    {
      // redirect_to is set under the same lock because the handlers read it. The block ends before
      // answer(), which needs the mutex.
      std::lock_guard lock(mutex);
      canned = good;
      seen.clear();
      redirect_to = game.url("/elsewhere?t=1");
    }
    // A 307 asks for the same method and body at the new address, so following it would hand over
    // the tokens in the body.
    answer(row.path, 307, "");
    EXPECT_EQ(error_of(poll()), row.expected) << row.path;
  }
  // The recorded path has no query, so a request for /elsewhere?t=1 would be found here. seen is
  // cleared before each row, so this covers the last one, while the exact error text guards the
  // others.
  EXPECT_EQ(at("/elsewhere").size(), 0u);
}

TEST_F(SignIn, MissingArguments) {
  // The network commands run as tasks, off the thread that delivers page requests.
  for (const char* name : {"ms_login_start", "ms_login_poll", "ms_refresh"}) {
    // An ASSERT, because the following check reads through the pointer and would crash on a
    // command that is not in the table.
    ASSERT_NE(command_table().find(name), nullptr) << name;
    EXPECT_EQ(command_table().find(name)->shape, Shape::async) << name;
  }
  // This command only computes from its argument and waits for no service, so it can answer
  // directly.
  EXPECT_EQ(command_table().find("offline_uuid")->shape, Shape::sync);
  EXPECT_EQ(error_of(invoke(app, "ms_login_poll", Json::object())),
            "command ms_login_poll missing required key deviceCode");
  EXPECT_EQ(error_of(invoke(app, "ms_refresh", Json::object())),
            "command ms_refresh missing required key refreshToken");
  // A missing key is found before a request is made, so no empty code or token goes out.
  EXPECT_TRUE(at("/oauth20_token.srf").empty());
}

TEST_F(SignIn, TransportFailuresAreNetworkErrors) {
  // Returns the text so that a caller can also look for the address that failed. It uses EXPECT
  // because gtest's ASSERT macros do not work in a function that returns a value.
  const auto network = [](const Reply& r) {
    EXPECT_TRUE(error_of(r).starts_with("Network error: ")) << error_of(r);
    expect_no_secret(error_of(r));
    return error_of(r);
  };
  // Nothing listens on port 1.
  addresses["msDeviceCode"] = "https://127.0.0.1:1";
  addresses["msToken"] = "https://127.0.0.1:1";
  write_addresses();
  // The message has to name the full address, which tells the user and the test which step failed.
  EXPECT_NE(network(invoke(app, "ms_login_start", Json::object())).find("https://127.0.0.1:1/oauth20_connect.srf"),
            std::string::npos);
  EXPECT_NE(network(poll()).find("https://127.0.0.1:1/oauth20_token.srf"), std::string::npos);
  (void)network(refresh());

  // A failure inside the chain.
  addresses["msToken"] = ms.url();
  // Changed only to go through the same reload; the step that would send it cannot connect in this
  // part.
  addresses["xstsRelyingParty"] = "rp://games.test/";
  addresses["xboxXsts"] = "https://127.0.0.1:1";
  write_addresses();
  // The token and Xbox user steps now work again, so the failure moves on to the XSTS step.
  EXPECT_NE(network(poll()).find("https://127.0.0.1:1/xsts/authorize"), std::string::npos);
  // Exactly one: the earlier poll and refresh stopped at the token address and did not get this
  // far.
  ASSERT_EQ(at("/user/authenticate").size(), 1u);

  // A certificate nobody vouches for.
  ::unsetenv("QM_CA_FILE");
  (void)network(poll());
  (void)network(refresh());
}

TEST_F(SignIn, SettingsChangeScopeClientAndRelyingParties) {
  // The members written here replace built-in values. They are left out in the other tests, which
  // is how those see the defaults.
  addresses["msClientId"] = "0123456789abcdef";
  addresses["msScopeHost"] = "auth.example.test";
  addresses["xboxSiteName"] = "site.example.test";
  addresses["xboxRelyingParty"] = "http://rp.example.test";
  addresses["xstsRelyingParty"] = "rp://games.example.test/";
  addresses["msDeviceLogin"] = "https://example.test/device";
  write_addresses();
  // The reply leaves out verification_uri on purpose, since msDeviceLogin is used only where the
  // service names no address.
  answer("/oauth20_connect.srf", 200, R"({"user_code":"U","device_code":"D"})");
  const Reply start = invoke(app, "ms_login_start", Json::object());
  ASSERT_TRUE(start.ok) << start.error;
  EXPECT_EQ(start.value.at("verificationUri"), "https://example.test/device");
  // The configured host is placed between "service::" and "::MBI_SSL". at(0) throws if no request
  // was recorded, which fails the test instead of reading past the end.
  EXPECT_EQ(at("/oauth20_connect.srf").at(0).body,
            "client_id=0123456789abcdef&scope=service%3A%3Aauth.example.test%3A%3AMBI_SSL&response_type=device_code");
  ASSERT_TRUE(refresh().ok);
  // The refresh must use the same client id and scope as the start, or the two requests would
  // speak for different clients.
  EXPECT_EQ(at("/oauth20_token.srf").at(0).body,
            "client_id=0123456789abcdef&refresh_token=OLD-REFRESH-SECRET&grant_type=refresh_token"
            "&scope=service%3A%3Aauth.example.test%3A%3AMBI_SSL");
  // Each relying party has its own step: xboxRelyingParty goes here and xstsRelyingParty into the
  // next request. "RPS" and the "d=" prefix stay as they are.
  EXPECT_EQ(at("/user/authenticate").at(0).body,
            R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=MS-ACCESS-SECRET","SiteName":"site.example.test"},)"
            R"("RelyingParty":"http://rp.example.test","TokenType":"JWT"})");
  // SandboxId has no setting among those changed here and keeps its value RETAIL.
  EXPECT_EQ(at("/xsts/authorize").at(0).body,
            R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["XBL-USER-SECRET"]},)"
            R"("RelyingParty":"rp://games.example.test/","TokenType":"JWT"})");
}

}  // namespace
}  // namespace qm
