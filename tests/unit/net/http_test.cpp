/*
 * Sends real requests from the HTTP client to servers on the loopback address and compares
 * replies, error texts and the servers' hit counts. The fixture starts one server with a fixed set
 * of routes; cases that need silence, held replies or TLS start their own. The last test covers
 * the endpoint table, which reads its overrides from a file. Several tests change environment
 * variables of the whole process and unset them at the end, so they must not run beside other
 * tests in the same process.
 */
#include "net/http.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "core/data_dir.hpp"
#include "net/endpoints.hpp"
#include "support/fake_server.hpp"
#include "support/joined_thread.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

// GoogleTest makes a new fixture for every test, so each one has its own server with hit counts at
// zero. The checks that nothing was sent rely on that.
class Http : public ::testing::Test {
 protected:
  void SetUp() override {
    srv.file("/hello", "hello world", "text/plain");
    srv.get("/agent", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("User-Agent"), "text/plain");
    });
    srv.get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    // Leads to an error page on purpose: the first and the final address differ, and the final
    // status is 404.
    srv.get("/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/missing"); });
    // A chain without an end: /loop/0 points to /loop/1, that to /loop/2 and so on, until the
    // client gives up.
    srv.get(R"(/loop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect("/loop/" + std::to_string(std::stoi(req.matches[1]) + 1));
    });
    // 5000 bytes are well above the limits of 100 and 10 that the tests set.
    srv.get("/big",
            [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(5000, 'x'), "x/y"); });
    srv.get("/bigmissing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(std::string(5000, 'x'), "text/html");
    });
    // Puts the content type before the body, so one comparison checks both.
    srv.post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
    srv.get("/gone", [](const httplib::Request&, httplib::Response& res) {
      res.status = 410;
      res.set_content("<html>gone</html>", "text/html");
    });
    srv.start();
  }
  test::FakeServer srv;
};

TEST_F(Http, GetSendsUserAgentAndReadsBody) {
  HttpClient c(HttpSettings{.user_agent = "Quillmora/0.5.0"});
  EXPECT_EQ(c.get(srv.url("/hello")).body, "hello world");
  EXPECT_EQ(c.get(srv.url("/agent")).body, "Quillmora/0.5.0");
  const auto r = c.get(srv.url("/hello"));
  EXPECT_EQ(r.status, 200);
  // The name is looked up in lower case.
  EXPECT_EQ(r.headers.at("content-type"), "text/plain");
}

TEST_F(Http, StatusErrorsNameFinalAndFirstAddress) {
  HttpClient c(HttpSettings{.max_redirects = kFollowRedirects});
  try {
    (void)c.get(srv.url("/missing"));
    // Reached only when get() did not throw; without it a missing error would pass unnoticed.
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), srv.url("/missing") + ": status code 404");
  }
  try {
    (void)c.get(srv.url("/hop"));
    ADD_FAILURE();
  } catch (const Error& e) {
    // The final address comes first because it gave the status; the one the caller asked for is
    // added in brackets.
    EXPECT_EQ(std::string(e.what()),
              srv.url("/missing") + ": status code 404 (redirected from " + srv.url("/hop") + ")");
  }
  // Without redirects (the default) the reply that points elsewhere is the answer, and nothing
  // else is asked.
  HttpClient stay;
  // The requests above have already reached /missing, so the count is compared with its present
  // value and not with zero.
  const int before = srv.hits("/missing");
  EXPECT_EQ(stay.send(HttpRequest{.url = srv.url("/hop")}).status, 302);
  EXPECT_EQ(srv.hits("/missing"), before);
  // send() hands back any status.
  EXPECT_EQ(c.send(HttpRequest{.url = srv.url("/missing")}).status, 404);
}

