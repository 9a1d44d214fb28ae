// A test run split into shards (scripts/test-windows runs one test program per shard under Wine)
// names a folder of the shard's own in QM_TEST_HOME. Wine fills APPDATA, LOCALAPPDATA,
// USERPROFILE, TEMP and TMP from its own registry and ignores the values a script passes, so the
// folders are pointed into that folder here, before any test runs: no test sees the data folder,
// run locks or temporary files of another shard. The variable is then removed, so a test program
// that a test starts keeps the folders its parent gave it.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "core/data_dir.hpp"
#include "core/files.hpp"

namespace {

bool use_shard_home() {
  const char* home = std::getenv("QM_TEST_HOME");
  if (home == nullptr || *home == '\0') return false;
  const std::filesystem::path root = qm::utf8_path(home);
  const std::pair<const char*, const char*> dirs[] = {
      {"APPDATA", "roaming"}, {"LOCALAPPDATA", "local"}, {"USERPROFILE", "profile"}, {"TEMP", "temp"}, {"TMP", "temp"}};
  for (const auto& [var, sub] : dirs) {
    std::filesystem::create_directories(root / sub);
    ::setenv(var, qm::path_to_string(root / sub).c_str(), 1);
  }
  ::unsetenv("QM_TEST_HOME");
  return true;
}

[[maybe_unused]] const bool kShardHome = use_shard_home();

}  // namespace
