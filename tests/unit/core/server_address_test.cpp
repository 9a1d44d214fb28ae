#include "core/server_address.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/files.hpp"
#include "core/json.hpp"

namespace qm {
namespace {

// The rows the pages' rule is tested with too: one rule, one stored form.
TEST(ServerAddress, TakesWhatCanNameAServerInOneStoredForm) {
  const Json table = parse_json(
      read_file_or_throw(std::filesystem::path(QM_SOURCE_DIR) / "tests/support/server_addresses.json", Links::follow));
  ASSERT_GT(table.at("rows").size(), 20u);
  for (const Json& row : table.at("rows")) {
    const std::string address = row.at(0).get<std::string>();
    const std::optional<std::string> stored =
        row.at(1).is_null() ? std::nullopt : std::optional<std::string>(row.at(1).get<std::string>());
    EXPECT_EQ(normal_server_address(address), stored) << address;
    EXPECT_EQ(valid_server_address(address), stored.has_value()) << address;
    if (stored) {
      EXPECT_EQ(normal_server_address(*stored), stored) << "the stored form is its own: " << address;
    }
  }
  // Lengths: at most 100 bytes.
  EXPECT_TRUE(valid_server_address(std::string(100, 'a')));
  EXPECT_TRUE(valid_server_address(std::string(94, 'a') + ":25565"));
  EXPECT_FALSE(valid_server_address(std::string(101, 'a')));
  EXPECT_FALSE(valid_server_address(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace qm
