// The relay to the product web service: which origins, paths, methods and tokens pass, what is
// sent, and how answers, redirects, over-long files and failures come back.
#include "online/relay.hpp"

#include <gtest/gtest.h>

#include "core/app.hpp"
#include "core/base64.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "net/endpoints.hpp"
#include "support/fake_server.hpp"
#include "support/invoke.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

// Gives the refusal's text, or "" when the request passes, so that the result can be compared with
// a row's want column as it is. check_net_api sends nothing, which lets the table use the real
// origins.
std::string check_error(const NetApiRequest& r) {
  try {
    check_net_api(r);
    return "";
  } catch (const Error& e) {
    return e.text();
  }
}

// The same for check_net_file, which takes only a base and a path: there is no method or token to
// test.
std::string file_check_error(const std::string& base, const std::string& path) {
  try {
    check_net_file(base, path);
    return "";
  } catch (const Error& e) {
    return e.text();
  }
}

// The real default origins: every check runs before anything leaves the machine.
TEST(RelayChecks, TableOfRequests) {
  test::TempHome home;
  // Set before the reload, so the origins tested below are the built-in ones and not those of an
  // endpoints file named in the caller's environment.
  const test::ScopedEnv no_overrides("QM_ENDPOINTS", std::nullopt);
  reload_endpoints();
  const std::string site = "https://quillmora.net";
  const std::string not_allowed = "That server address is not allowed";
  const std::string invalid = "Invalid request";
  // One request and the text it must be refused with; an empty want means that it passes. An
  // absent token and an empty one are different values here, and both pass.
  struct Row {
    std::string base, method, path;
    std::optional<std::string> token;
    std::string want;
  };
  // The longest path that passes: "/api/" is 5 characters and 295 more make 300. The row with one
  // more "a", 301, is refused.
  const std::string p300 = "/api/" + std::string(295, 'a');
  // The refusal's text tells which check stopped a request, so a row should be wrong in one
  // respect only, unless it tests the order. Strings with a zero byte carry their length, since a
  // literal would end there: "/api/me" is 7, the zero and "x" make 9. The token's limit is tested
  // from both sides, with 5000 and 5001 characters.
  const Row rows[] = {
      {site, "GET", "/api/me", std::nullopt, ""},
      {"http://localhost:8788", "POST", "/api/login", std::nullopt, ""},
      {"http://127.0.0.1:8788", "PATCH", "/api/me", std::nullopt, ""},
      {site + "/", "GET", "/api/me", std::nullopt, not_allowed},
      {"https://Quillmora.net", "GET", "/api/me", std::nullopt, not_allowed},
      {"https://quillmora.net:443", "GET", "/api/me", std::nullopt, not_allowed},
      {" https://quillmora.net", "GET", "/api/me", std::nullopt, not_allowed},
      {"http://quillmora.net", "GET", "/api/me", std::nullopt, not_allowed},
      {"http://localhost:8789", "GET", "/api/me", std::nullopt, not_allowed},
      {"https://quillmora.net.evil", "GET", "/api/me", std::nullopt, not_allowed},
      {"", "GET", "/api/me", std::nullopt, not_allowed},
      {site + "/", "get", "/x", std::nullopt, not_allowed},  // the base is tested first
      {site, "GET", "/api/", std::nullopt, ""},
      {site, "GET", "/api", std::nullopt, invalid},
      {site, "GET", p300, std::nullopt, ""},
      {site, "GET", p300 + "a", std::nullopt, invalid},
      {site, "GET", "/API/me", std::nullopt, invalid},
      {site, "GET", "/api/friends?x=1&y=%20z", std::nullopt, ""},
      {site, "GET", "/api/spieler/\xc3\xa4", std::nullopt, ""},
      {site, "GET", "/api/me#x", std::nullopt, invalid},
      {site, "GET", "/api/me x", std::nullopt, invalid},
      {site, "GET", "/api/me\r\nX-Evil: 1", std::nullopt, invalid},
      {site, "GET", "/api/me\tx", std::nullopt, invalid},
      {site, "GET", std::string("/api/me\0x", 9), std::nullopt, invalid},
      {site, "GET", "/api/me\x7f", std::nullopt, invalid},
      {site, "GET", "/api/../admin", std::nullopt, invalid},
      {site, "GET", "/api/%2e%2e/admin", std::nullopt, invalid},
      {site, "GET", "/api/.%2E/admin", std::nullopt, invalid},
      {site, "GET", "/api/team/./code", std::nullopt, invalid},
      {site, "GET", "/api/a\\..\\admin", std::nullopt, invalid},
      {site, "GET", "/api/a?next=/../x", std::nullopt, ""},
      {site, "get", "/api/me", std::nullopt, invalid},
      {site, "PUT", "/api/me", std::nullopt, invalid},
      {site, "DELETE", "/api/me", std::nullopt, invalid},
      {site, "GET ", "/api/me", std::nullopt, invalid},
      {site, "GET", "/api/me", std::string(5000, 't'), ""},
      {site, "GET", "/api/me", std::string(5001, 't'), "Invalid sign-in"},
      {site, "GET", "/api/me", std::string("ab\ncd"), "Invalid sign-in"},
      {site, "GET", "/api/me", std::string("ab\rcd"), "Invalid sign-in"},
      {site, "GET", "/api/me", std::string("ab\0cd", 5), "Invalid sign-in"},
      {site, "GET", "/api/me", std::string(""), ""},
  };
  for (const auto& r : rows) {
    // The fourth field is the body, left out in every row: the table covers base, method, path and
    // token.
    EXPECT_EQ(check_error(NetApiRequest{r.base, r.method, r.path, std::nullopt, r.token}), r.want)
        << r.base << " " << r.method << " " << r.path;
  }

  struct FileRow {
    std::string base, path, want;
  };
  // "/api/cosmetic-file?" is 19 characters, so 181 more make a path of 200, which passes, and 182
  // make 201, which does not. That is shorter than the 300 allowed for other requests. The "?"
  // must be there, though nothing need follow it.
  const FileRow files[] = {
      {site, "/api/cosmetic-file?id=1&name=cape.png&v=2", ""},
      {site, "/api/cosmetic-file?", ""},
      {site, "/api/cosmetic-file", invalid},
      {site, "/api/cosmetics?id=1", invalid},
      {site, "/api/cosmetic-file?" + std::string(181, 'a'), ""},
      {site, "/api/cosmetic-file?" + std::string(182, 'a'), invalid},
      {site, "/api/cosmetic-file?id=1 2", invalid},
      {site, "/api/cosmetic-file?id=1#x", invalid},
      {site, "/api/cosmetic-file?id=\n", invalid},
      {site + "/", "/api/cosmetic-file?id=1", not_allowed},
      {"http://localhost:8788", "/api/cosmetic-file?id=1", ""},
  };
  for (const auto& f : files) EXPECT_EQ(file_check_error(f.base, f.path), f.want) << f.base << f.path;
}

