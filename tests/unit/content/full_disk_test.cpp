// A full disk under a mod install and under copied game options: a small tmpfs mounted on the
// folder written to (when this test may mount one). The failure names the file that did not fit
// and nothing the player had is lost.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>

#include "content/content_files.hpp"
#include "content_fakes.hpp"
#include "core/error.hpp"

namespace qm::test {
namespace {

constexpr const char* kNoSpace = ": No space left on device (os error 28)";

class FullDisk : public ContentFakes {
 protected:
  // Mounts a 64 KiB tmpfs on `folder`; false where that is not allowed.
  bool mount_small(const fs::path& folder) {
    fs::create_directories(folder);
    if (::geteuid() != 0 || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
    mounts_.push_back(folder);
    return true;
  }
  void TearDown() override {
    for (const fs::path& m : mounts_) ::umount2(m.c_str(), MNT_DETACH);
    ContentFakes::TearDown();
  }
  // Names in `folder` that are not in `expected`.
  static std::vector<std::string> others(const fs::path& folder, const std::vector<std::string>& expected) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) out.push_back(name);
    }
    return out;
  }
  std::vector<fs::path> mounts_;
};

TEST_F(FullDisk, InstallModNamesTheFileThatDidNotFit) {
  const fs::path mods = inst("inst1") / "mods";
  if (!mount_small(mods)) GTEST_SKIP() << "no small file system can be mounted here";
  write_text(mods / "keep.jar", "old bytes");
  const std::string body = noise(300'000, 7);
  cdn_routes.file("/data/a/big.jar", body);
  // A new file, and one that would replace a file the player has.
  for (const char* name : {"big.jar", "keep.jar"}) {
    SCOPED_TRACE(name);
    const Reply r = call("install_mod", {{"instanceId", "inst1"},
                                         {"folder", "mods"},
                                         {"url", cdn.url("/data/a/big.jar")},
                                         {"filename", name},
                                         {"sha512", nullptr}});
    EXPECT_EQ(error_of(r), std::string("mods/") + name + kNoSpace);
    EXPECT_EQ(read_text(mods / "keep.jar"), "old bytes");
    EXPECT_EQ(others(mods, {"keep.jar"}), std::vector<std::string>{});  // no temporary file left
  }
}

TEST_F(FullDisk, CopyOptionsReportsTheWriteFailure) {
  write_text(inst("src") / "options.txt", std::string(100'000, 'o'));
  if (!mount_small(inst("dst"))) GTEST_SKIP() << "no small file system can be mounted here";
  write_text(inst("dst") / "options.txt", "renderDistance:2\n");
  // Named inside the instance, never by the data folder's path.
  EXPECT_EQ(error_of(call("copy_options", {{"fromId", "src"}, {"toId", "dst"}})),
            "options.txt" + std::string(kNoSpace));
  EXPECT_EQ(read_text(inst("dst") / "options.txt"), "renderDistance:2\n");
  EXPECT_EQ(others(inst("dst"), {"options.txt"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace qm::test
