// World backups: backup, listing, restore and the mirror of worlds with nested folders; copies
// cut short leave nothing that looks whole; the mirror's destination checked after resolving links.
#include <chrono>
#include <thread>
#include <tuple>

#include "instances/backups.hpp"
#include "platform/folder_entries.hpp"

#include "support/held_file.hpp"
#include "support/links.hpp"
#include "support/scoped_env.hpp"
#include "worlds_fixture.hpp"

namespace qm {
namespace {

using test::read_text;
using test::tree_of;
using test::write_text;

// Whole seconds, rounded down. The first test reads this clock before and after a backup, so the
// backup's own timestamp must lie between the two readings, both ends included, even when all
// three fall in the same second.
std::uint64_t now_unix() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// The two path helpers only build paths and create nothing, so a test can still ask whether a
// command made the folder.
class Backups : public test::InstanceFilesTest {
 protected:
  fs::path backups(const std::string& id) const { return inst(id) / "backups"; }
  // The error_code form of the iterator turns a missing folder into an empty list instead of an
  // exception. Directory order is unspecified, so the names are sorted to make comparisons with a
  // fixed list hold.
  std::vector<std::string> entries(const fs::path& dir) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // The reply is a pair: the number of backup folders copied in this run, then their bytes. A run
  // with nothing new gives [0, 0].
  Json mirror(const std::string& id, const std::string& dest) {
    return ok("mirror_backups", {{"instanceId", id}, {"dest", dest}});
  }
  fs::path dest_root() const { return home.root() / "cloud"; }
};

TEST_F(Backups, BackupIsAWholeCopyNamedByWorldAndTime) {
  const fs::path w = make_world("i1", "My-World");
  const std::uint64_t before = now_unix();
  const Json path = ok("backup_world", {{"instanceId", "i1"}, {"world", "My-World"}});
  const std::uint64_t after = now_unix();
  const fs::path made(path.get<std::string>());
  EXPECT_EQ(made.parent_path(), backups("i1"));
  EXPECT_EQ(tree_of(made), tree_of(w));

  const Json list = ok("list_backups", {{"instanceId", "i1"}});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], made.filename().string());
  EXPECT_EQ(list[0]["world"], "My-World");
  const auto ts = list[0]["ts"].get<std::uint64_t>();
  EXPECT_GE(ts, before);
  EXPECT_LE(ts, after);
  // The world's name holds a dash itself, so this also shows that the listing splits at the last
  // one: My-World-1700000000 gives My-World and 1700000000.
  EXPECT_EQ(list[0]["name"], "My-World-" + std::to_string(ts));
  EXPECT_EQ(list[0]["size"], test::bytes_below(w));
}

TEST_F(Backups, TwoBackupsInOneSecondGetTheirOwnFolders) {
  make_world("i1", "W");
  const Json a = ok("backup_world", {{"instanceId", "i1"}, {"world", "W"}});
  // Changing the world between the two backups lets their contents tell them apart. If the second
  // had reused the first one's folder, the first would no longer read "level of W" below.
  write_text(inst("i1") / "saves" / "W" / "level.dat", "changed");
  const Json b = ok("backup_world", {{"instanceId", "i1"}, {"world", "W"}});
  EXPECT_NE(a, b);
  EXPECT_EQ(read_text(fs::path(b.get<std::string>()) / "level.dat"), "changed");
  EXPECT_EQ(read_text(fs::path(a.get<std::string>()) / "level.dat"), "level of W");
  EXPECT_EQ(ok("list_backups", {{"instanceId", "i1"}}).size(), 2u);
}

