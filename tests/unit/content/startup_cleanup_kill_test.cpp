// A modpack install killed with SIGKILL at several moments, then a start whose clean-up runs while
// the first commands already come in: the look for lost folders never offers the half-made
// folder, and the same install repeated at once makes a whole instance (it never works in a
// folder that the clean-up is taking away). A new instance folder never stands without its mark.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "content/mrpack_install.hpp"
#include "content_fakes.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/leftovers.hpp"
#include "download/sha1.hpp"
#include "platform/platform.hpp"

namespace qm::test {
namespace {

constexpr const char* kChildVar = "QM_TEST_CLEANUP_CHILD";
constexpr int kMods = 20;

// Runs inside the child started below: installs the pack named in its environment.
TEST(StartupCleanupChild, Run) {
  const char* id = std::getenv(kChildVar);
  if (id == nullptr) GTEST_SKIP() << "only run as a child of the test below";
  try {
    (void)install_modpack(id, std::getenv("QM_TEST_PACK_URL"), [](std::uint64_t, std::uint64_t, std::string_view) {});
  } catch (const Error& e) {
    FAIL() << e.what();
  }
}

// Finished mod files (a download at work has a temporary name).
std::size_t jars_in(const fs::path& dir) {
  std::size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (path_to_string(it->path().filename()).ends_with(".jar")) ++n;
  }
  return n;
}

bool empty_or_missing(const fs::path& dir) {
  std::error_code ec;
  return !fs::exists(dir, ec) || fs::is_empty(dir, ec);
}

std::size_t files_below(const fs::path& dir) {
  std::size_t n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) ++n;
  }
  return n;
}

class StartupCleanup : public ContentFakes {
 protected:
  void TearDown() override {
    *over = true;
    ContentFakes::TearDown();
  }

