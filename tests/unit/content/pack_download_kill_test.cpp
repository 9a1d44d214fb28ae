// A modpack install killed with SIGKILL while the pack itself downloads: the pack lies under a
// private temporary name in the instance's folder, and the next start's clean-up removes it (with
// the whole folder when the install was making a new instance). This test program, started again
// in a child role, is the install that gets killed.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "content/mrpack_install.hpp"
#include "content_fakes.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/leftovers.hpp"
#include "platform/platform.hpp"

namespace qm::test {
namespace {

constexpr const char* kChildVar = "QM_TEST_PACK_CHILD";

// Runs inside the child started below: installs the pack named in its environment.
TEST(PackDownloadChild, Run) {
  const char* id = std::getenv(kChildVar);
  if (id == nullptr) GTEST_SKIP() << "only run as a child of the test below";
  try {
    (void)install_modpack(id, std::getenv("QM_TEST_PACK_URL"), [](std::uint64_t, std::uint64_t, std::string_view) {});
  } catch (const Error& e) {
    FAIL() << e.what();
  }
}

class PackDownloadKilled : public ContentFakes {
 protected:
  // Temporary names in the instance's folder.
  std::vector<std::string> temporary_files(const std::string& id) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(inst(id), ec)) {
      const std::string name = e.path().filename().string();
      if (is_temporary_name(name)) out.push_back(name);
    }
    return out;
  }
};

TEST_F(PackDownloadKilled, TheNextStartRemovesThePartialPack) {
  // The pack's first 256 KiB arrive at once, then nothing until the test is over.
  const std::string head = noise(256 * 1024, 3);
  auto over = std::make_shared<std::atomic<bool>>(false);
  cdn_routes.on("/packs/slow.mrpack", [head, over](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [head, over](std::size_t offset, httplib::DataSink& sink) {
                                       if (offset == 0) return sink.write(head.data(), head.size());
                                       std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                       return !*over && sink.is_writable();
                                     });
  });
  // An instance the player has, and one the install was making.
  write_text(inst("have0001") / "options.txt", "mine");
  for (const std::string id : {"have0001", "new00001"}) {
    SCOPED_TRACE(id);
    platform::SpawnOptions o;
    o.program = *platform::current_exe();
    o.args = {"--gtest_filter=PackDownloadChild.Run"};
    o.env = {{kChildVar, id},
             {"QM_TEST_PACK_URL", cdn.url("/packs/slow.mrpack")},
             // The child runs its one test whatever shard of the tests this process is.
             {"GTEST_TOTAL_SHARDS", "1"},
             {"GTEST_SHARD_INDEX", "0"}};
    o.discard_output = true;
    const platform::Process child = platform::spawn(o);
    // Killed once the pack has begun to land on the disk (not before: the new folder's mark has a
    // temporary name of its own for a moment).
    const bool landed = wait_for([&] {
      const auto names = temporary_files(id);
      return std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("modpack."); });
    });
    ::kill(static_cast<pid_t>(child.pid), SIGKILL);
    (void)platform::wait_process(child.pid);
    ASSERT_TRUE(landed) << "the pack download never began";
    EXPECT_FALSE(temporary_files(id).empty());
    // The pack's private name carries one temporary suffix, not one on top of another.
    for (const std::string& name : temporary_files(id)) {
      if (!name.starts_with("modpack.")) continue;
      EXPECT_EQ(name.find(".part"), name.size() - 5) << name;
      EXPECT_EQ(name.find(".qm-"), name.rfind(".qm-")) << name;
    }

    (void)clean_leftovers(home.data());
    EXPECT_EQ(temporary_files(id), std::vector<std::string>{});
    if (id == "have0001") {
      EXPECT_EQ(read_text(inst(id) / "options.txt"), "mine");
    } else {
      EXPECT_FALSE(fs::exists(inst(id)));
    }
  }
  *over = true;
}

}  // namespace
}  // namespace qm::test
