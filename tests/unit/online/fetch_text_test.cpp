// The allow-listed text fetch: which addresses pass, what is sent, and how failures read.
#include "online/fetch_text.hpp"

#include <gtest/gtest.h>

#include "core/app.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "net/endpoints.hpp"
#include "support/fake_server.hpp"
#include "support/invoke.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

// Gives the text of the Error that a fetch throws, so that a test can compare it in one line. A
// fetch that succeeds gives "<no error>", which equals none of the expected texts. Only Error is
// caught: an exception of another type leaves the helper and fails the test.
std::string fetch_error(const std::string& url) {
  try {
    (void)fetch_text(url);
    return "<no error>";
  } catch (const Error& e) {
    return e.text();
  }
}

// The real default prefixes: refusals happen before any traffic, so nothing leaves the machine.
TEST(FetchTextDefaults, RefusesWhatIsNotBelowAnAllowedPrefix) {
  test::TempHome home;
  // This has to come before reload_endpoints(), which takes the addresses anew from what
  // QM_ENDPOINTS says at that moment.
  const test::ScopedEnv no_overrides("QM_ENDPOINTS", std::nullopt);
  reload_endpoints();
  const std::string refused[] = {
      "http://piston-meta.mojang.com/mc/game/version_manifest_v2.json",  // not https
      "https://Piston-Meta.mojang.com/x",                                // letter case
      "https://piston-meta.mojang.com.evil/x",                           // lookalike host
      "https://piston-meta.mojang.com@host.example.evil/x",
      "https://host.example.evil/https://piston-meta.mojang.com/",
      "https://api.github.com/users/someone",  // GitHub outside /repos/
      "https://api.github.com/repos",
      "https://launchercontent.mojang.com",  // the origin without its "/"
      "https://piston-meta.mojang.com/x\r\nX-Evil: 1",
      "https://piston-meta.mojang.com/a b",
      std::string("https://piston-meta.mojang.com/a\0b", 34),
      "",
      "file:///etc/passwd",
      // Dot segments are folded away before sending, leaving "/repos/".
      "https://api.github.com/repos/../users/someone",
      "https://api.github.com/repos/owner/../../users/someone",
      "https://api.github.com/repos/%2e%2e/users/someone",
      "https://api.github.com/repos/.%2E/users",
      "https://api.github.com/repos/./..",
      "https://api.github.com/repos/..",
      "https://api.github.com/repos/..?x",
      "https://api.github.com/repos/a\\..\\..\\users",
      "https://piston-meta.mojang.com/\\@host.example.evil/",
  };
  for (const auto& url : refused) {
    // The check alone and the whole fetch are both asked, so the two cannot come to differ. The
    // exact text also tells a refusal from a failed connection, which would begin with "Network
    // error: ".
    EXPECT_FALSE(fetch_text_allowed(url)) << url;
    EXPECT_EQ(fetch_error(url), "Address not allowed") << url;
  }
  // These addresses are only checked, not fetched, as a fetch would go out to the real hosts.
  // "..." is an ordinary segment name, unlike "." and "..", and dots after "?" or "#" belong to no
  // path segment.
  for (const std::string url :
       {"https://piston-meta.mojang.com/", "https://launchermeta.mojang.com/mc/x.json",
        "https://launchercontent.mojang.com/v2/javaPatchNotes.json",
        "https://api.github.com/repos/owner/name/releases/latest",
        "https://api.github.com/repos/owner/my.repo/releases/latest", "https://api.github.com/repos/owner/.../x",
        "https://api.github.com/repos/o/n?next=../x", "https://api.github.com/repos/o/n#/../.."}) {
    EXPECT_TRUE(fetch_text_allowed(url)) << url;
  }
}

// Points the four fetch prefixes at one local server, each to a folder of its own, so that a test
// can tell a path below a prefix from one that leaves it. Each test gets a new server, so the hit
// counts start at zero.
class FetchText : public test::TempHomeTest {
 protected:
  void SetUp() override {
    // Sends the request's User-Agent back as the body, so the fetched text shows what was sent.
    srv.get("/meta/agent", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("User-Agent"), "text/plain");
    });
    srv.file("/content/notes.json", R"({"entries":[]})", "application/json");
    // Two kinds of broken UTF-8: 0xff occurs in no sequence, and 0xc3 opens a two-byte sequence
    // that the end cuts off. The literal is split because "b" is a hex digit, so "\xffb" would be
    // read as one escape.
    srv.file("/old/bad-utf8",
             "a\xff"
             "b\xc3",
             "text/plain");
    // The pair around the limit: a body of exactly kFetchTextLimit bytes must pass, one byte more
    // must fail.
    srv.file("/repos/exact", std::string(kFetchTextLimit, 'x'), "text/plain");
    srv.file("/repos/huge", std::string(kFetchTextLimit + 1, 'x'), "text/plain");
    srv.get("/repos/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(R"({"message":"Not Found"})", "application/json");
    });
    // A redirect could lead off the allowed prefixes: it is not followed.
    srv.get("/meta/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/meta/agent"); });
    srv.start();
    const auto file = home.root() / "endpoints.json";
    // Written after start(), because the prefixes contain the running server's address. Each ends
    // in "/", which is part of what an address must begin with.
    test::write_text(file, Json{{"fetchVersionMeta", srv.url("/meta/")},
                                {"fetchVersionMetaOld", srv.url("/old/")},
                                {"fetchLauncherContent", srv.url("/content/")},
                                {"fetchGithubRepos", srv.url("/repos/")}}
                               .dump());
    env.emplace("QM_ENDPOINTS", file.string());
    reload_endpoints();
  }
  void TearDown() override {
    // The variable goes back first and the reload comes second. The other way round, the reload
    // would read this test's file again, and later tests in the process would keep the address of
    // a server that is gone.
    env.reset();
    reload_endpoints();
  }
  test::FakeServer srv;
  // Optional because its value, the file's path, is set only in SetUp, and TearDown has to end it
  // before the fixture itself goes.
  std::optional<test::ScopedEnv> env;
};

