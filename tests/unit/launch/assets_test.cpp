/*
 * Checks how the asset index reference of a version document is read and how an index's objects
 * become download items. Each test parses a JSON literal, passes it on and compares the resulting
 * items or the error text. The folder in kAssets serves as a prefix for the expected paths, and
 * the tests put no files there.
 */
#include "launch/assets.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"

namespace qm {
namespace {

const fs::path kAssets = "/data/shared/assets";

// Gives "" when nothing is thrown, so a version accepted by mistake fails the text comparison.
std::string failure_of(const char* version) {
  try {
    (void)asset_index_ref(Json::parse(version));
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(AssetIndexRef, ReadsTheVersionsIndex) {
  const auto ref = asset_index_ref(Json::parse(
      R"({"assetIndex": {"id": "19", "url": "https://m/19.json", "sha1": "abc", "size": 4455, "totalSize": 1}})"));
  EXPECT_EQ(ref.id, "19");
  EXPECT_EQ(ref.url, "https://m/19.json");
  EXPECT_EQ(ref.sha1, "abc");
  EXPECT_EQ(ref.size, 4455u);
  const auto item = asset_index_item(ref, kAssets);
  EXPECT_EQ(item.path, kAssets / "indexes" / "19.json");
  EXPECT_EQ(item.url, "https://m/19.json");
  EXPECT_EQ(item.sha1, "abc");
  EXPECT_EQ(item.size, 4455u);
}

TEST(AssetIndexRef, DefaultsAndRefusals) {
  // A missing or non-string id becomes "legacy", while a non-string SHA-1 or a negative size is
  // dropped without refusing the index.
  const auto legacy = asset_index_ref(Json::parse(R"({"assetIndex": {"url": "u", "sha1": 5, "size": -3}})"));
  EXPECT_EQ(legacy.id, "legacy");
  EXPECT_EQ(asset_index_item(legacy, kAssets).path, kAssets / "indexes" / "legacy.json");
  EXPECT_EQ(legacy.sha1, std::nullopt);
  EXPECT_EQ(legacy.size, std::nullopt);
  EXPECT_EQ(asset_index_ref(Json::parse(R"({"assetIndex": {"id": 7, "url": "u"}})")).id, "legacy");

  EXPECT_EQ(failure_of("{}"), "Missing asset index");
  EXPECT_EQ(failure_of(R"({"assetIndex": {"id": "19"}})"), "Missing asset index");
  EXPECT_EQ(failure_of(R"({"assetIndex": {"id": "19", "url": 5}})"), "Missing asset index");
  EXPECT_EQ(failure_of(R"({"assetIndex": "u"})"), "Missing asset index");
  // The id becomes a file name, so separators and dot names are refused. The fourth entry reaches
  // the parser as two backslashes and is read as one. An empty id is refused, not defaulted.
  for (const char* bad : {"..", ".", "a/b", "..\\\\x", "C:x", ""}) {
    const std::string version = std::string(R"({"assetIndex": {"url": "u", "id": ")") + bad + "\"}}";
    EXPECT_TRUE(failure_of(version.c_str()).starts_with("Invalid asset index id: ")) << bad;
  }
}

TEST(AssetObjectItems, ObjectsByHash) {
  const Json index = Json::parse(R"({"virtual": true, "objects": {
    "icons/icon_16x16.png": {"hash": "a1b2c3d4e5f6a7b8c9d0a1b2c3d4e5f6a7b8c9d0", "size": 3665},
    "same/hash/again.png": {"hash": "a1b2c3d4e5f6a7b8c9d0a1b2c3d4e5f6a7b8c9d0", "size": 3665},
    "upper.ogg": {"hash": "FF00", "size": -1},
    "no-hash": {"size": 1},
    "number-hash": {"hash": 12, "size": 1},
    "short": {"hash": "a", "size": 1},
    "not-hex": {"hash": "a1/../../evil", "size": 1},
    "not-an-object": 5
  }})");
  // Both trailing slashes of the base are dropped. Five entries lack a usable hash and are skipped
  // without an error.
  const auto items = asset_object_items(index, kAssets, "https://resources.example.net//");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].url, "https://resources.example.net/a1/a1b2c3d4e5f6a7b8c9d0a1b2c3d4e5f6a7b8c9d0");
  EXPECT_EQ(items[0].path, kAssets / "objects" / "a1" / "a1b2c3d4e5f6a7b8c9d0a1b2c3d4e5f6a7b8c9d0");
  EXPECT_EQ(items[0].sha1, "a1b2c3d4e5f6a7b8c9d0a1b2c3d4e5f6a7b8c9d0");
  EXPECT_EQ(items[0].size, 3665u);
  // Two names with one hash give two items for the same file.
  EXPECT_EQ(items[1].path, items[0].path);
  // The folder is the hash's first two characters, with their case kept.
  EXPECT_EQ(items[2].path, kAssets / "objects" / "FF" / "FF00");
  EXPECT_EQ(items[2].size, std::nullopt);
}

TEST(AssetObjectItems, IndexWithoutObjectsGivesNothing) {
  for (const char* index : {"{}", R"({"objects": []})", R"({"objects": {}})", "[]", "null"}) {
    EXPECT_TRUE(asset_object_items(Json::parse(index), kAssets, "https://r").empty()) << index;
  }
}

}  // namespace
}  // namespace qm
