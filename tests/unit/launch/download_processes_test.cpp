// Two copies of the program that download the same file at the same time (a shortcut start while
// the window runs): two real processes against one slow mirror. Each writes a temporary file of
// its own beside the target, verifies it and renames it over the target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "download/download.hpp"
#include "launch/loader_checksum.hpp"
#include "platform/platform.hpp"
#include "support/fake_server.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

constexpr const char* kChildFlag = "QM_TEST_DOWNLOAD_CHILD";

std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// Runs inside the child copies of this test program started below.
TEST(DownloadChild, FetchesTheItemNamedInItsEnvironment) {
  if (std::getenv(kChildFlag) == nullptr) GTEST_SKIP() << "only in the children started below";
  const DownloadItem item{env_text("QM_TEST_DL_URL"), env_text("QM_TEST_DL_PATH"), env_text("QM_TEST_DL_SHA1"),
                          std::stoull(env_text("QM_TEST_DL_SIZE"))};
  try {
    download_all(HttpSettings{}, {item}, "libraries", "Downloading libraries", {});
  } catch (const Error& e) {
    FAIL() << e.what();
  }
}

TEST(DownloadProcesses, TwoProcessesFetchingOneFileBothSucceedWithTheRightContent) {
  test::TempHome home;
  const fs::path dir = home.root() / "shared" / "versions" / "1.21.4";
  const fs::path target = dir / "1.21.4.jar";
  std::string body(320 * 1024, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7919) % 251);

  // The body comes in small pieces, slowly, so the two transfers overlap; every piece notes the
  // names found beside the target at that moment.
  std::mutex mutex;
  std::set<std::string> seen;
  test::FakeServer srv;
  srv.get("/client.jar", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/octet-stream",
                             [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               std::this_thread::sleep_for(std::chrono::milliseconds(10));
                               {
                                 std::lock_guard lock(mutex);
                                 std::error_code ec;
                                 for (const auto& e : fs::directory_iterator(dir, ec)) {
                                   seen.insert(e.path().filename().string());
                                 }
                               }
                               return sink.write(body.data() + offset, std::min<std::size_t>(length, 16 * 1024));
                             });
  });
  srv.gather(2);  // neither answer starts before both requests are in
  srv.start();

  const auto exe = platform::current_exe();
  ASSERT_TRUE(exe);
  std::vector<platform::Process> children;
  for (int i = 0; i < 2; ++i) {
    platform::SpawnOptions o;
    o.program = *exe;
    o.args = {"--gtest_filter=DownloadChild.*"};
    o.env = {{kChildFlag, "1"},
             {"QM_TEST_DL_URL", srv.url("/client.jar")},
             {"QM_TEST_DL_PATH", target.string()},
             {"QM_TEST_DL_SHA1", loader_checksum::sha1_hex(body)},
             {"QM_TEST_DL_SIZE", std::to_string(body.size())},
             // The child runs its one test whatever shard of the tests this process is.
             {"GTEST_TOTAL_SHARDS", "1"},
             {"GTEST_SHARD_INDEX", "0"}};
    o.capture_output = true;
    children.push_back(platform::spawn(o));
  }
  for (const auto& child : children) {
    const auto r = platform::wait_output(child);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
  }
  EXPECT_EQ(srv.hits("/client.jar"), 2) << "both copies downloaded";
  EXPECT_EQ(test::read_text(target), body);

  // Each wrote a temporary file of its own beside the target, ending in ".part"; none is left.
  std::set<std::string> parts;
  for (const auto& name : seen) {
    if (name != "1.21.4.jar") parts.insert(name);
  }
  EXPECT_EQ(parts.size(), 2u);
  for (const auto& name : parts) {
    EXPECT_TRUE(name.starts_with("1.21.4.jar.") && name.ends_with(".part")) << name;
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"1.21.4.jar"});
}

}  // namespace
}  // namespace qm
