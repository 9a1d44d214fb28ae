// Every test program and benchmark runs in a home of its own, set up before any test runs: the data folder,
// the local data and the profile point into it (on Windows the temporary folder, on Linux HOME and
// the XDG folders too), so no test, and no program a test starts, reads or writes the profile of whoever
// runs the tests. A test that wants a fresh home on top of it makes a TempHome.
//
// A run split into shards (scripts/test-windows runs one test program per shard under Wine) names
// a folder of the shard's own in QM_TEST_HOME: Wine fills APPDATA, LOCALAPPDATA, USERPROFILE, TEMP
// and TMP from its own registry, which every shard shares, and ignores the values a script passes.
// Without it a fresh folder is made in the system's temporary folder and removed when the program
// ends. A test program that a test starts keeps the folders its parent gave it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>

#include "core/data_dir.hpp"
#include "core/files.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"

namespace {

namespace fs = std::filesystem;

void point(const char* var, const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  ::setenv(var, qm::path_to_string(dir).c_str(), 1);
}

// `temp`: the temporary folder too (a shard's own under Wine, and on Windows, where it lies in the
// profile); on Linux the system's stays, which keeps the tests' paths short (a socket's path has
// room for 107 bytes).
void point_all(const fs::path& root, bool temp) {
  const std::pair<const char*, const char*> dirs[] = {
      {"APPDATA", "roaming"}, {"LOCALAPPDATA", "local"}, {"USERPROFILE", "profile"}};
  for (const auto& [var, sub] : dirs) point(var, root / sub);
  if (temp) {
    point("TEMP", root / "temp");
    point("TMP", root / "temp");
  }
#ifndef _WIN32
  // Linux programs (the program's Linux stand-ins, Java, the fake interpreter) find the profile here.
  point("HOME", root / "profile");
  point("XDG_CONFIG_HOME", root / "profile" / ".config");
  point("XDG_DATA_HOME", root / "profile" / ".local" / "share");
  point("XDG_CACHE_HOME", root / "profile" / ".cache");
  point("XDG_STATE_HOME", root / "profile" / ".local" / "state");
  // A desktop folder named by whoever runs the tests would take the tests' launchers: the desktop
  // is found in the home's profile instead.
  ::unsetenv("XDG_DESKTOP_DIR");
#endif
}

// Set once a test program has its home: a test program that a test starts (a second copy of the
// program, a child killed mid-way) keeps the folders its parent gave it.
constexpr const char* kHomeGiven = "QMTEST_HOME_GIVEN";  // not QM_: scripts get every QM_ variable
constexpr const char* kShowHome = "QMTEST_SHOW_HOME";

class OwnHome {
 public:
  OwnHome() {
    if (const char* given = std::getenv(kHomeGiven); given != nullptr && *given != '\0') return;
    ::setenv(kHomeGiven, "1", 1);
    if (const char* given = std::getenv("QM_TEST_HOME"); given != nullptr && *given != '\0') {
      point_all(qm::utf8_path(given), true);
      ::unsetenv("QM_TEST_HOME");
      return;
    }
    std::random_device rd;
    std::error_code ec;
    root_ = fs::temp_directory_path(ec) / ("qm-home-" + std::to_string(rd()) + std::to_string(rd()));
    if (ec || !fs::create_directories(root_, ec)) {
      root_.clear();
      return;
    }
    owner_ = qm::platform::current_process_id();
#ifdef _WIN32
    point_all(root_, true);
#else
    point_all(root_, false);
#endif
    // Asked by the check that every program of the project runs in a home of its own: the home's
    // folders are shown and the program ends before it does anything else.
    if (std::getenv(kShowHome) != nullptr) {
      for (const char* var : {"APPDATA", "LOCALAPPDATA", "USERPROFILE", "HOME"}) {
        const char* v = std::getenv(var);
        std::printf("%s=%s\n", var, v != nullptr ? v : "");
      }
      std::fflush(stdout);
      (void)qm::platform::remove_tree(root_);
      std::_Exit(0);
    }
  }
  ~OwnHome() {
    // A child made by fork ends through here too: only the program that made the home removes it.
    if (root_.empty() || owner_ != qm::platform::current_process_id()) return;
    (void)qm::platform::remove_tree(root_);
  }
  OwnHome(const OwnHome&) = delete;
  OwnHome& operator=(const OwnHome&) = delete;

 private:
  fs::path root_;
  decltype(qm::platform::current_process_id()) owner_{};
};

const OwnHome kOwnHome;

}  // namespace