// Runs the relay against a local server that is entered as the only override, "netService". The
// routes either report the request they got or give one awkward answer each. Requests use
// srv.url() as their base, the same text as in the endpoints file, because the base must match an
// allowed origin exactly.
class Relay : public test::TempHomeTest {
 protected:
  void SetUp() override {
    // Reports the request as JSON. A header that was not sent becomes null, so the tests can tell
    // it from one sent empty.
    srv.get("/api/echo", [](const httplib::Request& req, httplib::Response& res) {
      Json seen{{"method", req.method},
                {"agent", req.get_header_value("User-Agent")},
                {"auth", req.has_header("Authorization") ? Json(req.get_header_value("Authorization")) : Json(nullptr)},
                {"type", req.has_header("Content-Type") ? Json(req.get_header_value("Content-Type")) : Json(nullptr)},
                {"body", req.body},
                {"query", req.get_param_value("q")}};
      res.set_content(seen.dump(), "application/json");
    });
    // POST and PATCH are registered on the underlying httplib server, each with the method it saw,
    // so a request sent with the wrong method cannot look right.
    srv.server().Post("/api/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(
          Json{{"method", req.method}, {"body", req.body}, {"type", req.get_header_value("Content-Type")}}.dump(),
          "application/json");
    });
    srv.server().Patch("/api/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(Json{{"method", req.method}, {"body", req.body}}.dump(), "application/json");
    });
    srv.get("/api/me", [](const httplib::Request&, httplib::Response& res) {
      res.status = 401;
      res.set_content(R"({"message":"Sign in again"})", "application/json");
    });
    // A status without a body, for the case where there is nothing to parse.
    srv.get("/api/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    srv.get("/api/html", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("<html>oops</html>", "text/html");
    });
    // Starts as valid JSON and then goes on: a parser that stopped after the first value would
    // accept it.
    srv.get("/api/trailing", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"a":1} x)", "application/json");
    });
    // A redirect must not carry the sign-in token anywhere.
    srv.get("/api/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/api/echo"); });
    srv.get("/api/huge", [](const httplib::Request&, httplib::Response& res) {
      // One byte over the limit, with a good status: here the length alone must make the request
      // fail.
      res.set_content(std::string(kNetApiLimit + 1, ' '), "application/json");
    });
    // Error pages over the limit: their status is the answer, whatever follows it.
    srv.get("/api/huge404", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      // 5 MiB is 5242880 bytes, above the 4194304 that the relay reads of an answer.
      res.set_content(std::string(5 * 1024 * 1024, 'x'), "text/html");
    });
    srv.get("/api/huge500json", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      // Whole, this would be valid JSON of kNetApiLimit + 14 bytes. Cut at the limit it lacks its
      // closing quote and brace, so a null body shows that it was not read to its end.
      res.set_content(R"({"message":")" + std::string(kNetApiLimit, 'm') + R"("})", "application/json");
    });
    // The id picks the answer: "missing" is a 404 without a body, "gone" a 404 with a huge one,
    // and any other id gives the same seven bytes.
    srv.get("/api/cosmetic-file", [](const httplib::Request& req, httplib::Response& res) {
      if (req.get_param_value("id") == "missing") {
        res.status = 404;
        return;
      }
      // An error page far over every limit: its body is never read.
      if (req.get_param_value("id") == "gone") {
        res.status = 404;
        res.set_content(std::string(5 * 1024 * 1024, 'x'), "text/html");
        return;
      }
      res.set_content("PNGDATA", "image/png");
    });
    srv.start();
    const auto file = home.root() / "endpoints.json";
    // The server must be running by now, as the file holds its address. The path in the variable
    // and then the reload make the relay accept that address.
    test::write_text(file, Json{{"netService", srv.url()}}.dump());
    env.emplace("QM_ENDPOINTS", file.string());
    reload_endpoints();
  }
  void TearDown() override {
    // Must come before the reload, or the finished server's address would stay an allowed origin
    // for the tests that follow.
    env.reset();
    reload_endpoints();
  }
  // Sends one request to the fake server and returns the relay's answer, an object with "status"
  // and "body". Refusals and failed connections come out as an Error; an HTTP error status does
  // not.
  Json api(const std::string& method, const std::string& path, std::optional<std::string> body = std::nullopt,
           std::optional<std::string> token = std::nullopt) {
    return relay_request(NetApiRequest{srv.url(), method, path, std::move(body), std::move(token)});
  }
  // Gives the text of the Error that a GET throws, or "" if an answer came back, whatever its
  // status: a 404 counts as no error here.
  std::string api_error(const std::string& path, std::optional<std::string> token = std::nullopt) {
    try {
      (void)api("GET", path, std::nullopt, std::move(token));
      return "";
    } catch (const Error& e) {
      return e.text();
    }
  }
  test::FakeServer srv;
  // Filled in SetUp, once the file's path is known, and emptied in TearDown ahead of the last
  // reload.
  std::optional<test::ScopedEnv> env;
};