TEST_F(Http, TransportFailures) {
  HttpClient c(HttpSettings{.max_redirects = kFollowRedirects});
  // Catches HttpError only. An error of another kind leaves the lambda and fails the test, so this
  // also checks the type.
  const auto text_of = [&](const std::string& url) {
    try {
      (void)c.get(url);
      return std::string("<no error>");
    } catch (const HttpError& e) {
      return std::string(e.what());
    }
  };
  EXPECT_NE(text_of(srv.url("/loop/0")).find(": Too Many Redirects: "), std::string::npos)
      << text_of(srv.url("/loop/0"));
  // The text depends on nothing listening on port 1 of the loopback address.
  EXPECT_NE(text_of("http://127.0.0.1:1/x").find("http://127.0.0.1:1/x: Connection Failed: "), std::string::npos);
  EXPECT_NE(text_of("ftp://127.0.0.1/x").find(": Unknown Scheme"), std::string::npos);
  // A successful reply over the limit is an error, unlike the error replies further down, which
  // are only cut.
  HttpClient small(HttpSettings{.max_body = 100});
  try {
    (void)small.get(srv.url("/big"));
    ADD_FAILURE();
  } catch (const HttpError& e) {
    EXPECT_NE(std::string(e.what()).find("larger than 100 bytes"), std::string::npos) << e.what();
    EXPECT_TRUE(e.too_large());
  }
  // Without its body an error reply of any length passes the limit.
  HttpClient no_error_body(HttpSettings{.max_body = 100, .read_error_body = false});
  const auto missing = no_error_body.send(HttpRequest{.url = srv.url("/bigmissing")});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "");
  EXPECT_EQ(no_error_body.send(HttpRequest{.url = srv.url("/hello")}).body, "hello world");
  // Of an error reply only the start is read, up to the smaller limit, and that is no failure;
  // a sink never sees it.
  HttpClient cut_error(HttpSettings{.max_body = 100});
  const auto cut = cut_error.send(HttpRequest{.url = srv.url("/bigmissing")});
  EXPECT_EQ(cut.status, 404);
  EXPECT_EQ(cut.body, std::string(100, 'x'));
  // Only the limit for error bodies is lowered. The 404 reply is cut to 10 bytes, while the
  // successful 5000 bytes of /big come through whole.
  HttpClient small_error(HttpSettings{.max_error_body = 10});
  std::string sunk;
  const auto first = small_error.send(HttpRequest{.url = srv.url("/bigmissing")}, [&](std::string_view chunk) {
    sunk += chunk;
    return true;
  });
  EXPECT_EQ(first.status, 404);
  EXPECT_EQ(first.body, std::string(10, 'x'));
  EXPECT_EQ(sunk, "");
  EXPECT_EQ(small_error.get(srv.url("/big")).body.size(), 5000U);
}

// A server that takes the request and stays silent before its reply's headers is held to the
// read time-out, and the failure says it timed out (the rule that asks such a host last reads that).
TEST(HttpTimeout, SilenceBeforeTheHeadersIsATimeOut) {
  test::FakeServer silent;
  silent.file("/late", "late");
  // Three seconds of silence against a read time-out of one, so the client gives up well before
  // the answer.
  silent.delay_all(std::chrono::seconds(3));
  silent.start();
  HttpClient c(HttpSettings{.read_timeout = std::chrono::seconds(1)});
  try {
    (void)c.get(silent.url("/late"));
    ADD_FAILURE() << "no time-out";
  } catch (const HttpError& e) {
    EXPECT_TRUE(e.timed_out()) << e.what();
    EXPECT_TRUE(std::string(e.what()).starts_with(silent.url("/late") + ": ")) << e.what();
  }
  silent.stop();
}

