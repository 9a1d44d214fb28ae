// A started process gets its standard descriptors and a shared lock's copy, nothing else of the
// launcher's: a socket or file the launcher (or a library in it) opened without close-on-exec
// must not stay open in the game after the launcher ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <system_error>

#include "platform/platform.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

TEST(SpawnDescriptors, OnlyTheGivenDescriptorsReachTheChild) {
  test::TempHome home;
  std::error_code ec;
  std::shared_ptr<platform::FileLock> lock = platform::try_lock_file(home.root() / "held.lock", ec);
  ASSERT_TRUE(lock) << ec.message();
  // Opened without close-on-exec, as some libraries' sockets are, well above the child's own.
  const int opened = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(opened, 0);
  const int stray = ::fcntl(opened, F_DUPFD, 20);
  ::close(opened);
  ASSERT_GE(stray, 20);
  for (const bool tied : {false, true}) {
    for (const bool with_lock : {false, true}) {
      SCOPED_TRACE(std::string(tied ? "tied" : "plain") + (with_lock ? ", with a shared lock" : ""));
      platform::SpawnOptions o;
      o.program = "/bin/sh";
      // Asks for each place without opening anything (a listing would show its own descriptor).
      o.args = {"-c",
                "for n in 3 4 " + std::to_string(stray) + "; do [ -e /proc/$$/fd/$n ] && printf '%s ' $n; done; true"};
      o.capture_output = true;
      o.end_with_launcher = tied;
      if (with_lock) o.shared_lock = lock;
      const platform::ProcessResult r = platform::wait_output(platform::spawn(o));
      EXPECT_EQ(r.code, 0) << r.output;
      // Only the lock's copy, at 3 (or at 4 where 3 is the lock itself here).
      if (with_lock) {
        EXPECT_TRUE(r.output == "3 " || r.output == "4 ") << r.output;
      } else {
        EXPECT_EQ(r.output, "") << r.output;
      }
    }
  }
  ::close(stray);
}

}  // namespace
}  // namespace qm