  // The pack: kMods mod files that the server hands out only once `released` allows, and a world
  // of override files.
  std::string serve_pack() {
    for (int i = 0; i < kMods; ++i) {
      const std::string data = noise(4096, static_cast<unsigned>(i));
      mods_.push_back(data);
      cdn_routes.on("/data/m" + std::to_string(i) + ".jar",
                    [this, i, data, over = over](const httplib::Request&, httplib::Response& res) {
                      while (!*over && released < i + 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                      res.set_content(data, "application/octet-stream");
                    });
    }
    Json files = Json::array();
    for (int i = 0; i < kMods; ++i) {
      files.push_back({{"path", "mods/m" + std::to_string(i) + ".jar"},
                       {"downloads", {cdn.url("/data/m" + std::to_string(i) + ".jar")}},
                       {"hashes", {{"sha1", digest_hex<Sha1>(mods_[static_cast<std::size_t>(i)])}}},
                       {"fileSize", mods_[static_cast<std::size_t>(i)].size()}});
    }
    const Json index = {{"formatVersion", 1},
                        {"game", "minecraft"},
                        {"versionId", "1"},
                        {"name", "Big"},
                        {"dependencies", {{"minecraft", "1.20.1"}}},
                        {"files", files}};
    std::vector<std::pair<std::string, std::string>> entries{{"modrinth.index.json", index.dump()}};
    for (int i = 0; i < 400; ++i) entries.emplace_back("overrides/saves/World/r" + std::to_string(i) + ".dat", "w");
    const fs::path file = home.root() / "big.mrpack";
    make_zip(file, entries);
    pack_ = read_text(file);
    // The pack arrives in two halves: the second only once the test lets it.
    cdn_routes.on("/packs/big.mrpack", [this, over = over](const httplib::Request&, httplib::Response& res) {
      const std::string pack = pack_;
      res.set_chunked_content_provider("application/octet-stream",
                                       [this, pack, over](std::size_t offset, httplib::DataSink& sink) {
                                         const std::size_t half = pack.size() / 2;
                                         if (offset == 0) return sink.write(pack.data(), half);
                                         while (!*over && !pack_released)
                                           std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                         if (offset < pack.size())
                                           sink.write(pack.data() + offset, pack.size() - offset);
                                         sink.done();
                                         return true;
                                       });
    });
    return cdn.url("/packs/big.mrpack");
  }

  // A child process installing the pack into `id`.
  platform::Process start_child(const std::string& id, const std::string& url) {
    platform::SpawnOptions o;
    o.program = *platform::current_exe();
    o.args = {"--gtest_filter=StartupCleanupChild.Run"};
    o.env = {{kChildVar, id},
             {"QM_TEST_PACK_URL", url},
             {"QM_ENDPOINTS", path_to_string(endpoints_file)},
             {"GTEST_TOTAL_SHARDS", "1"},
             {"GTEST_SHARD_INDEX", "0"}};
    o.discard_output = true;
    return platform::spawn(o);
  }

  void expect_whole(const std::string& id) {
    for (int i = 0; i < kMods; ++i) {
      EXPECT_EQ(read_text(inst(id) / "mods" / ("m" + std::to_string(i) + ".jar")), mods_[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(files_below(inst(id) / "saves" / "World"), 400u);
    EXPECT_FALSE(is_marked_new(inst(id)));
  }

  std::shared_ptr<std::atomic<bool>> over = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> released{0};
  std::atomic<bool> pack_released{false};
  std::vector<std::string> mods_;
  std::string pack_;
};

TEST_F(StartupCleanup, KilledInstallsAreNeitherOfferedNorWorkedIn) {
  const std::string url = serve_pack();
  const struct {
    const char* id;
    const char* moment;
    int mods_landed;  // -1: while the pack itself downloads
  } moments[] = {{"kill0001", "while the pack downloads", -1},
                 {"kill0002", "after 5 of 20 mods", 5},
                 {"kill0003", "after 18 of 20 mods", 18}};
  for (const auto& m : moments) {
    SCOPED_TRACE(m.moment);
    pack_released = m.mods_landed >= 0;
    released = std::max(m.mods_landed, 0);
    const platform::Process child = start_child(m.id, url);
    const bool reached = wait_for([&] {
      if (m.mods_landed < 0) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(inst(m.id), ec)) {
          if (path_to_string(e.path().filename()).starts_with("modpack.")) return true;
        }
        return false;
      }
      return jars_in(inst(m.id) / "mods") >= static_cast<std::size_t>(m.mods_landed);
    });
    ::kill(static_cast<pid_t>(child.pid), SIGKILL);
    (void)platform::wait_process(child.pid);
    ASSERT_TRUE(reached);
    ASSERT_TRUE(is_marked_new(inst(m.id)));

    // The next start: its clean-up runs in the background while the pages already ask.
    pack_released = true;
    released = kMods;
    announce_leftover_cleanup();
    auto look = std::async(std::launch::async, [&] {
      return call("find_lost_instances", {{"known", Json::array({"other000"})}});
    });
    auto again = std::async(std::launch::async, [&] {
      return call("install_mrpack", {{"instanceId", m.id}, {"url", url}});
    });
    std::thread cleaner([&] { (void)clean_leftovers(home.data()); });
    const Reply offered = look.get();
    const Reply installed = again.get();
    cleaner.join();

    // The half-made folder is never offered; the instance the repeated install made may be, whole.
    ASSERT_TRUE(offered.ok) << error_of(offered);
    for (const Json& f : offered.value) {
      if (f.value("id", "") != m.id) continue;
      EXPECT_EQ(f.value("mods", 0), kMods) << offered.value.dump();
      EXPECT_EQ(f.value("saves", 0), 1) << offered.value.dump();
    }
    ASSERT_TRUE(installed.ok) << error_of(installed);
    expect_whole(m.id);
    // Nothing of the removed leftover is left anywhere.
    EXPECT_TRUE(empty_or_missing(home.data() / "locks" / "removing"));
    for (const auto& e : fs::directory_iterator(home.data() / "instances")) {
      EXPECT_FALSE(is_temporary_name(path_to_string(e.path().filename()))) << e.path();
    }
  }
}

// A leftover that cannot be moved out of the way (here: the removing folder cannot be made) is
// deleted where it stands, its mark last.
TEST_F(StartupCleanup, ALeftoverThatCannotBeMovedIsDeletedInPlace) {
  const std::string url = serve_pack();
  pack_released = true;
  released = 3;
  const platform::Process child = start_child("kill0009", url);
  const bool reached = wait_for([&] { return jars_in(inst("kill0009") / "mods") >= 3; });
  ::kill(static_cast<pid_t>(child.pid), SIGKILL);
  (void)platform::wait_process(child.pid);
  ASSERT_TRUE(reached);
  // "locks/removing" is a file: nothing can be moved into it.
  write_text(home.data() / "locks" / "removing", "in the way");
  EXPECT_GT(clean_leftovers(home.data()), 0u);
  EXPECT_FALSE(fs::exists(inst("kill0009")));
  EXPECT_TRUE(fs::is_regular_file(home.data() / "locks" / "removing"));
}

// Seen from another thread at any moment, a new instance folder holds its mark from the first
// moment it stands under its name.
TEST_F(StartupCleanup, ANewFolderNeverStandsWithoutItsMark) {
  constexpr int kRounds = 300;
  std::atomic<int> made{-1};
  std::atomic<int> seen{-1};
  std::atomic<int> unmarked{0};
  std::thread watcher([&] {
    for (int i = 0; i < kRounds; ++i) {
      const fs::path dir = inst("nf" + std::to_string(i));
      while (made < i) {
        const auto info = platform::entry_info(dir);
        // Read before the mark: a folder made meanwhile holds its mark already.
        if (info && made < i && !is_marked_new(dir) && made < i) ++unmarked;
      }
      seen = i;
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    NewFolder folder(inst("nf" + std::to_string(i)));
    EXPECT_TRUE(folder.fresh());
    made = i;
    while (seen < i) std::this_thread::yield();
  }
  watcher.join();
  EXPECT_EQ(unmarked, 0);
}

}  // namespace
}  // namespace qm::test