TEST_F(FetchText, ReadsBodiesBelowEachPrefixAsText) {
  EXPECT_EQ(fetch_text(srv.url("/meta/agent")), "Quillmora/0.5.0");
  EXPECT_EQ(fetch_text(srv.url("/content/notes.json")), R"({"entries":[]})");
  // Each broken byte comes back as U+FFFD (EF BF BD), while the good letters around it stay.
  EXPECT_EQ(fetch_text(srv.url("/old/bad-utf8")),
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd");
  EXPECT_EQ(fetch_text(srv.url("/repos/exact")).size(), kFetchTextLimit);
}

TEST_F(FetchText, FailuresAreNetworkErrorsAndRefusalsSendNothing) {
  const auto missing = fetch_error(srv.url("/repos/missing"));
  EXPECT_TRUE(missing.starts_with("Network error: ")) << missing;
  EXPECT_NE(missing.find("404"), std::string::npos) << missing;
  EXPECT_NE(missing.find(srv.url("/repos/missing")), std::string::npos) << missing;

  // Dots after "?" or "#" are not path segments: the request stays below the prefix.
  for (const auto& url :
       {srv.url("/repos/missing?next=/../../meta/agent"), srv.url("/repos/missing#/../../meta/agent")}) {
    // The 404 shows where the request went: had the dots been folded, it would have reached
    // /meta/agent, which answers 200.
    EXPECT_NE(fetch_error(url).find("404"), std::string::npos) << url;
  }
  // One request from the plain address and two from the loop, with "?" and with "#": all three
  // count for the same path.
  EXPECT_EQ(srv.hits("/repos/missing"), 3);
  // The part from "#" on must not reach the server, not even escaped as "%23", which would make it
  // part of the path.
  for (const auto& req : srv.requests()) EXPECT_EQ(req.target.find("%23"), std::string::npos) << req.target;

  const auto hop = fetch_error(srv.url("/meta/hop"));
  EXPECT_TRUE(hop.starts_with("Network error: ")) << hop;
  // Nothing earlier in this test asks for /meta/agent, so a single hit would mean the redirect was
  // followed.
  EXPECT_EQ(srv.hits("/meta/agent"), 0);

  // Over the limit is a failure, not a cut text that looks whole.
  const auto huge = fetch_error(srv.url("/repos/huge"));
  EXPECT_TRUE(huge.starts_with("Network error: ")) << huge;

  // Counted over all paths, so a refused address that was sent anyway shows up wherever it ended.
  const int before = srv.total_hits();
  for (const auto& url : {srv.url("/elsewhere/x"), srv.url("/META/agent"), srv.url("/meta/agent\nX: y"),
                          srv.url("/repos") /* the prefix without its "/" */, srv.url("/repos/../meta/agent"),
                          srv.url("/repos/%2E%2e/meta/agent"), srv.url("/content/x/../../meta/agent")}) {
    EXPECT_EQ(fetch_error(url), "Address not allowed") << url;
  }
  EXPECT_EQ(srv.total_hits(), before);

  // The address is still an allowed one, so the fetch passes the check and fails at the connection
  // instead.
  srv.stop();
  const auto down = fetch_error(srv.url("/meta/agent"));
  EXPECT_TRUE(down.starts_with("Network error: ")) << down;
}

TEST_F(FetchText, CommandRepliesTheBodyAsJsonText) {
  App app;
  const auto ok = test::invoke(app, "fetch_text", Json{{"url", srv.url("/content/notes.json")}});
  EXPECT_EQ(test::error_of(ok), "");
  // The reply is a JSON string that holds the body's text, not the object parsed from it: Json
  // built from a C string is a string value.
  EXPECT_EQ(ok.value, Json(R"({"entries":[]})"));
  EXPECT_EQ(test::error_of(test::invoke(app, "fetch_text", Json{{"url", "https://host.example.evil/x"}})),
            "Address not allowed");
  // Without "url" the command must fail, but the wording is left open here.
  EXPECT_NE(test::error_of(test::invoke(app, "fetch_text", Json::object())), "");
}

}  // namespace
}  // namespace qm