TEST_F(Backups, ParallelBackupsNeverShareAFolder) {
  const fs::path w = make_world("i1", "W");
  // The vector has its full size before any thread starts, so each thread writes only its own
  // element and nothing is reallocated under it. That is why no lock is needed.
  std::vector<std::string> made(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < made.size(); ++i) {
    // The index is captured by value because the loop changes it while the thread runs; the vector
    // is captured by reference and outlives the joins.
    threads.emplace_back([&, i] { made[i] = backup_world("i1", "W"); });
  }
  for (auto& t : threads) t.join();
  std::sort(made.begin(), made.end());
  // std::unique only notices neighbours that are equal, hence the sort before it. It returns the
  // end unchanged exactly when all four paths differ.
  EXPECT_EQ(std::unique(made.begin(), made.end()), made.end());
  for (const std::string& m : made) EXPECT_EQ(tree_of(m), tree_of(w)) << m;
  // Counting every entry, not just the listed backups, also shows that no half-made folder stays
  // behind.
  EXPECT_EQ(entries(backups("i1")).size(), 4u);
}

TEST_F(Backups, BackupCutShortLeavesNothingThatLooksWhole) {
  const fs::path w = make_world("i1", "Broken");
  for (int i = 0; i < 50; ++i) write_text(w / "region" / ("r." + std::to_string(i) + ".mca"), "chunk");
    // The copy is cut short by a file that cannot be copied: on Windows one held open without
    // sharing; elsewhere one whose copy's path grows past the system's 4096-byte limit while its own
    // path fits.
#ifdef _WIN32
  write_text(w / "zz" / "held.mca", "held");
  // The object must live until the backup call has returned, so it is declared in the test's own
  // scope and not in an inner block.
  const test::HeldFile held(w / "zz" / "held.mca");
#else
  // Each turn adds 51 characters, a separator and 50 letters, and the loop stops once another turn
  // would reach 4078. Building from several names keeps each one short enough for the file system,
  // which limits single names as well as whole paths.
  fs::path deep = w / "zz";
  while (deep.string().size() + 51 < 4078) deep /= std::string(50, 'd');
  // Fills the path to exactly 4078: from 4040, a separator and 37 letters. With "/zz.mca" the
  // source is 4085 long and fits. Under backups/.0123456789abcdef.quillmora-part in place of
  // saves/Broken, the same file would be 28 longer, 4113, and past the limit.
  if (deep.string().size() + 1 < 4078) deep /= std::string(4078 - deep.string().size() - 1, 'e');
  write_text(deep / "zz.mca", "deep");
  // Proves that the source file itself can be written and read, so the failure below can only come
  // from making its copy.
  ASSERT_EQ(test::read_text(deep / "zz.mca"), "deep");
#endif
  const Reply r = call("backup_world", {{"instanceId", "i1"}, {"world", "Broken"}});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("os error"), std::string::npos) << r.error;
  EXPECT_EQ(ok("list_backups", {{"instanceId", "i1"}}), Json::array());
  // Stricter than the empty listing above: the mirror also takes folders whose names the listing
  // does not accept, so [0, 0] means that no leftover passes for a backup under any name.
  EXPECT_EQ(mirror("i1", dest_root().string()), Json::array({0, 0}));
}

TEST_F(Backups, BackupRefusals) {
  write_text(inst("i1") / "saves" / "AFile", "x");
  EXPECT_EQ(test::error_of(call("backup_world", {{"instanceId", "i1"}, {"world", "Missing"}})), "World not found");
  EXPECT_EQ(test::error_of(call("backup_world", {{"instanceId", "i1"}, {"world", "AFile"}})), "World not found");
  // Names that would leave the instance's folders are refused with their own message, not reported
  // as a world that is missing.
  EXPECT_EQ(test::error_of(call("backup_world", {{"instanceId", "i1"}, {"world", ".."}})), "invalid name: ..");
  EXPECT_EQ(test::error_of(call("backup_world", {{"instanceId", "../i1"}, {"world", "W"}})), "invalid name: ../i1");
}

