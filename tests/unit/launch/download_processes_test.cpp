// Two copies of the program that download the same file at the same time (a shortcut start while
// the window runs): two real processes against one slow mirror. Each writes a temporary file of
// its own beside the target, verifies it and renames it over the target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/leftovers.hpp"
#include "download/download.hpp"
#include "download/download_pending.hpp"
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

// Runs inside the child started by the crash test below: it fetches a batch and dies at its
// first flush, as a copy of the program killed mid-batch.
TEST(DownloadChild, DiesAtTheFirstFlushOfABatch) {
  if (std::getenv("QM_TEST_DL_DIE") == nullptr) GTEST_SKIP() << "only in the child started below";
  const std::string base = env_text("QM_TEST_DL_BASE");
  const fs::path dir = env_text("QM_TEST_DL_DIR");
  std::vector<DownloadItem> items;
  for (int i = 0; i < std::stoi(env_text("QM_TEST_DL_COUNT")); ++i) {
    items.push_back(DownloadItem{base + "/f/" + std::to_string(i), dir / ("f" + std::to_string(i) + ".bin"), {}, {}});
  }
  set_download_flush_hook([](const fs::path&) { std::_Exit(3); });
  download_all(HttpSettings{}, items, "assets", "Downloading game assets", {});
  FAIL() << "the batch ended without a flush";
}

// A copy killed while its batch's files wait for their flush leaves only temporary files, none
// under a target name; the next batch fetches every file whole, and the start-up clean-up takes
// the dead copy's temporary files away.
TEST(DownloadProcesses, FilesLeftByACrashMidBatchAreReplacedByTheNextBatch) {
  test::TempHome home;
  const fs::path dir = home.root() / "shared" / "assets" / "objects" / "ab";
  constexpr int kFiles = 40;
  test::FakeServer srv;
  std::vector<DownloadItem> items;
  std::vector<std::string> bodies;
  bodies.reserve(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    const std::string& body =
        bodies.emplace_back("object " + std::to_string(i) + std::string(4000, static_cast<char>('a' + i % 26)));
    srv.file("/f/" + std::to_string(i), body);
    items.push_back(DownloadItem{"/f/" + std::to_string(i), dir / ("f" + std::to_string(i) + ".bin"),
                                 loader_checksum::sha1_hex(body), body.size()});
  }
  srv.start();
  for (auto& item : items) item.url = srv.url(item.url);

  const auto exe = platform::current_exe();
  ASSERT_TRUE(exe);
  platform::SpawnOptions o;
  o.program = *exe;
  o.args = {"--gtest_filter=DownloadChild.DiesAtTheFirstFlushOfABatch"};
  o.env = {{"QM_TEST_DL_DIE", "1"},          {"QM_TEST_DL_BASE", srv.url("")},
           {"QM_TEST_DL_DIR", dir.string()}, {"QM_TEST_DL_COUNT", std::to_string(kFiles)},
           {"GTEST_TOTAL_SHARDS", "1"},      {"GTEST_SHARD_INDEX", "0"}};
  o.capture_output = true;
  const auto r = platform::wait_output(platform::spawn(o));
  ASSERT_EQ(r.code, 3) << r.output;

  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
  ASSERT_FALSE(left.empty()) << "the child downloaded before it died";
  for (const auto& name : left) {
    EXPECT_TRUE(name.ends_with(".part")) << name << " stands under its target name without its flush";
  }

  download_all(HttpSettings{}, items, "assets", "Downloading game assets", {});
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(test::read_text(items[i].path), bodies[i]) << items[i].url;
  EXPECT_GT(clean_leftovers(home.data()), 0u);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  std::set<std::string> expected;
  for (const auto& item : items) expected.insert(item.path.filename().string());
  EXPECT_EQ(names, expected);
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
