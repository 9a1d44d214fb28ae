// A disk that fills up while the options are written, a world is backed up or restored, or the
// backups are mirrored: the command fails with the system's text naming the file or copy the
// player knows (never the hidden temporary name it was written under), and nothing half-made
// stays behind.
#ifndef _WIN32
#include <algorithm>
#include <functional>

#include "support/small_disk.hpp"
#include "unit/content/content_fakes.hpp"
#include "worlds_fixture.hpp"

namespace qm {
namespace {

using test::read_text;
using test::SmallDisk;
using test::write_text;

class FullDiskCopies : public test::InstanceFilesTest {
 protected:
  // Entries of a folder, sorted ("" for a missing folder).
  static std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(FullDiskCopies, EachCopyNamesWhatItWasMaking) {
  constexpr const char* kNoSpace = ": No space left on device (os error 28)";
  // Bytes that fill a disk as they are (no file system here compresses them).
  const std::string big = test::noise(250'000, 3);
  const fs::path cloud = home.root() / "cloud";
  struct Row {
    std::string name;
    std::string id;
    std::function<void()> setup;  // runs with the small disk in place
    std::function<Reply()> run;
    std::string named;  // the start of the path the failure names
    fs::path clean;     // holds only `kept` afterwards
    std::vector<std::string> kept;
    std::function<void()> after = [] {};
  };
  const std::vector<Row> rows{
      {"write_options",
       "opts0001",
       [&] {
         write_text(inst("opts0001") / "filler.bin", test::noise(370'000, 4));
         write_text(inst("opts0001") / "options.txt", "fov:70\n");
       },
       [&] {
         return call("write_options", {{"instanceId", "opts0001"}, {"text", std::string(60'000, 'o')}});
       },
       "options.txt",
       inst("opts0001"),
       {"filler.bin", "options.txt", "options.txt.quillmora-old"},
       // What was there before is as it was.
       [&] { EXPECT_EQ(read_text(inst("opts0001") / "options.txt"), "fov:70\n"); }},
      {"backup_world",
       "back0001",
       [&] { write_text(inst("back0001") / "saves" / "W" / "region" / "r.0.0.mca", big); },
       [&] {
         return call("backup_world", {{"instanceId", "back0001"}, {"world", "W"}});
       },
       path_to_string(inst("back0001") / "backups" / "W-"),
       inst("back0001") / "backups",
       {}},
      {"restore_backup",
       "rest0001",
       [&] {
         write_text(inst("rest0001") / "backups" / "W-1700000000" / "region" / "r.0.0.mca", big);
         write_text(inst("rest0001") / "saves" / "W" / "level.dat", "level");
       },
       [&] {
         return call("restore_backup", {{"instanceId", "rest0001"}, {"backup", "W-1700000000"}});
       },
       path_to_string(inst("rest0001") / "saves" / "W-restored-1700000000"),
       inst("rest0001") / "saves",
       {"W"}},
      {"mirror_backups",
       "mirr0001",
       [&] { write_text(inst("mirr0001") / "backups" / "W-1700000000" / "region" / "r.0.0.mca", big); },
       [&] {
         return call("mirror_backups", {{"instanceId", "mirr0001"}, {"dest", path_to_string(cloud)}});
       },
       path_to_string(cloud / "Quillmora backups" / "mirr0001" / "W-1700000000"),
       cloud / "Quillmora backups" / "mirr0001",
       {}},
  };
  for (const Row& row : rows) {
    // The mirror fills the destination's disk; the others the instance's own.
    const fs::path small_at = row.name == "mirror_backups" ? cloud : inst(row.id);
    // Room for what is there, not for the copy.
    const SmallDisk disk(small_at, row.name == "mirror_backups" ? "size=200k" : "size=400k");
    if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted";
    fs::create_directories(inst(row.id));
    row.setup();
    const std::string err = test::error_of(row.run()).substr(0, 1000);
    EXPECT_TRUE(err.starts_with(row.named)) << row.name << ": " << err;
    EXPECT_TRUE(err.ends_with(kNoSpace)) << row.name << ": " << err;
    EXPECT_EQ(err.find(".part"), std::string::npos) << row.name << ": " << err;
    EXPECT_EQ(err.find("/.copy"), std::string::npos) << row.name << ": " << err;
    EXPECT_EQ(listing(row.clean), row.kept) << row.name;
    row.after();
  }
}

}  // namespace
}  // namespace qm
#endif