TEST_F(Relay, SendsTheRequestAsGivenAndHandsBackAnyStatus) {
  // "%26" is an escaped "&". Were the path decoded on its way, the server would see "q=a&b" and
  // report only "a" for q.
  const auto plain = api("GET", "/api/echo?q=a%26b");
  EXPECT_EQ(plain["status"], 200);
  EXPECT_EQ(plain["body"]["agent"], "Quillmora-Launcher/0.34");
  EXPECT_EQ(plain["body"]["auth"], nullptr);
  // Without a body no Content-Type is sent either.
  EXPECT_EQ(plain["body"]["type"], nullptr);
  EXPECT_EQ(plain["body"]["query"], "a&b");
  EXPECT_EQ(api("GET", "/api/echo", std::nullopt, "tok-1")["body"]["auth"], "Bearer tok-1");

  // The body goes out byte for byte, not re-encoded.
  const std::string text = R"({ "visible" : false ,"x":"\u00e4"})";
  const auto patched = api("PATCH", "/api/echo", text, "t");
  EXPECT_EQ(patched["body"]["method"], "PATCH");
  // The odd spacing and the escaped letter are there for this: parsing the text and writing it
  // again would drop the spaces.
  EXPECT_EQ(patched["body"]["body"], text);
  EXPECT_EQ(api("POST", "/api/echo", "{}")["body"]["type"], "application/json");
  // A body goes with whatever method was given: a GET stays a GET. (This fake server does not read
  // the body of a GET; the browser tests see it arrive.)
  const auto got = api("GET", "/api/echo", R"({"a":1})");
  EXPECT_EQ(got["body"]["method"], "GET");
  // The type is the sign that the body was taken along, since the GET without one above reported
  // null.
  EXPECT_EQ(got["body"]["type"], "application/json");
  // An empty body is still a given one, and the method stays POST.
  EXPECT_EQ(api("POST", "/api/echo", "")["body"]["method"], "POST");

  const auto ended = api("GET", "/api/me", std::nullopt, "old");
  // An ended sign-in is an answer and not an Error: the caller gets the status together with the
  // server's message.
  EXPECT_EQ(ended, (Json{{"status", 401}, {"body", {{"message", "Sign in again"}}}}));
  // Null stands for a body that is no JSON: here it is empty, below it is HTML, then JSON with
  // something after it. The status is kept in each case.
  EXPECT_EQ(api("GET", "/api/empty"), (Json{{"status", 204}, {"body", nullptr}}));
  EXPECT_EQ(api("GET", "/api/html"), (Json{{"status", 500}, {"body", nullptr}}));
  EXPECT_EQ(api("GET", "/api/trailing")["body"], nullptr);
  EXPECT_EQ(api("GET", "/api/nowhere")["status"], 404);
}