// A file where the instance keeps a folder ("backups", "saves", "config") is named the same way
// by every command that would write into that folder, and is left as it was.
TEST_F(Backups, AFileInAFoldersPlaceIsNamedOneWay) {
  make_world("i1", "W");
  fs::create_directories(backups("i1") / "W-5");
  write_text(inst("i2") / "saves", "a file");
  write_text(inst("i2") / "config", "a file");
  write_text(inst("i3") / "saves", "a file");
  // The backup has to exist, or the restore would stop with "That backup does not exist any more"
  // before it ever reached the saves folder.
  fs::create_directories(inst("i3") / "backups" / "W-5");
  const auto text = [](const char* folder) {
    return std::string("The ") + folder +
           " folder of this instance is a file, not a folder: Quillmora does not replace it";
  };
  const struct {
    const char* command;
    Json args;
    const char* folder;
  } rows[] = {
      {"world_op", {{"instanceId", "i1"}, {"world", "W"}, {"op", "copy"}, {"arg", "i2"}}, "saves"},
      {"restore_backup", {{"instanceId", "i3"}, {"backup", "W-5"}}, "saves"},
      {"write_client_file", {{"instanceId", "i2"}, {"name", "quillmoramaster.json"}, {"text", "{}"}}, "config"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    EXPECT_EQ(test::error_of(call(row.command, row.args)), text(row.folder));
  }
  // The client's install never fails on its theme: the skip it names says the same.
  const Json installed = ok("install_master_mod", {{"instanceId", "i2"}, {"theme", "{}"}});
  ASSERT_TRUE(installed.contains("skipped")) << installed.dump();
  ASSERT_EQ(installed["skipped"].size(), 1u);
  const std::string skipped = installed["skipped"][0].get<std::string>();
  // Only the end of the text is compared, because the skip puts words of its own in front of the
  // shared message.
  EXPECT_TRUE(skipped.ends_with(text("config"))) << skipped;
  // The backup of a world whose instance has a file named "backups".
  write_text(inst("i4") / "backups", "a file");
  make_world("i4", "W");
  EXPECT_EQ(test::error_of(call("backup_world", {{"instanceId", "i4"}, {"world", "W"}})), text("backups"));
  for (const char* kept : {"i2/saves", "i2/config", "i3/saves", "i4/backups"}) {
    EXPECT_EQ(read_text(home.data() / "instances" / kept), "a file") << kept;
  }
}

TEST_F(Backups, ListingReadsOnlyWorldDashSeconds) {
  // The rule behind the rows: split at the last dash, and what follows must be a whole decimal
  // number that fits 64 bits, with a leading plus allowed. So "W--5" is world "W-" at 5, and
  // "W-1e3" is no backup because letters follow the digit.
  const struct {
    std::string name;
    bool listed;
    std::string world;
    std::uint64_t ts;
  } rows[] = {
      {"old", false, "", 0},
      {"World-abc", false, "", 0},
      {"W-", false, "", 0},
      {"W-+", false, "", 0},
      {"W-+12", true, "W", 12},
      {"W--5", true, "W-", 5},
      {"W-1e3", false, "", 0},
      {"W-18446744073709551616", false, "", 0},  // past 64 bits
      {"Max-18446744073709551615", true, "Max", 18446744073709551615ULL},
      {"a-b-c-7", true, "a-b-c", 7},
      {".0123456789abcdef.quillmora-part", false, "", 0},  // a copy in progress
  };
  for (const auto& row : rows) fs::create_directories(backups("i1") / row.name);
  // The name would pass the rule above; it is left out because it belongs to a file.
  write_text(backups("i1") / "File-99", "a file is no backup");
  Json expected = Json::array();
  for (const auto& row : rows) {
    // The size is 0 because the folders were created empty. Fields are compared too, so a "W-+12"
    // entry keeps its plus in the name while its ts is plain 12.
    if (row.listed) expected.push_back(Json{{"name", row.name}, {"world", row.world}, {"ts", row.ts}, {"size", 0}});
  }
  // The reply is newest first, by number: Max, then 12, 7 and 5. The timestamps are compared as
  // unsigned 64-bit values, since the largest one does not fit a signed integer.
  std::stable_sort(expected.begin(), expected.end(), [](const Json& a, const Json& b) {
    return a["ts"].get<std::uint64_t>() > b["ts"].get<std::uint64_t>();
  });
  EXPECT_EQ(ok("list_backups", {{"instanceId", "i1"}}), expected);
  EXPECT_EQ(ok("list_backups", {{"instanceId", "nothing"}}), Json::array());
}

TEST_F(Backups, ListingKeepsTheHundredNewest) {
  // Creation order and name order both differ from the order wanted: by name W-99 would come
  // before W-150. Keeping 100 of 150 by number leaves 150 down to 51.
  for (int i = 1; i <= 150; ++i) fs::create_directories(backups("i1") / ("W-" + std::to_string(i)));
  const Json list = ok("list_backups", {{"instanceId", "i1"}});
  ASSERT_EQ(list.size(), 100u);
  EXPECT_EQ(list.front()["ts"], 150);
  EXPECT_EQ(list.back()["ts"], 51);
}

TEST_F(Backups, RestoreMakesNewWorldsNextToTheOld) {
  const fs::path w = make_world("i1", "My-World");
  const fs::path b(ok("backup_world", {{"instanceId", "i1"}, {"world", "My-World"}}).get<std::string>());
  const std::string ts = b.filename().string().substr(std::string("My-World-").size());
  // With the original gone, the world count at the end covers the restored copies alone. It also
  // shows that a restore uses the "-restored-" name even when the old name is free.
  ok("delete_world", {{"instanceId", "i1"}, {"world", "My-World"}});

  const std::string first = "My-World-restored-" + ts;
  EXPECT_EQ(ok("restore_backup", {{"instanceId", "i1"}, {"backup", b.filename().string()}}), first);
  // Restoring the same backup again must not write into the first result, so the taken name gets
  // "-2".
  EXPECT_EQ(ok("restore_backup", {{"instanceId", "i1"}, {"backup", b.filename().string()}}), first + "-2");
  EXPECT_EQ(tree_of(inst("i1") / "saves" / first), tree_of(b));
  EXPECT_EQ(tree_of(inst("i1") / "saves" / (first + "-2")), tree_of(b));
  EXPECT_EQ(ok("list_worlds", {{"instanceId", "i1"}}).size(), 2u);
}

TEST_F(Backups, RestoreNames) {
  fs::create_directories(backups("i1") / "nodash");
  write_text(backups("i1") / "W-abc" / "level.dat", "x");
  write_text(backups("i1") / "F-1", "file");
  // Restore is looser than the listing: "W-abc" has no number and is never listed, yet it can be
  // restored as "W-restored-abc". A name with no dash is refused even though its folder exists,
  // and a file gets the same answer as a missing backup.
  const struct {
    std::string backup, reply;
    bool ok;
  } rows[] = {
      {"nodash", "Unknown backup name", false},
      {"W-abc", "W-restored-abc", true},
      {"Gone-5", "That backup does not exist any more", false},
      {"F-1", "That backup does not exist any more", false},
      {"../saves", "invalid name: ../saves", false},
  };
  for (const auto& row : rows) {
    const Reply r = call("restore_backup", {{"instanceId", "i1"}, {"backup", row.backup}});
    EXPECT_EQ(r.ok, row.ok) << row.backup;
    // One column holds either outcome: the new world's name when the call succeeds, the error text
    // when it fails.
    EXPECT_EQ(r.ok ? r.value.get<std::string>() : r.error, row.reply);
  }
}

TEST_F(Backups, MirrorCopiesEveryNewBackupOnce) {
  make_world("i1", "A");
  make_world("i1", "B");
  const fs::path a(ok("backup_world", {{"instanceId", "i1"}, {"world", "A"}}).get<std::string>());
  const fs::path b(ok("backup_world", {{"instanceId", "i1"}, {"world", "B"}}).get<std::string>());
  write_text(backups("i1") / "old" / "nested" / "f.txt", "unlisted but mirrored");
  write_text(backups("i1") / "stray-file", "files are not mirrored");
  fs::create_directories(backups("i1") / ".aaaaaaaaaaaaaaaa.quillmora-part");  // in progress

  const fs::path target = dest_root() / "Quillmora backups" / "i1";
  // 21 is the length of "unlisted but mirrored", the only file in the "old" folder.
  const std::uint64_t bytes = test::bytes_below(a) + test::bytes_below(b) + 21;
  // Blanks and tabs around the destination are trimmed before use. The count is 3 for A, B and
  // "old"; the stray file and the copy in progress are left out.
  EXPECT_EQ(mirror("i1", "  " + dest_root().string() + " \t"), Json::array({3, bytes}));
  EXPECT_EQ(entries(target), (std::vector<std::string>{a.filename().string(), b.filename().string(), "old"}));
  EXPECT_EQ(tree_of(target / a.filename()), tree_of(a));
  EXPECT_EQ(read_text(target / "old" / "nested" / "f.txt"), "unlisted but mirrored");
  // An earlier copy is never refreshed.
  write_text(backups("i1") / "old" / "nested" / "f.txt", "changed");
  // A backup whose name already exists at the destination is skipped without comparing contents,
  // so the change made above is neither counted nor copied.
  EXPECT_EQ(mirror("i1", dest_root().string()), Json::array({0, 0}));
  EXPECT_EQ(read_text(target / "old" / "nested" / "f.txt"), "unlisted but mirrored");
}

TEST_F(Backups, MirrorWithoutBackupsCreatesNothing) {
  EXPECT_EQ(mirror("none", dest_root().string()), Json::array({0, 0}));
  // The destination is created only once there is something to copy into it.
  EXPECT_FALSE(fs::exists(dest_root()));
}

TEST_F(Backups, MirrorCutShortLeavesNoWholeLookingCopy) {
  write_text(backups("i1") / "W-1" / "sub" / "f.dat", "f");
  // Cut short (the destination's folder for the instance is a file): nothing that looks whole.
  write_text(dest_root() / "Quillmora backups" / "i1", "not a folder");
  EXPECT_FALSE(call("mirror_backups", {{"instanceId", "i1"}, {"dest", dest_root().string()}}).ok);
  EXPECT_EQ(read_text(dest_root() / "Quillmora backups" / "i1"), "not a folder");
  // The folder above the blocked one is checked as well, since a temporary copy could have been
  // left beside the file.
  EXPECT_EQ(entries(dest_root() / "Quillmora backups"), std::vector<std::string>{"i1"});
}

// Links are copied as the links they are, never followed (their targets are gone here), by the
// backup and by the mirror.
TEST_F(Backups, LinksAreCopiedAsLinks) {
  const fs::path w = make_world("i1", "W");
  // The target is never created, so a copy that tried to follow the link would find nothing to
  // read.
  test::make_link(home.root() / "vanished.dat", w / "data" / "gone.dat");
  const fs::path made(ok("backup_world", {{"instanceId", "i1"}, {"world", "W"}}).get<std::string>());
  EXPECT_TRUE(test::is_link(made / "data" / "gone.dat"));
  fs::create_directories(backups("i1") / "W-1" / "sub");
  test::make_link(home.root() / "vanished", backups("i1") / "W-1" / "sub" / "gone.dat");
  EXPECT_TRUE(call("mirror_backups", {{"instanceId", "i1"}, {"dest", dest_root().string()}}).ok);
  EXPECT_TRUE(test::is_link(dest_root() / "Quillmora backups" / "i1" / "W-1" / "sub" / "gone.dat"));
  EXPECT_TRUE(test::is_link(dest_root() / "Quillmora backups" / "i1" / made.filename() / "data" / "gone.dat"));
}

// Where no program may make a link (Windows; QM_NO_LINKS stands in for it on Linux), a backup, a
// restore, a duplicate, a copy to another instance, a copy of the instance and a mirror leave the links out,
// never following them, and name them to the page beside replies that keep their shape.
TEST_F(Backups, LinksLeftOutAreNamedWhereNoLinkCanBeMade) {
  test::ScopedEnv no_links("QM_NO_LINKS", "1");
  // Without this the commands would copy the links as links, and every expectation below about
  // notes would be wrong.
  ASSERT_FALSE(platform::can_make_links());
  test::RecordingHost host;
  // The app holds a plain pointer to a local object, so it is cleared at the end of the test,
  // before the host goes out of scope.
  app.host = &host;
  const fs::path outside = home.root() / "outside";
  write_text(outside / "secret.dat", "private");
  const fs::path w = make_world("i1", "W");
  test::make_link(outside, w / "region" / "out");
  test::make_link(outside, w / "data" / "deep" / "a link");
  fs::create_directories(inst("i2"));
  const std::string both = "Left out 2 links that this system does not let Quillmora copy: ";
  // The one note of the step that began when `seen` events had come.
  const auto expect_named = [&](const std::string& what, std::size_t seen, const Json& note) {
    std::vector<Json> notes;
    const auto events = host.events();
    for (std::size_t i = seen; i < events.size(); ++i) {
      if (events[i].first == "copy-left-out") notes.push_back(events[i].second);
    }
    ASSERT_EQ(notes.size(), 1U) << what;
    EXPECT_EQ(notes.back(), note) << what;
  };

  const fs::path made(ok("backup_world", {{"instanceId", "i1"}, {"world", "W"}}).get<std::string>());
  EXPECT_EQ(read_text(made / "level.dat"), "level of W");
  EXPECT_FALSE(platform::entry_info(made / "region" / "out"));
  // The note lists paths relative to the world, with forward slashes and in sorted order, although
  // region/out was made first.
  expect_named("backup", 0, {{"instanceId", "i1"}, {"world", "W"}, {"text", both + "data/deep/a link; region/out"}});

  // The backup left its links out, so it needs one of its own for the restore to have something to
  // leave out. The restore's note then carries the backup's folder name as its world.
  test::make_link(outside, made / "gone");
  std::size_t seen = host.events().size();
  const std::string backup = made.filename().string();
  const auto restored = ok("restore_backup", {{"instanceId", "i1"}, {"backup", backup}}).get<std::string>();
  EXPECT_EQ(read_text(inst("i1") / "saves" / restored / "level.dat"), "level of W");
  expect_named("restore", seen,
               {{"instanceId", "i1"},
                {"world", backup},
                {"text", "Left out 1 link that this system does not let Quillmora copy: gone"}});

  // Duplicating picks a new name in the same instance, while a copy to i2 keeps "W" because the
  // name is free there. Both read the original world, so both name the same two links.
  for (const auto& [op, arg, expected] : {std::tuple{"duplicate", "", "W copy"}, std::tuple{"copy", "i2", "W"}}) {
    seen = host.events().size();
    const Json name = ok("world_op", {{"instanceId", "i1"}, {"world", "W"}, {"op", op}, {"arg", arg}});
    EXPECT_EQ(name, expected);
    expect_named(op, seen, {{"instanceId", "i1"}, {"world", "W"}, {"text", both + "data/deep/a link; region/out"}});
  }

  seen = host.events().size();
  EXPECT_TRUE(ok("copy_instance_files", {{"fromId", "i1"}, {"toId", "i3"}}).is_null());
  EXPECT_EQ(read_text(inst("i3") / "saves" / "W" / "level.dat"), "level of W");
  // Three links in all: one in the backup and two in the original world. The restored world and "W
  // copy" also lie in i1 but add none, since their links were already left out.
  expect_named("instance copy", seen,
               {{"instanceId", "i1"},
                {"toId", "i3"},
                {"text", "Left out 3 links that this system does not let Quillmora copy: backups/" + backup +
                             "/gone; saves/W/data/deep/a link; saves/W/region/out"}});
  seen = host.events().size();
  const Json mirrored_count = mirror("i1", dest_root().string());
  const fs::path mirrored = dest_root() / "Quillmora backups" / "i1" / backup;
  // The bytes are measured on the mirrored copy, so what was left out must not be counted.
  EXPECT_EQ(mirrored_count, Json::array({1, test::bytes_below(mirrored)}));
  EXPECT_EQ(read_text(mirrored / "level.dat"), "level of W");
  EXPECT_FALSE(platform::entry_info(mirrored / "gone"));
  // A mirror covers the whole instance, so its world is empty and the paths start with the
  // backup's folder name.
  expect_named("mirror", seen,
               {{"instanceId", "i1"},
                {"world", ""},
                {"text", "Left out 1 link that this system does not let Quillmora copy: " + backup + "/gone"}});
  // No copy holds the links or what they lead to.
  for (const fs::path& copy : {made, inst("i1") / "saves" / "W copy", inst("i2") / "saves" / "W",
                               inst("i3") / "saves" / "W", mirrored}) {
    EXPECT_FALSE(platform::entry_info(copy / "region" / "out")) << copy;
    EXPECT_FALSE(platform::entry_info(copy / "data" / "deep" / "a link")) << copy;
  }
  EXPECT_EQ(read_text(outside / "secret.dat"), "private");
  app.host = nullptr;
}

TEST_F(Backups, MirrorDestinationRefusals) {
  fs::create_directories(backups("i1") / "W-1");
  const fs::path data = home.data();
  // The Windows rows are refused whatever the letter case, and also when a folder name merely
  // begins like Windows. The data folder is refused with a trailing slash, for folders inside it
  // that do not exist yet, and after "..": instances/../x is still inside it.
  const std::string refusals[] = {
      "relative/folder",
      "",
      "   ",
      "C:\\Windows",
      "c:\\windowsold\\x",
      data.string(),
      data.string() + "/",
      (data / "instances" / "i1").string(),
      (data / "new" / "deeper").string(),
      (data / "instances" / ".." / "x").string(),
  };
  for (const std::string& dest : refusals) {
    EXPECT_EQ(test::error_of(call("mirror_backups", {{"instanceId", "i1"}, {"dest", dest}})),
              "Pick a normal folder, for example one inside OneDrive or Documents")
        << dest;
  }
  EXPECT_EQ(entries(data / "instances" / "i1" / "backups"), std::vector<std::string>{"W-1"});
  // Both arguments are bad here, and the reply names the instance: its name is checked before the
  // destination.
  EXPECT_EQ(test::error_of(call("mirror_backups", {{"instanceId", "a/b"}, {"dest", "relative"}})), "invalid name: a/b");
  // A folder beside the data folder whose name merely begins the same is fine.
  EXPECT_EQ(mirror("i1", data.string() + "-mirror"), Json::array({1, 0}));
}

// The destination is checked where its links lead.
TEST_F(Backups, MirrorDestinationThroughALinkIntoTheDataFolder) {
  fs::create_directories(backups("i1") / "W-1");
  const fs::path data = home.data();
  fs::create_directories(home.root() / "links");
  test::make_link(data, home.root() / "links" / "to-data");
  test::make_link(data / "instances", home.root() / "links" / "to-instances");
  // The second destination is the very folder being mirrored, reached through a link. The last one
  // does not exist yet, so the link in the part that does exist must be resolved and the remaining
  // name added to it.
  for (const fs::path& dest :
       {home.root() / "links" / "to-data", home.root() / "links" / "to-instances" / "i1" / "backups",
        home.root() / "links" / "to-data" / "not-yet"}) {
    EXPECT_EQ(test::error_of(call("mirror_backups", {{"instanceId", "i1"}, {"dest", dest.string()}})),
              "Pick a normal folder, for example one inside OneDrive or Documents")
        << dest;
  }
  // A refusal must come before anything is written: two of these destinations would otherwise put
  // copies inside the data folder, and the other would put them among the backups themselves.
  EXPECT_EQ(entries(data / "instances" / "i1" / "backups"), std::vector<std::string>{"W-1"});
}

}  // namespace
}  // namespace qm
