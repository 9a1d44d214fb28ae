// Commands that take several arguments decode them in their listed order, whatever order the
// compiler evaluates a call's arguments in: the first missing key is the one reported.
#include <gtest/gtest.h>

#include "support/invoke.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::error_of;

class ArgumentOrder : public test::TempHomeTest {
 protected:
  App app;
};

TEST_F(ArgumentOrder, TheFirstMissingKeyIsReported) {
  struct Row {
    const char* command;
    Json args;
    const char* missing;
  };
  const std::vector<Row> rows{
      {"manage_shortcut", Json::object(), "path"},
      {"manage_shortcut", {{"path", "x"}}, "action"},
      {"manage_shortcut", {{"path", "x"}, {"action", "y"}}, "arg"},
      {"refresh_shortcut_icon", Json::object(), "instanceId"},
      {"net_file", Json::object(), "base"},
      {"install_master_legacy", Json::object(), "instanceId"},
      {"install_master_mod", Json::object(), "instanceId"},
      {"read_client_file", Json::object(), "instanceId"},
      {"write_client_file", Json::object(), "instanceId"},
      {"write_client_file", {{"instanceId", "abc"}}, "name"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(error_of(test::invoke(app, row.command, row.args)),
              std::string("command ") + row.command + " missing required key " + row.missing)
        << row.command << " " << row.args.dump();
  }
}

}  // namespace
}  // namespace qm