TEST_F(Relay, RedirectsAreNotFollowedAndOverLongAnswersFail) {
  const auto hop = api("GET", "/api/hop", std::nullopt, "secret");
  // The redirect itself is the answer. The echo route saw no request, so the token sent with the
  // first one went no further.
  EXPECT_EQ(hop["status"], 302);
  EXPECT_EQ(srv.hits("/api/echo"), 0);

  // An Error and not a shortened body, as the status is 200 and the caller would take the answer
  // for whole. 4194304 is 4 * 1024 * 1024.
  EXPECT_EQ(api_error("/api/huge"), "The Quillmora server's reply is larger than 4194304 bytes");
  // Of an error reply only the start is read: the status comes back, the cut body is no JSON.
  EXPECT_EQ(api("GET", "/api/huge404"), (Json{{"status", 404}, {"body", nullptr}}));
  // Longer than the limit like /api/huge, yet no Error: with an error status the length does not
  // matter.
  EXPECT_EQ(api("GET", "/api/huge500json"), (Json{{"status", 500}, {"body", nullptr}}));

  // Refusals send nothing.
  const int before = srv.total_hits();
  EXPECT_EQ(api_error("/api/../x"), "Invalid request");
  EXPECT_EQ(api_error("/api/%2e%2e/x"), "Invalid request");
  EXPECT_EQ(api_error("/api/me\t"), "Invalid request");
  // Length 8 keeps the zero byte after the 7 characters of "/api/me"; without it this would be a
  // valid path.
  EXPECT_EQ(api_error(std::string("/api/me\0", 8)), "Invalid request");
  EXPECT_EQ(api_error("/api/me", "a\nb"), "Invalid sign-in");
  // Compared with the count taken before the refusals, so it holds whatever the requests above
  // added.
  EXPECT_EQ(srv.total_hits(), before);

  srv.stop();
  // The path is valid and the origin still allowed, so the text must come from the failed
  // connection and not from a check.
  const auto down = api_error("/api/echo");
  EXPECT_TRUE(down.starts_with("Could not reach the Quillmora server: ")) << down;
}