// A server that takes the request and never answers (no headers, or half a body and then
// nothing): a stop breaks off the wait under way with the stop's own failure, long before the read
// time-out; a stop asked before the request sends nothing. Half a body reaches the sink as it
// comes, before the wait for the rest.
TEST(HttpStop, AStopEndsARequestWhoseServerNeverAnswers) {
  test::FakeServer srv;
  srv.hold("/silent");
  srv.hold("/half", "half");
  srv.start();
  // When the stop is asked for: before the request is sent, once the server holds the reply, or
  // once the first part has reached the sink.
  enum class Stop { first, when_held, when_part_read };
  const struct {
    std::string path;
    Stop stop;
  } rows[] = {{"/silent", Stop::when_held},
              {"/half", Stop::when_held},
              {"/half", Stop::when_part_read},
              {"/silent", Stop::first}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path + " stop " + std::to_string(static_cast<int>(row.stop)));
    // Atomic because the test thread sets it while the request's thread reads it through the
    // client's callback.
    std::atomic<bool> stop{row.stop == Stop::first};
    std::atomic<bool> part_read{false};
    const int before = srv.hits(row.path);
    const int held = srv.holding();  // the earlier rows' replies are still held
    // Written by the request's thread and read here only after join(), so it needs no lock. It is
    // declared outside the inner block to outlive the thread.
    std::string result = "(waiting)";
    {
      // The read time-out of 60 seconds is longer than the waits of 30 below, so it cannot be what
      // ends the request.
      HttpClient client(HttpSettings{.read_timeout = std::chrono::seconds(60), .stopped = [&] { return stop.load(); }});
      // The second function gives the thread's owner a way to end the request. A failing ASSERT
      // below leaves the block early, while the request may still be waiting.
      test::JoinedThread request(
          [&] {
            std::string body;
            try {
              (void)client.send(HttpRequest{.url = srv.url(row.path)}, [&](std::string_view data) {
                body += data;
                // The collected text is compared and not the single chunk, as the four bytes may
                // arrive in pieces.
                if (body == "half") part_read = true;
                return true;
              });
              result = "answered";
            } catch (const Error& e) {
              result = e.what();
            }
          },
          [&] { stop = true; });
      if (row.stop == Stop::when_held) {
        ASSERT_TRUE(test::wait_for([&] { return srv.holding() == held + 1; }, std::chrono::seconds(30)));
      } else if (row.stop == Stop::when_part_read) {
        ASSERT_TRUE(test::wait_for([&] { return part_read.load(); }, std::chrono::seconds(30)))
            << "the first part never reached the sink";
      }
      // Changes nothing in the row that starts with the stop already set.
      stop = true;
      request.join();
    }
    // The same text is expected in all four rows, so a caller cannot tell from it how far the
    // transfer had come.
    EXPECT_EQ(result, srv.url(row.path) + ": Network Error: the transfer was stopped");
    EXPECT_EQ(srv.hits(row.path), before + (row.stop == Stop::first ? 0 : 1));
  }
}

TEST_F(Http, ProxyVariablesAreNotUsed) {
  // A proxy that does not exist would make every request fail if it were used.
  ::setenv("http_proxy", "http://127.0.0.1:1", 1);
  ::setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
  // Made after the variables are set, since libcurl takes a proxy from the environment unless it
  // is told not to.
  HttpClient c;
  EXPECT_EQ(c.get(srv.url("/hello")).body, "hello world");
  ::unsetenv("http_proxy");
  ::unsetenv("HTTP_PROXY");
}

TEST_F(Http, PostBodyAndReuse) {
  HttpClient c;
  // A space becomes %20 and not a plus sign, the & inside a value becomes %26, and ü is encoded as
  // its two UTF-8 bytes, C3 and BC.
  HttpRequest req{.method = "POST",
                  .url = srv.url("/echo"),
                  .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                  .body = form_encode({{"a b", "1&2"}, {"c", "ü"}})};
  EXPECT_EQ(c.send(req).body, "application/x-www-form-urlencoded|a%20b=1%262&c=%C3%BC");
  // The same client serves many requests in a row.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(c.get(srv.url("/hello")).body, "hello world");
}

