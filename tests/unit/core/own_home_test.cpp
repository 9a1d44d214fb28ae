// The home every test program runs in holds everything the program would find of a profile: its
// desktop too, whatever desktop folder whoever runs the tests has named (the "own_home_desktop"
// check starts this test with one named).
#include <gtest/gtest.h>

#include "core/data_dir.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

TEST(OwnHome, TheDesktopLiesInTheHome) {
  if (platform::windows_file_names()) GTEST_SKIP() << "Windows finds its desktop as a known folder";
  const auto profile = platform::user_profile();
  const auto desktop = platform::desktop_folder();
  ASSERT_TRUE(profile.has_value());
  ASSERT_TRUE(desktop.has_value());
  EXPECT_TRUE(path_within(*desktop, *profile))
      << path_to_string(*desktop) << " is outside " << path_to_string(*profile);
}

}  // namespace
}  // namespace qm