TEST_F(Relay, CosmeticFilesComeAsBase64UpToTheLimit) {
  // The bytes travel as base64 because the reply is JSON, which cannot hold arbitrary bytes.
  EXPECT_EQ(relay_fetch_file(srv.url(), "/api/cosmetic-file?id=1&name=cape.png&v=1"),
            (Json{{"status", 200}, {"b64", base64_encode("PNGDATA")}}));
  // With an error status "b64" is an empty string and not null, unlike "body" in the other relay
  // call.
  EXPECT_EQ(relay_fetch_file(srv.url(), "/api/cosmetic-file?id=missing"), (Json{{"status", 404}, {"b64", ""}}));
  // The 5 MiB page is far over the 600000 bytes allowed for a file, and still the 404 comes back
  // instead of the error about the length.
  EXPECT_EQ(relay_fetch_file(srv.url(), "/api/cosmetic-file?id=gone"), (Json{{"status", 404}, {"b64", ""}}));
}

// Uses its own server, as the file route of the Relay fixture gives only a few bytes. Server,
// endpoints file, variable and reload follow in the same order as there, because each step needs
// the one before.
TEST(RelayFileLimit, AFileOverTheLimitFailsAndOneAtItPasses) {
  test::TempHome home;
  test::FakeServer srv;
  srv.get("/api/cosmetic-file", [](const httplib::Request& req, httplib::Response& res) {
    // "big" is 700000 bytes, 100000 over the limit; any other id gives exactly 600000.
    res.set_content(std::string(req.get_param_value("id") == "big" ? kNetFileLimit + 100000 : kNetFileLimit, 'p'),
                    "image/png");
  });
  srv.start();
  const auto file = home.root() / "endpoints.json";
  test::write_text(file, Json{{"netService", srv.url()}}.dump());
  const test::ScopedEnv env("QM_ENDPOINTS", file.string());
  reload_endpoints();
  const auto at = relay_fetch_file(srv.url(), "/api/cosmetic-file?id=ok");
  // The limit counts the file's own bytes, not the encoded text: 600000 bytes become 800000
  // characters of base64. So the result is decoded before it is measured.
  EXPECT_EQ(base64_decode(at["b64"].get<std::string>()).size(), kNetFileLimit);
  try {
    (void)relay_fetch_file(srv.url(), "/api/cosmetic-file?id=big");
    // Reached only if the call returned. Without this line a file that wrongly passed would leave
    // the test green.
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.text(), "The Quillmora server's reply is larger than 600000 bytes");
  }
  reload_endpoints();
}

// Goes through the app's commands instead of calling the relay directly, so it covers how the JSON
// arguments become a request and how errors come back.
TEST_F(Relay, CommandsDecodeTheirArguments) {
  App app;
  const auto ok = test::invoke(
      app, "net_api",
      Json{{"base", srv.url()}, {"method", "GET"}, {"path", "/api/echo"}, {"body", nullptr}, {"token", nullptr}});
  EXPECT_EQ(test::error_of(ok), "");
  // A null token counts as none: no Authorization header was sent, rather than one with an empty
  // token.
  EXPECT_EQ(ok.value["body"]["auth"], nullptr);
  // The error names the missing key, so it comes from reading the arguments, before the relay's
  // checks.
  EXPECT_EQ(test::error_of(test::invoke(app, "net_api", Json{{"base", srv.url()}, {"method", "GET"}})),
            "command net_api missing required key path");
  // "body" and "token" are left out altogether, and the request still gets as far as the check of
  // its base: only a missing "path" was an error above.
  EXPECT_EQ(test::error_of(
                test::invoke(app, "net_api", Json{{"base", srv.url() + "/"}, {"method", "GET"}, {"path", "/api/x"}})),
            "That server address is not allowed");
  const auto file = test::invoke(app, "net_file", Json{{"base", srv.url()}, {"path", "/api/cosmetic-file?id=1"}});
  EXPECT_EQ(file.value["b64"], base64_encode("PNGDATA"));
}

}  // namespace
}  // namespace qm
