// The short cuts that keep a second preparation cheap: they must give the same answers as the
// long way round.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"
#include "download/download.hpp"
#include "download/download_target_lock.hpp"
#include "launch/assets.hpp"
#include "launch/loader_checksum.hpp"
#include "loader_test_support.hpp"
#include "support/fake_server.hpp"

namespace qm {
namespace {

using test::write_text;

TEST(DownloadTargetKey, CleanPathsSkipNormalisingButKeyAlike) {
  const fs::path cwd = fs::current_path();
  const std::vector<fs::path> rows = {
      "/srv/shared/assets/objects/ab/abcdef",
      "/srv/shared/./assets/objects",
      "/srv/shared/../shared/assets",
      "/srv//shared/assets",
      "/srv/shared/assets/",
      "/srv/shared/..",
      "/",
      "relative/file.jar",
      "./relative/../file.jar",
      "/srv/.hidden/..x/x..",
  };
  for (const auto& p : rows) {
    EXPECT_EQ(download_target_key(p), fs::absolute(p).lexically_normal().string()) << p;
  }
  EXPECT_EQ(download_target_key("/a/./b"), download_target_key("/a/b"));
  EXPECT_EQ(download_target_key("/a/c/../b"), download_target_key("/a/b"));
}

TEST(ParseJsonUnordered, SameValuesAndFailureTextsAsTheOrderedReader) {
  const Json ordered = parse_json(R"({"b": 1, "a": [true, null, "x"], "c": {"d": 2.5}})");
  const nlohmann::json sorted = parse_json_unordered(R"({"b": 1, "a": [true, null, "x"], "c": {"d": 2.5}})");
  EXPECT_EQ(sorted.dump(), R"({"a":[true,null,"x"],"b":1,"c":{"d":2.5}})");
  EXPECT_EQ(nlohmann::json(ordered), sorted);

  const auto failure = [](auto parse, const std::string& text) {
    try {
      (void)parse(text);
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string("(parsed)");
  };
  const std::vector<std::string> bad = {"", "{", "[1,]", "{} x", "{\"a\" 1}", "\n\n  nope", std::string(200, '[')};
  for (const auto& text : bad) {
    const std::string expected = failure([](const std::string& t) { return parse_json(t); }, text);
    EXPECT_NE(expected, "(parsed)") << text;
    EXPECT_EQ(failure([](const std::string& t) { return parse_json_unordered(t); }, text), expected) << text;
  }
}

TEST(DownloadPresent, OneLookUpDecides) {
  test::TempHome home;
  const fs::path file = home.root() / "f.bin";
  write_text(file, "12345");
  fs::create_directories(home.root() / "dir");
  struct Row {
    fs::path path;
    std::optional<std::uint64_t> size;
    bool present;
  };
  const std::vector<Row> rows = {
      {file, std::nullopt, true},
      {file, 5, true},
      {file, 4, false},
      {home.root() / "missing", std::nullopt, false},
      {home.root() / "missing", 0, false},
      {home.root() / "dir", 0, false},
      {home.root() / "dir", std::nullopt, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(download_present(DownloadItem{"http://127.0.0.1:1/x", row.path, std::nullopt, row.size}), row.present)
        << row.path << " " << row.size.value_or(999);
  }
}

// Present files are counted without a request; the rest are fetched; progress runs on across both.
TEST(DownloadAllPresentFiles, CountedInPlaceAndTheRestFetched) {
  test::TempHome home;
  test::FakeServer srv;
  for (int i = 0; i < 25; ++i) srv.file("/f/" + std::to_string(i), "body" + std::to_string(i));
  srv.start();
  std::vector<DownloadItem> items;
  for (int i = 0; i < 25; ++i) {
    const std::string body = "body" + std::to_string(i);
    const fs::path target = home.root() / "files" / std::to_string(i);
    items.push_back(DownloadItem{srv.url("/f/" + std::to_string(i)), target, std::nullopt, body.size()});
    if (i % 5 == 0) write_text(target, body);        // in place
    if (i == 7) write_text(target, "wrong length");  // present, but of another size: fetched again
  }
  test::ProgressLog progress;
  download_all(HttpSettings{}, items, "assets", "Downloading game assets", progress.sink());
  using Row = test::ProgressLog::Row;
  EXPECT_EQ(progress.all(), (std::vector<Row>{{"assets", 0, 25, "Downloading game assets"},
                                              {"assets", 20, 25, "Downloading game assets"},
                                              {"assets", 25, 25, "Downloading game assets"}}));
  EXPECT_EQ(srv.total_hits(), 20);
  EXPECT_EQ(srv.hits("/f/0"), 0);
  EXPECT_EQ(srv.hits("/f/7"), 1);
  EXPECT_EQ(test::read_text(home.root() / "files" / "7"), "body7");

  // All in place: nothing asked, the count still reported.
  progress.rows.clear();
  download_all(HttpSettings{}, items, "assets", "Downloading game assets", progress.sink());
  EXPECT_EQ(srv.total_hits(), 20);
  EXPECT_EQ(progress.all(), (std::vector<Row>{{"assets", 0, 25, "Downloading game assets"},
                                              {"assets", 20, 25, "Downloading game assets"},
                                              {"assets", 25, 25, "Downloading game assets"}}));
}

// A batch of thousands is checked on several threads: each missing file among them is fetched
// exactly once, no present one is asked for, and the progress counts run in order as before.
TEST(DownloadAllPresentFiles, ALargeBatchFindsEveryMissingFile) {
  test::TempHome home;
  test::FakeServer srv;
  constexpr int kItems = 3000;
  const auto body_of = [](int i) { return "object " + std::to_string(i); };
  const auto target_of = [&](int i) { return home.root() / "objects" / std::to_string(i % 50) / std::to_string(i); };
  std::vector<std::string> missing;
  for (int i = 0; i < kItems; ++i) {
    if (i % 97 == 13 || i == kItems - 1) {
      srv.file("/o/" + std::to_string(i), body_of(i));
      missing.push_back("/o/" + std::to_string(i));
    } else {
      write_text(target_of(i), body_of(i));
    }
  }
  srv.start();
  std::vector<DownloadItem> items;
  for (int i = 0; i < kItems; ++i) {
    items.push_back(DownloadItem{srv.url("/o/" + std::to_string(i)), target_of(i), std::nullopt, body_of(i).size()});
  }
  items.push_back(items[13]);  // the same target twice: fetched once, counted once
  test::ProgressLog progress;
  download_all(HttpSettings{}, items, "assets", "Downloading game assets", progress.sink());
  EXPECT_EQ(srv.total_hits(), static_cast<int>(missing.size()));
  for (const std::string& path : missing) EXPECT_EQ(srv.hits(path), 1) << path;
  EXPECT_EQ(test::read_text(items[kItems - 1].path), "object " + std::to_string(kItems - 1));
  const auto rows = progress.all();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(std::get<1>(rows.front()), 0U);
  EXPECT_EQ(std::get<1>(rows.back()), static_cast<std::uint64_t>(kItems));
  EXPECT_EQ(std::get<2>(rows.back()), static_cast<std::uint64_t>(kItems));
  // The present files are counted first, in order, on the calling thread.
  const std::uint64_t present = kItems - missing.size();
  for (std::uint64_t d = 20; d <= present; d += 20) {
    EXPECT_EQ(std::get<1>(rows[d / 20]), d);
  }
}

// A second preparation reuses what it read of an unchanged asset index; an index that changed on
// disk (another download, another version of the same id) is read anew.
TEST(AssetIndexItems, AnIndexThatChangedOnDiskIsReadAgain) {
  test::TempHome home;
  test::FakeServer srv;
  const std::vector<std::string> bodies = {"first object", "other object"};
  for (const auto& body : bodies) {
    const std::string hash = loader_checksum::sha1_hex(body);
    srv.file("/objects/" + hash.substr(0, 2) + "/" + hash, body);
  }
  srv.start();
  const fs::path assets = home.root() / "assets";
  const auto index_of = [](const std::string& body) {
    return Json{{"objects", {{"a", {{"hash", loader_checksum::sha1_hex(body)}, {"size", body.size()}}}}}}.dump();
  };
  // No size and no SHA-1 for the index: the file on disk is used as it is.
  const Json version = {{"assetIndex", {{"id", "7"}, {"url", srv.url("/indexes/7.json")}}}};
  const auto object = [&](const std::string& body) {
    const std::string hash = loader_checksum::sha1_hex(body);
    return assets / "objects" / hash.substr(0, 2) / hash;
  };

  write_text(assets / "indexes" / "7.json", index_of(bodies[0]));
  EXPECT_EQ(prepare_assets(HttpSettings{}, version, assets, srv.url("/objects"), {}), "7");
  EXPECT_EQ(test::read_text(object(bodies[0])), bodies[0]);
  EXPECT_EQ(prepare_assets(HttpSettings{}, version, assets, srv.url("/objects"), {}), "7");
  EXPECT_EQ(srv.total_hits(), 1);

  // Same length, other content.
  ASSERT_EQ(index_of(bodies[0]).size(), index_of(bodies[1]).size());
  write_text(assets / "indexes" / "7.json", index_of(bodies[1]));
  EXPECT_EQ(prepare_assets(HttpSettings{}, version, assets, srv.url("/objects"), {}), "7");
  EXPECT_EQ(test::read_text(object(bodies[1])), bodies[1]);
  EXPECT_EQ(srv.total_hits(), 2);

  // An object deleted from disk is fetched again even though the index did not change.
  fs::remove(object(bodies[1]));
  EXPECT_EQ(prepare_assets(HttpSettings{}, version, assets, srv.url("/objects"), {}), "7");
  EXPECT_EQ(test::read_text(object(bodies[1])), bodies[1]);
  EXPECT_EQ(srv.total_hits(), 3);
}

}  // namespace
}  // namespace qm
