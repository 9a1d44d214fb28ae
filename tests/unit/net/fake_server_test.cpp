#include "support/fake_server.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "net/http.hpp"
#include "platform/platform.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

TEST(FakeServer, CountsListsFailsAndCutsShort) {
  test::FakeServer srv;
  srv.post("/form",
           [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
  srv.file("/file", "whole file");
  srv.file_cut_short("/cut", std::string(1000, 'c'), 10);
  srv.fail_times("/file", 2, 502);
  srv.start();
  HttpClient c;

  // A posted body is listed by the time the client holds the reply.
  const auto posted = c.send(HttpRequest{.method = "POST", .url = srv.url("/form"), .body = "a=1"});
  EXPECT_EQ(posted.body, "a=1");
  ASSERT_EQ(srv.requests().size(), 1u);
  EXPECT_EQ(srv.requests()[0].body, "a=1");

  // Two failures, then the route.
  EXPECT_EQ(c.send(HttpRequest{.url = srv.url("/file")}).status, 502);
  EXPECT_EQ(c.send(HttpRequest{.url = srv.url("/file")}).status, 502);
  EXPECT_EQ(c.send(HttpRequest{.url = srv.url("/file")}).body, "whole file");
  EXPECT_EQ(srv.hits("/file"), 3);

  // A body cut short is a transport failure for the client.
  EXPECT_THROW((void)c.send(HttpRequest{.url = srv.url("/cut")}), HttpError);

  // A path without a route is counted at once and listed after its answer.
  EXPECT_EQ(c.send(HttpRequest{.url = srv.url("/nowhere")}).status, 404);
  EXPECT_EQ(srv.hits("/nowhere"), 1);
  EXPECT_TRUE(test::wait_for([&] { return srv.requests().size() == 6; }));
  EXPECT_EQ(srv.total_hits(), 6);
}

// Runs inside a child copy of this test program (below): makes the test CA and serves over TLS.
TEST(TestCaChild, MakesTheAuthority) {
  if (std::getenv("QM_TEST_CA_CHILD") == nullptr) GTEST_SKIP() << "only in the child started below";
  const test::TestCa& ca = test::test_ca();
  EXPECT_TRUE(std::filesystem::exists(ca.key_file));
  test::FakeServer srv(true);
  srv.start();
  EXPECT_TRUE(test::wait_for([&] { return srv.server().is_running(); }));
}

TEST(TestCa, PrivateKeysLeaveWithTheTestProcess) {
  test::TempHome home;
  const auto tmp = home.root() / "tmp";
  std::filesystem::create_directories(tmp);
  const auto exe = platform::current_exe();
  ASSERT_TRUE(exe);
  platform::SpawnOptions o;
  o.program = *exe;
  o.args = {"--gtest_filter=TestCaChild.*"};
  o.env["QM_TEST_CA_CHILD"] = "1";
  o.env["TMPDIR"] = tmp.string();
  // The child runs its one test whatever shard of the tests this process is.
  o.env["GTEST_TOTAL_SHARDS"] = "1";
  o.env["GTEST_SHARD_INDEX"] = "0";
  o.capture_output = true;
  const auto r = platform::wait_output(platform::spawn(o));
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(tmp)) left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
}  // namespace qm
