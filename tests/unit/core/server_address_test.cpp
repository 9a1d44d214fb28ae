#include "core/server_address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(ValidServerAddress, TakesHostsWithAnOptionalPortInRangeAndNothingElse) {
  struct Row {
    std::string address;
    bool valid;
  };
  const std::vector<Row> rows = {
      {"play.example.net", true},
      {"play.example.net:25565", true},
      {"Play.Example.NET", true},
      {"1.2.3.4:1", true},
      {"localhost:65535", true},
      {"my_server", true},
      {std::string(100, 'a'), true},
      {std::string(94, 'a') + ":25565", true},
      {"", false},
      {std::string(101, 'a'), false},
      {"-evil", false},
      {"--demo", false},
      {"a b", false},
      {"a/b", false},
      {"ok2.invalid:99999", false},  // past the last port
      {"x.invalid:0", false},
      {"x.invalid:65536", false},
      {"x.invalid:", false},
      {"x.invalid:123456", false},
      {"x.invalid:80a", false},
      {"a:1:2", false},
      {":25565", false},
      {".", false},  // no letter or digit
      {"...", false},
      {"-.-", false},
      {"_.", false},
      {"a..b", false},  // an empty label never resolves
      {".a.net", false},
      {"a.net.", true},  // a trailing dot is a full name
      {"a..b:25565", false},
      {"[::1]:25565", false},
      {std::string("a\0b", 3), false},
  };
  for (const Row& row : rows) EXPECT_EQ(valid_server_address(row.address), row.valid) << row.address;
}

}  // namespace
}  // namespace qm
