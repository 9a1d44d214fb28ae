// The library and asset steps against fake services on 127.0.0.1.
#include <gtest/gtest.h>

#include <mutex>


#include "core/error.hpp"
#include "launch/assets.hpp"
#include "launch/libraries.hpp"
#include "support/fake_server.hpp"
#include "support/temp_data.hpp"
#include "launch/loader_checksum.hpp"

namespace qm {
namespace {

using test::read_text;

using loader_checksum::sha1_hex;

// One progress call. The strings are owned copies, since the views passed to a sink need not
// outlive the call.
struct Report {
  std::string stage;
  std::uint64_t done;
  std::uint64_t total;
  std::string text;
};

// Records progress calls in order of arrival. The mutex allows calls from several threads, also
// while a test reads the list. The sink holds a pointer to this object, which must therefore
// outlive every use of it.
class Reports {
 public:
  ProgressSink sink() {
    return [this](std::string_view stage, std::uint64_t done, std::uint64_t total, std::string_view text) {
      std::lock_guard lock(mutex_);
      all_.push_back(Report{std::string(stage), done, total, std::string(text)});
    };
  }
  // Returns a copy made under the lock, so the caller can go through it while more reports arrive.
  std::vector<Report> all() {
    std::lock_guard lock(mutex_);
    return all_;
  }

 private:
  std::mutex mutex_;
  std::vector<Report> all_;
};

class LaunchDownloads : public test::TempHomeTest {
 protected:
  // Serves content under its own hash, in a folder named by the first two digits: a hash a1b2...
  // is found at /objects/a1/a1b2...
  void serve_object(const std::string& content) {
    const std::string hash = sha1_hex(content);
    srv.file("/objects/" + hash.substr(0, 2) + "/" + hash, content);
  }
  fs::path assets = home.root() / "shared" / "assets";
  test::FakeServer srv;
};

TEST_F(LaunchDownloads, AssetsIndexAndObjectsByHash) {
  const std::string sound = "ogg bytes";
  const std::string lang = "{\"menu.play\": \"Play\"}";
  // Both lang entries carry the same hash and size, so they stand for one object. "zz" is no SHA-1
  // and nothing is served for it, yet the preparation has to succeed.
  const std::string index = R"({"objects": {
      "minecraft/sounds/a.ogg": {"hash": ")" +
                            sha1_hex(sound) + R"(", "size": 9},
      "minecraft/lang/en_us.json": {"hash": ")" +
                            sha1_hex(lang) + R"(", "size": )" + std::to_string(lang.size()) + R"(},
      "minecraft/lang/copy.json": {"hash": ")" +
                            sha1_hex(lang) + R"(", "size": )" + std::to_string(lang.size()) + R"(},
      "skipped": {"hash": "zz"}}})";
  srv.file("/indexes/19.json", index);
  serve_object(sound);
  serve_object(lang);
  srv.start();
  // Hash and size are computed from the exact text served, so the index passes verification.
  const Json version = {
      {"assetIndex",
       {{"id", "19"}, {"url", srv.url("/indexes/19.json")}, {"sha1", sha1_hex(index)}, {"size", index.size()}}}};
  Reports reports;
  // The returned id is also the file name of the stored index, 19.json.
  EXPECT_EQ(prepare_assets(HttpSettings{}, version, assets, srv.url("/objects"), reports.sink()), "19");
  EXPECT_EQ(read_text(assets / "indexes" / "19.json"), index);
  const std::string h = sha1_hex(sound);
  EXPECT_EQ(read_text(assets / "objects" / h.substr(0, 2) / h), sound);
  const std::string l = sha1_hex(lang);
  EXPECT_EQ(read_text(assets / "objects" / l.substr(0, 2) / l), lang);
  // Two names with one hash are fetched once.
  EXPECT_EQ(srv.hits("/objects/" + l.substr(0, 2) + "/" + l), 1);
  // Only the opening report is checked; how the later ones divide the progress is left open.
  const auto first = reports.all();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front().stage, "assets");
  EXPECT_EQ(first.front().done, 0u);
  EXPECT_EQ(first.front().text, "Downloading game assets");

  // A second launch finds everything present and fetches nothing.
  const int before = srv.total_hits();
  (void)prepare_assets(HttpSettings{}, version, assets, srv.url("/objects"), reports.sink());
  EXPECT_EQ(srv.total_hits(), before);
}