TEST_F(Http, HeadersWithLineBreaksOrNulsAreNeverSent) {
  using namespace std::string_literals;
  HttpClient c;
  // The texts with a NUL need the s suffix: a plain literal turned into a std::string would end at
  // the NUL, and the row would test nothing.
  const struct {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string url;
    std::string error;
  } rows[] = {
      {{{"Authorization", "Bearer abc\r\nX-Evil: 1"}},
       "/echo",
       "The request header \"Authorization\" holds a line break or NUL character"},
      {{{"Authorization", "Bearer abc\nX-Evil: 1"}},
       "/echo",
       "The request header \"Authorization\" holds a line break or NUL character"},
      {{{"Authorization", "Bearer abc\rX-Evil: 1"}},
       "/echo",
       "The request header \"Authorization\" holds a line break or NUL character"},
      // A NUL would cut the token short in the C string libcurl takes.
      {{{"Authorization", "Bearer abc\0def"s}},
       "/echo",
       "The request header \"Authorization\" holds a line break or NUL character"},
      {{{"X-Evil\r\nX", "1"}}, "/echo", "A request header name is not valid"},
      {{{"X-A:B", "1"}}, "/echo", "A request header name is not valid"},
      {{{"", "1"}}, "/echo", "A request header name is not valid"},
      {{}, "/echo\r\nX-Evil: 1", "The request address holds a line break or NUL character"},
      {{}, "/echo\0/elsewhere"s, "The request address holds a line break or NUL character"},
  };
  for (const auto& row : rows) {
    HttpRequest req{.method = "POST", .url = srv.url(row.url), .headers = row.headers, .body = "x"};
    try {
      (void)c.send(req);
      // No exception means the request went out, which is a failure for every row.
      ADD_FAILURE() << row.error;
    } catch (const HttpError& e) {
      // HttpError is also an Error, so it has to be caught first. These refusals must be the plain
      // kind, because the network had no part in them.
      ADD_FAILURE() << "not a transport failure: " << e.what();
    } catch (const Error& e) {
      EXPECT_EQ(e.text(), row.error);
      // The text never carries the header's value.
      EXPECT_EQ(e.text().find("abc"), std::string::npos);
    }
  }
  // The refusal comes before anything is sent, not after the server has answered.
  EXPECT_EQ(srv.total_hits(), 0);
  // A user agent is a header too.
  HttpSettings agent;
  agent.user_agent = "Quillmora\r\nX-Evil: 1";
  // The client can be built with the bad name; the error comes with the first request.
  HttpClient bad(agent);
  EXPECT_THROW((void)bad.get(srv.url("/hello")), Error);
  EXPECT_EQ(srv.total_hits(), 0);
  // Tabs and other printable texts are sent as given.
  HttpRequest ok{.method = "POST", .url = srv.url("/echo"), .headers = {{"Content-Type", "a/b;\tq=1"}}, .body = "x"};
  EXPECT_EQ(c.send(ok).body, "a/b;\tq=1|x");
}

TEST_F(Http, SinkReceivesTheBody) {
  HttpClient c;
  std::string got;
  (void)c.send(HttpRequest{.url = srv.url("/big")}, [&](std::string_view chunk) {
    got += chunk;
    return true;
  });
  EXPECT_EQ(got, std::string(5000, 'x'));
  // A sink that returns false breaks off the transfer, and the caller gets this as an HttpError,
  // not as a short body.
  EXPECT_THROW((void)c.send(HttpRequest{.url = srv.url("/big")}, [](std::string_view) { return false; }), HttpError);
}

TEST_F(Http, ErrorBodiesStayOutOfTheSink) {
  HttpClient c(HttpSettings{.max_redirects = kFollowRedirects});
  std::string got;
  // Collects over both requests, so a chunk from either one would show in the checks below.
  const auto sink = [&](std::string_view chunk) {
    got += chunk;
    return true;
  };
  // One error comes directly, with status 410; the other, 404, only after a redirect.
  for (const char* path : {"/gone", "/hop"}) {
    const HttpResponse r = c.send(HttpRequest{.url = srv.url(path)}, sink);
    EXPECT_GE(r.status, 400) << path;
    EXPECT_EQ(got, "") << path;
  }
  // Without a sink the same body is handed back in the response.
  EXPECT_EQ(c.send(HttpRequest{.url = srv.url("/gone")}).body, "<html>gone</html>");
}

