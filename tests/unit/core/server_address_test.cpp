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

// Every reader of an address (the ping, the game's command line, the stored form) splits it here:
// the host without brackets or final dot, and the port when one is given.
TEST(ServerAddress, SplitsIntoHostAndPort) {
  struct Row {
    const char* text;
    const char* host;  // nullptr: refused
    std::optional<std::uint16_t> port;
    bool ipv6;
  };
  const Row rows[] = {
      {"play.example.net", "play.example.net", std::nullopt, false},
      {"Play.Example.NET.:025565", nullptr, std::nullopt, false},
      {"Play.Example.NET.:25565", "play.example.net", 25565, false},
      {"localhost:1", "localhost", 1, false},
      {"::1", "::1", std::nullopt, true},
      {"[::1]", "::1", std::nullopt, true},
      {"[::1]:25570", "::1", 25570, true},
      {"[2001:DB8::1]:00080", "2001:db8::1", 80, true},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1", std::nullopt, true},
      {"[::1]:0", nullptr, std::nullopt, false},
      {"[::1]:65536", nullptr, std::nullopt, false},
      {"[::1]25570", nullptr, std::nullopt, false},
      {"[localhost]:25565", nullptr, std::nullopt, false},
      {"::1:25570:x", nullptr, std::nullopt, false},
      {":::", nullptr, std::nullopt, false},
      {"-::1", nullptr, std::nullopt, false},
  };
  for (const auto& r : rows) {
    const auto parts = server_address_parts(r.text);
    ASSERT_EQ(parts.has_value(), r.host != nullptr) << r.text;
    if (!parts) continue;
    EXPECT_EQ(parts->host, r.host) << r.text;
    EXPECT_EQ(parts->port, r.port) << r.text;
    EXPECT_EQ(parts->ipv6, r.ipv6) << r.text;
  }
  EXPECT_TRUE(ipv6_written("[x"));
  EXPECT_TRUE(ipv6_written("a:b:c"));
  EXPECT_FALSE(ipv6_written("a.net:25565"));
}

}  // namespace
}  // namespace qm