TEST_F(LaunchDownloads, AssetFailures) {
  srv.file("/bad.json", "{not json");
  srv.file("/empty.json", R"({"objects": {}})");
  srv.file("/broken-object.json", R"({"objects": {"a": {"hash": "a1b2c3d4e5f6a7b8c9d0a1b2c3d4e5f6a7b8c9d0"}}})");
  srv.start();
  // Reduces a run to one text: the error message, "ok, no reports" if the sink was never called,
  // or "ok". Reports is new for each run, so earlier progress cannot leak in.
  const auto run = [&](const Json& version) -> std::string {
    Reports reports;
    try {
      (void)prepare_assets(HttpSettings{}, version, assets, srv.url("/objects"), reports.sink());
    } catch (const Error& e) {
      return e.what();
    }
    return reports.all().empty() ? "ok, no reports" : "ok";
  };
  EXPECT_EQ(run(Json::object()), "Missing asset index");
  EXPECT_EQ(run({{"assetIndex", {{"id", "e"}, {"url", srv.url("/empty.json")}}}}), "ok, no reports");
  // Without an id the index is stored as "legacy", as the file checked next shows.
  EXPECT_EQ(run({{"assetIndex", {{"url", srv.url("/empty.json")}}}}), "ok, no reports");
  EXPECT_TRUE(fs::exists(assets / "indexes" / "legacy.json"));
  // The entry gives no hash or size, so the broken text is not stopped by a checksum and gets as
  // far as the parser, whose message contains a position.
  EXPECT_NE(run({{"assetIndex", {{"id", "b"}, {"url", srv.url("/bad.json")}}}}).find(" at line "), std::string::npos);
  EXPECT_TRUE(run({{"assetIndex", {{"id", "m"}, {"url", srv.url("/missing.json")}}}})
                  .starts_with("Could not download " + srv.url("/missing.json")));
  // The index is valid and its hash well formed, but the object is not served. The failing address
  // shows the folder taken from the first two digits, a1.
  EXPECT_TRUE(run({{"assetIndex", {{"id", "o"}, {"url", srv.url("/broken-object.json")}}}})
                  .starts_with("Could not download " + srv.url("/objects/a1/")));
}

TEST_F(LaunchDownloads, LibrariesBatchWritesEachTargetOnce) {
  const std::string jar = "jar bytes";
  srv.file("/asm-9.6.jar", jar);
  srv.file("/client.jar", "client");
  srv.start();
  const fs::path libs = home.root() / "shared" / "libraries";
  // Two libraries with different names share one path, address and hash, so both lead to the same
  // target file.
  const Json version = {{"libraries",
                         {{{"name", "org.ow2.asm:asm:9.6"},
                           {"downloads",
                            {{"artifact",
                              {{"path", "org/ow2/asm/asm/9.6/asm-9.6.jar"},
                               {"url", srv.url("/asm-9.6.jar")},
                               {"sha1", sha1_hex(jar)},
                               {"size", jar.size()}}}}}},
                          {{"name", "org.ow2.asm:asm-copy:9.6"},
                           {"downloads",
                            {{"artifact",
                              {{"path", "org/ow2/asm/asm/9.6/asm-9.6.jar"},
                               {"url", srv.url("/asm-9.6.jar")},
                               {"sha1", sha1_hex(jar)},
                               {"size", jar.size()}}}}}}}},
                        {"downloads", {{"client", {{"url", srv.url("/client.jar")}}}}}};
  auto plan = collect_libraries(version, Json(), {}, libs, srv.url("/"));
  add_client_jar(plan, version, home.root() / "shared" / "versions" / "1.0", "1.0");
  // Two library items and the client jar: collecting keeps the duplicate, and it is
  // download_libraries that fetches the shared target once.
  ASSERT_EQ(plan.items.size(), 3u);
  Reports reports;
  download_libraries(HttpSettings{}, plan, reports.sink());
  EXPECT_EQ(read_text(libs / "org/ow2/asm/asm/9.6/asm-9.6.jar"), jar);
  EXPECT_EQ(read_text(home.root() / "shared/versions/1.0/1.0.jar"), "client");
  EXPECT_EQ(srv.hits("/asm-9.6.jar"), 1);
  ASSERT_FALSE(reports.all().empty());
  EXPECT_EQ(reports.all().front().stage, "libraries");
  EXPECT_EQ(reports.all().front().text, "Downloading libraries");

  // The earlier items stay in the plan with their files already on disk, so the new address, which
  // is not served, is the one that fails. The error has to name it.
  plan.items.push_back(DownloadItem{srv.url("/nope.jar"), libs / "nope.jar", std::nullopt, std::nullopt});
  try {
    download_libraries(HttpSettings{}, plan, reports.sink());
    // Reached only if nothing was thrown; without it a download that wrongly succeeds would pass
    // the test.
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Could not download " + srv.url("/nope.jar"))) << e.what();
  }
}

}  // namespace
}  // namespace qm
