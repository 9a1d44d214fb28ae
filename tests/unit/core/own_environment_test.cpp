// Variables the window sets for itself and its web view (GDK_GL for one) never reach the programs
// the launcher starts: a child gets the value from before, or none, unless its options set one.
#if defined(__linux__)
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/linux/own_environment.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

// The child's value of `name` as the shell prints it ("<unset>" when it is not set).
std::string child_value(const std::string& name, std::map<std::string, std::string> env = {}) {
  platform::SpawnOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "printf %s \"${" + name + "-<unset>}\""};
  o.env = std::move(env);
  o.capture_output = true;
  return platform::wait_output(platform::spawn(o)).output;
}

TEST(OwnEnvironment, StaysOutOfChildren) {
  ::unsetenv("QM_OWN_ENV_NEW");
  ::setenv("QM_OWN_ENV_OLD", "player's", 1);
  platform::set_own_environment("QM_OWN_ENV_NEW", "disable");
  platform::set_own_environment("QM_OWN_ENV_OLD", "ours");
  platform::set_own_environment("QM_OWN_ENV_OLD", "ours again");  // the first earlier value is kept
  EXPECT_STREQ(std::getenv("QM_OWN_ENV_NEW"), "disable");
  EXPECT_STREQ(std::getenv("QM_OWN_ENV_OLD"), "ours again");

  EXPECT_EQ(child_value("QM_OWN_ENV_NEW"), "<unset>");
  EXPECT_EQ(child_value("QM_OWN_ENV_OLD"), "player's");
  // What a caller asks for on purpose still goes through.
  EXPECT_EQ(child_value("QM_OWN_ENV_NEW", {{"QM_OWN_ENV_NEW", "asked"}}), "asked");
  // Other variables pass as before.
  ::setenv("QM_OWN_ENV_OTHER", "kept", 1);
  EXPECT_EQ(child_value("QM_OWN_ENV_OTHER"), "kept");

  const auto originals = platform::own_environment_originals();
  EXPECT_EQ(originals.at("QM_OWN_ENV_NEW"), std::nullopt);
  EXPECT_EQ(originals.at("QM_OWN_ENV_OLD"), "player's");
  ::unsetenv("QM_OWN_ENV_NEW");
  ::unsetenv("QM_OWN_ENV_OLD");
  ::unsetenv("QM_OWN_ENV_OTHER");
}

}  // namespace
}  // namespace qm
#endif