TEST(HttpTls, TrustsOnlyTheExtraCaWhenNamed) {
  test::FakeServer tls(true);
  tls.file("/secure", "secret", "text/plain");
  tls.start();
  ::unsetenv("QM_CA_FILE");
  {
    HttpClient c;
    try {
      (void)c.get(tls.url("/secure"));
      // The server's certificate comes from the test authority, which the client does not know
      // while QM_CA_FILE is unset.
      ADD_FAILURE() << "an unknown authority must be refused";
    } catch (const HttpError& e) {
      // A refused certificate is reported like any other failed connection.
      EXPECT_NE(std::string(e.what()).find(": Connection Failed: "), std::string::npos) << e.what();
    }
  }
  ::setenv("QM_CA_FILE", test::test_ca().ca_file.c_str(), 1);
  // A new client, made after QM_CA_FILE is set. The test does not say whether an existing one
  // would notice the change.
  HttpClient c;
  EXPECT_EQ(c.get(tls.url("/secure")).body, "secret");
  ::unsetenv("QM_CA_FILE");
}

TEST(Endpoints, DefaultsAndOverrides) {
  test::TempHome home;
  ::unsetenv("QM_ENDPOINTS");
  EXPECT_EQ(endpoint("libraries"), "https://libraries.minecraft.net");
  const auto file = home.root() / "endpoints.json";
  test::write_text(file, R"({"libraries": "http://127.0.0.1:9/libs"})");
  ::setenv("QM_ENDPOINTS", path_to_string(file).c_str(), 1);
  // No reload is needed here, because the variable now names a file where it named none before.
  EXPECT_EQ(endpoint("libraries"), "http://127.0.0.1:9/libs");
  EXPECT_EQ(endpoints_json()["libraries"], "http://127.0.0.1:9/libs");
  // The file only overrides the names it holds; the others keep their defaults.
  EXPECT_EQ(endpoints_json()["assets"], "https://resources.download.minecraft.net");
  // The file is read once: a change shows after reload_endpoints, or when QM_ENDPOINTS names
  // another file.
  test::write_text(file, R"({"libraries": "http://127.0.0.1:8/changed"})");
  EXPECT_EQ(endpoint("libraries"), "http://127.0.0.1:9/libs");
  reload_endpoints();
  EXPECT_EQ(endpoint("libraries"), "http://127.0.0.1:8/changed");
  std::filesystem::remove(file);
  // The values are held in memory, so even removing the file changes nothing until the next
  // reload.
  EXPECT_EQ(endpoint("libraries"), "http://127.0.0.1:8/changed");
  const auto other = home.root() / "other.json";
  test::write_text(other, R"({"assets": "http://127.0.0.1:7/objects"})");
  ::setenv("QM_ENDPOINTS", path_to_string(other).c_str(), 1);
  // Another file replaces the overrides and is not merged with them: the first file's entry is
  // gone and the default is back.
  EXPECT_EQ(endpoint("libraries"), "https://libraries.minecraft.net");
  EXPECT_EQ(endpoint("assets"), "http://127.0.0.1:7/objects");
  // A bad file fails every look-up with its text, until it is mended and read again.
  test::write_text(other, R"({"librarys": "x"})");
  // The reload itself does not throw. The unknown name in the file shows only at the look-ups
  // below.
  reload_endpoints();
  EXPECT_THROW((void)endpoint("libraries"), Error);
  EXPECT_THROW((void)endpoints_json(), Error);
  test::write_text(other, R"({"libraries": 5})");
  reload_endpoints();
  // A known name with a number as its value is refused as well.
  EXPECT_THROW((void)endpoint("libraries"), Error);
  ::unsetenv("QM_ENDPOINTS");
  // Once the variable is unset the bad file no longer counts, and no reload is needed.
  EXPECT_EQ(endpoint("libraries"), "https://libraries.minecraft.net");
}

}  // namespace
}  // namespace qm
