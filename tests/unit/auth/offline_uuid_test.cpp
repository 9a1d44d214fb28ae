/*
 * Checks how player names become offline UUIDs. A fixed table runs through the offline_uuid
 * command, so argument passing and derivation are covered together, while the bit-pattern test
 * calls the function directly on 200 generated names. The last case pins the error for a call
 * without a name.
 */
#include "auth/offline_uuid.hpp"

#include <gtest/gtest.h>

#include <set>

#include "support/invoke.hpp"

namespace qm {
namespace {

TEST(OfflineUuid, KnownNames) {
  struct Row {
    std::string name;
    std::string uuid;
  };
  // Expected values from an independent name-based UUID (MD5) computation.
  const std::vector<Row> rows = {
      {"Steve", "5627dd98-e6be-3c21-b8a8-e92344183641"},
      {"steve", "53909932-f794-33c0-9329-948045a4c1ce"},    // case matters
      {"", "fc5bc365-aedf-30a8-8b89-04e462e29bde"},         // "OfflinePlayer:" alone
      {" Steve ", "4d53680f-0c07-36b2-8793-d3931967c543"},  // no trimming
      {"Jörg", "b5535370-74ec-3fe7-b71e-d028db6cef2b"},     // UTF-8 bytes
      {"名前", "ba9e7469-3c9b-3d21-9052-40a535be5256"},
      {"Notch", "b50ad385-829d-3141-a216-7e7d7539ba7f"},
  };
  App app;
  for (const auto& row : rows) {
    const Reply r = test::invoke(app, "offline_uuid", {{"name", row.name}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, row.uuid) << row.name;
  }
}

TEST(OfflineUuid, VersionAndVariantBits) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string u = offline_uuid("Player" + std::to_string(i));
    ASSERT_EQ(u.size(), 36u);
    EXPECT_EQ(u[8], '-');
    EXPECT_EQ(u[13], '-');
    // Index 14 opens the third group and holds the version digit; 3 stands for a name-based MD5
    // UUID.
    EXPECT_EQ(u[14], '3') << u;
    // Index 19 opens the fourth group. The standard variant fixes its top two bits to 10, which
    // leaves 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
    EXPECT_EQ(u.find_first_not_of("0123456789abcdef-"), std::string::npos) << u;
    seen.insert(u);
  }
  // The set drops duplicates, so 200 entries mean no two names shared a UUID.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(OfflineUuid, MissingName) {
  App app;
  EXPECT_EQ(test::error_of(test::invoke(app, "offline_uuid", Json::object())),
            "command offline_uuid missing required key name");
}

}  // namespace
}  // namespace qm
