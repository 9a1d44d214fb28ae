// Copying parts of another launcher's game folder into a new instance through the commands.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <future>
#include <thread>

#include "app/command_table.hpp"
#include "core/data_dir.hpp"
#include "core/files.hpp"
#include "core/leftovers.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "support/file_times.hpp"
#include "support/links.hpp"
#include "transfer/import_source.hpp"
#include "unit/transfer/transfer_fixture.hpp"

namespace qm {
namespace {

using test::error_of;
using test::read_text;
using test::write_text;

// A folder's modification time.
void set_folder_time(const fs::path& folder, fs::file_time_type t) {
  test::set_write_time(
      folder, std::chrono::time_point_cast<std::chrono::system_clock::duration>(fs::file_time_type::clock::to_sys(t)));
}

class ImportFolder : public test::TransferTest {
 protected:
  ImportFolder() : src_(roaming() / "PrismLauncher" / "instances" / "Pack" / "minecraft") {
    fs::create_directories(src_);
  }
  const fs::path& src() const { return src_; }
  Reply import(const Json& parts, const Json& worlds = nullptr, const std::string& id = "inst0001") {
    Json args = {{"instanceId", id}, {"src", src_.string()}, {"parts", parts}};
    if (!worlds.is_null()) args["worlds"] = worlds;
    return call("import_folder", args);
  }

 private:
  fs::path src_;
};

TEST_F(ImportFolder, ModsAndOptions) {
  write_text(src() / "mods" / "a.jar", "A");
  write_text(src() / "mods" / "sub" / "b.jar", "B");
  write_text(src() / "options.txt", "fov:1");
  write_text(src() / "optionsof.txt", "of");
  write_text(instance("inst0001") / "options.txt", "old");
  const Reply r = import({"mods", "options"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, 3);
  EXPECT_EQ(progress_texts(),
            (std::vector<std::string>{"Copying mods...", "Copying game options and key bindings..."}));
  EXPECT_EQ(read_text(instance("inst0001") / "mods" / "sub" / "b.jar"), "B");
  EXPECT_EQ(read_text(instance("inst0001") / "options.txt"), "fov:1");
  EXPECT_FALSE(fs::exists(instance("inst0001") / "optionsshaders.txt"));
}

// A world of the other launcher holding a file with the program's own name for its marks (or a
// temporary-looking name) is copied without it; a restart's clean-up then keeps the world whole.
TEST_F(ImportFolder, ReservedNamesAreLeftOutAndTheWorldSurvivesARestart) {
  write_text(src() / "saves" / "W" / ".quillmora-new", "12345-deadbeef");
  write_text(src() / "saves" / "W" / "level.dat", "level");
  write_text(src() / "saves" / "W" / "region" / "r.0.0.mca", "region");
  write_text(src() / "config" / "keep.qm-1-deadbeef-0.part", "looks temporary");
  write_text(src() / "config" / "c.toml", "c");
  const Reply r = import({"saves", "config"});
  ASSERT_TRUE(r.ok) << r.error;
  const fs::path to = instance("inst0001");
  EXPECT_FALSE(fs::exists(to / "saves" / "W" / ".quillmora-new"));
  EXPECT_FALSE(fs::exists(to / "config" / "keep.qm-1-deadbeef-0.part"));
  (void)clean_leftovers(home.data());
  EXPECT_EQ(read_text(to / "saves" / "W" / "level.dat"), "level");
  EXPECT_EQ(read_text(to / "saves" / "W" / "region" / "r.0.0.mca"), "region");
  EXPECT_EQ(read_text(to / "config" / "c.toml"), "c");
}

TEST_F(ImportFolder, PartsTable) {
  fs::create_directories(src() / "saves" / "A");
  write_text(src() / "saves" / "B" / "level.dat", "b");
  write_text(src() / "saves" / "level.txt", "");
  fs::create_directories(src() / "journeymap" / "data");
  fs::create_directories(src() / "kubejs");
  write_text(src() / "schematics", "a file, not the folder");
  write_text(src() / "servers.dat", "s");
  write_text(src() / "servers.dat_old", "o");
  write_text(src() / "config" / "c.toml", "c");
  struct Row {
    Json parts;
    Json worlds;
    int count;
    std::vector<std::string> texts;
  };
  const std::vector<Row> rows = {
      {{"mods"}, nullptr, 0, {"Copying mods..."}},
      {Json::array(), nullptr, 0, {}},
      {{"datapacks", "Mods"}, nullptr, 0, {}},
      {{"moddata"}, nullptr, 2, {"Copying mod data..."}},
      {{"servers", "config"}, nullptr, 3, {"Copying the server list...", "Copying config..."}},
      {{"saves"}, Json::array(), 0, {}},
      // Two full stops inside a name ("My..World") are no path escape: only a whole ".." is. The
      // names no world command takes, and the picked worlds that are not there, are named at the end.
      {{"saves"},
       {"A", "../x", "Gone", "My..World", "", ".."},
       1,
       {"Copying world 1 of 6: A",
        "Left out 3 worlds whose names Quillmora cannot use (a control character, a character the system refuses, "
        "or a name that leads out of the folder): saves/; saves/..; saves/../x. Left out 2 picked worlds that are "
        "not in the launcher's folder (gone since the list, or a name that is not readable text): saves/Gone; "
        "saves/My..World"}},
      {{"config", "config"}, nullptr, 2, {"Copying config...", "Copying config..."}},
  };
  int n = 0;
  for (const auto& row : rows) {
    const std::string id = "row" + std::to_string(n++);
    SCOPED_TRACE(id);
    const std::size_t before = progress_texts().size();
    const Reply r = import(row.parts, row.worlds, id);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, row.count);
    const auto texts = progress_texts();
    EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(before), texts.end()), row.texts);
    EXPECT_TRUE(fs::is_directory(instance(id)));
  }
  EXPECT_TRUE(fs::is_directory(instance("row3") / "journeymap" / "data"));
  EXPECT_FALSE(fs::exists(instance("row3") / "schematics"));
  EXPECT_EQ(read_text(instance("row4") / "servers.dat_old"), "o");
}

TEST_F(ImportFolder, AllWorldsInListingOrder) {
  fs::create_directories(src() / "saves" / "A");
  write_text(src() / "saves" / "B" / "region" / "r.0.0.mca", "data");
  write_text(src() / "saves" / "level.txt", "");
  write_text(src() / "saves" / "My..World" / "level.dat", "mine");
  // The picker offers it, and it arrives.
  const Reply listed = call("list_source_worlds", {{"src", src().string()}});
  EXPECT_NE(listed.value.dump().find("\"My..World\""), std::string::npos) << listed.value.dump();
  const Reply r = import({"saves"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, 3);
  const auto texts = progress_texts();
  ASSERT_EQ(texts.size(), 3u);
  std::set<std::string> got(texts.begin(), texts.end());
  for (const auto& t : texts)
    EXPECT_TRUE(t.starts_with("Copying world ") && t.find(" of 3: ") != std::string::npos) << t;
  EXPECT_EQ(read_text(instance("inst0001") / "saves" / "B" / "region" / "r.0.0.mca"), "data");
  EXPECT_EQ(read_text(instance("inst0001") / "saves" / "My..World" / "level.dat"), "mine");
}

// Worlds of the source whose names the world commands refuse (a control character; on Linux also
// bytes that are not UTF-8, which no command could name again) are not copied, and the import
// names each of them.
TEST_F(ImportFolder, WorldsWithNamesNoWorldCommandTakesAreNamed) {
  write_text(src() / "saves" / "Good" / "level.dat", "g");
  if (platform::windows_file_names()) GTEST_SKIP() << "Windows stores no control character in a name";
  write_text(src() / "saves" / "tab\there" / "level.dat", "t");
  write_text(src() / "saves" / "bell\x07" / "level.dat", "b");
  write_text(src() / "saves" / "latin\xE9" / "level.dat", "l");
  const Reply r = import({"saves"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, 1);
  EXPECT_EQ(read_text(instance("inst0001") / "saves" / "Good" / "level.dat"), "g");
  std::vector<std::string> copied;
  for (const auto& e : fs::directory_iterator(instance("inst0001") / "saves"))
    copied.push_back(path_to_string(e.path().filename()));
  EXPECT_EQ(copied, std::vector<std::string>{"Good"});
  const auto texts = progress_texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(),
            "Left out 3 worlds whose names Quillmora cannot use (a control character, a character the system refuses, "
            "or a name that leads out of the folder): saves/bell\xEF\xBF\xBD; saves/latin\xEF\xBF\xBD; "
            "saves/tab\xEF\xBF\xBDhere");
}

// A picked world whose folder is not there (gone since the list, or a name that was not UTF-8 and
// came back from the picker with U+FFFD in it) is not copied, and the import names it.
TEST_F(ImportFolder, PickedWorldsThatAreNotThereAreNamed) {
  write_text(src() / "saves" / "Kept" / "level.dat", "k");
  if (!platform::windows_file_names()) write_text(src() / "saves" / "latin\xE9" / "level.dat", "l");
  const Json picked = platform::windows_file_names() ? Json{"Kept", "Gone"} : Json{"Kept", "Gone", "latin\uFFFD"};
  const Reply r = import({"saves"}, picked);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, 1);
  std::vector<std::string> copied;
  for (const auto& e : fs::directory_iterator(instance("inst0001") / "saves"))
    copied.push_back(path_to_string(e.path().filename()));
  EXPECT_EQ(copied, std::vector<std::string>{"Kept"});
  const auto texts = progress_texts();
  ASSERT_FALSE(texts.empty());
  const std::string named =
      platform::windows_file_names() ? "Left out 1 picked world that is" : "Left out 2 picked worlds that are";
  const std::string names = platform::windows_file_names() ? "saves/Gone" : "saves/Gone; saves/latin\xEF\xBF\xBD";
  EXPECT_EQ(texts.back(), named +
                              " not in the launcher's folder (gone since the list, or a name that is not readable "
                              "text): " +
                              names);
}

// The world picker lists a linked world only when the copy takes it: a link out of the
// launchers' folders is not listed, one that stays inside them is, and is copied.
TEST_F(ImportFolder, LinkedWorldsAreListedOnlyWhenCopied) {
  write_text(src() / "saves" / "Plain" / "level.dat", "p");
  write_text(home.root() / "Elsewhere" / "level.dat", "x");
  test::make_link(home.root() / "Elsewhere", src() / "saves" / "Linked Outside");
  write_text(src() / "Kept" / "level.dat", "k");
  test::make_link(src() / "Kept", src() / "saves" / "Linked Inside");
  const Reply r = call("list_source_worlds", {{"src", src().string()}});
  std::vector<std::string> names;
  for (const auto& w : r.value) names.push_back(w["name"]);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Linked Inside", "Plain"})) << r.value.dump();
}

TEST_F(ImportFolder, LinksPointingOutsideAreNotFollowed) {
  const fs::path secret = home.root() / "secret";
  write_text(secret / "key.txt", "secret");
  write_text(src() / "mods" / "a.jar", "A");
  test::make_link(secret / "key.txt", src() / "mods" / "key.jar");
  test::make_link(secret, src() / "mods" / "dir");
  // A link to a file inside the launcher's folder is copied as that file.
  write_text(src().parent_path() / "shared.jar", "S");
  test::make_link(src().parent_path() / "shared.jar", src() / "mods" / "shared.jar");
  // A whole part folder that leads outside is left out, as is a single file.
  test::make_link(secret, src() / "config");
  test::make_link(secret / "key.txt", src() / "options.txt");
  test::make_link(secret, src() / "saves");
  const Reply r = import({"mods", "config", "options", "saves"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, 1);
  const fs::path mods = instance("inst0001") / "mods";
  EXPECT_EQ(read_text(mods / "a.jar"), "A");
  EXPECT_EQ(read_text(mods / "shared.jar"), "S");
  EXPECT_FALSE(fs::is_symlink(mods / "shared.jar"));
  EXPECT_FALSE(fs::exists(mods / "key.jar"));
  EXPECT_FALSE(fs::exists(mods / "dir"));
  EXPECT_FALSE(fs::exists(instance("inst0001") / "config"));
  EXPECT_FALSE(fs::exists(instance("inst0001") / "options.txt"));
  EXPECT_FALSE(fs::exists(instance("inst0001") / "saves"));
  // Nothing is left out without a word: the last progress text names each of them.
  const std::vector<std::string> texts = progress_texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(),
            "Left out 5 entries that are no plain file of the launcher's folders (a link to another place, a pipe "
            "or a device): config; mods/dir; mods/key.jar; options.txt; saves")
      << texts.back();
}

#ifndef _WIN32  // FIFOs
TEST_F(ImportFolder, PipesAreLeftOutAndNamed) {
  ASSERT_EQ(::mkfifo((src() / "options.txt").c_str(), 0600), 0);
  fs::create_directories(src() / "config");
  ASSERT_EQ(::mkfifo((src() / "config" / "pipe.toml").c_str(), 0600), 0);
  write_text(src() / "config" / "c.toml", "c");
  const Reply r = import({"config", "options"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, 1);
  EXPECT_EQ(read_text(instance("inst0001") / "config" / "c.toml"), "c");
  EXPECT_FALSE(fs::exists(instance("inst0001") / "options.txt"));
  EXPECT_EQ(progress_texts().back(),
            "Left out 2 entries that are no plain file of the launcher's folders (a link to another place, a pipe "
            "or a device): config/pipe.toml; options.txt");
}
#endif

// A file in the source that cannot be read, so that a copy fails part-way: on Windows one that
// another program holds open without sharing; on Linux (where a file can always be opened by
// root) one whose target path grows past the system's 4096-byte limit while its own path fits.
class UnreadableSourceFile {
 public:
  UnreadableSourceFile(const fs::path& config, const fs::path& target_config) {
#ifdef _WIN32
    (void)target_config;
    write_text(config / "c.toml", "c");
    held_ = CreateFileW((config / "c.toml").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(held_, INVALID_HANDLE_VALUE);
#else
    fs::path deep = config;
    const std::size_t target_extra = target_config.string().size() - config.string().size();
    while (deep.string().size() + target_extra + 7 < 4100) deep /= std::string(50, 'd');
    write_text(deep / "c.toml", "c");
    EXPECT_LT((deep / "c.toml").string().size(), 4095u);
#endif
  }
  ~UnreadableSourceFile() {
#ifdef _WIN32
    if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
#endif
  }
  UnreadableSourceFile(const UnreadableSourceFile&) = delete;
  UnreadableSourceFile& operator=(const UnreadableSourceFile&) = delete;

 private:
#ifdef _WIN32
  HANDLE held_ = INVALID_HANDLE_VALUE;
#endif
};

TEST_F(ImportFolder, FailurePartWayRemovesTheNewInstance) {
  write_text(src() / "mods" / "a.jar", "A");
  // A long id on Linux, for the path limit above.
  const std::string id(platform::windows_file_names() ? 8 : 200, 'i');
  const UnreadableSourceFile unreadable(src() / "config", instance(id) / "config");
  const Reply r = import({"mods", "config"}, nullptr, id);
  ASSERT_FALSE(r.ok);
  EXPECT_NE(r.error.find("os error"), std::string::npos) << r.error;
  EXPECT_FALSE(fs::exists(instance(id)));
  EXPECT_EQ(progress_texts(), (std::vector<std::string>{"Copying mods...", "Copying config..."}));

  // An instance folder that was there before is left as it was with what was copied.
  write_text(instance(id) / "keep.txt", "k");
  ASSERT_FALSE(import({"mods", "config"}, nullptr, id).ok);
  EXPECT_EQ(read_text(instance(id) / "keep.txt"), "k");
  EXPECT_EQ(read_text(instance(id) / "mods" / "a.jar"), "A");
}

// Folders nested past Windows' 260-character paths, with names in other scripts, are copied
// whole; a copy that fails down there names the file and leaves no folder behind.
TEST_F(ImportFolder, DeepFoldersAreCopiedAndAFailureLeavesNothing) {
  fs::path rel = "config";
  for (char c = 'a'; path_to_string(instance("inst0001") / rel).size() < 330; ++c) rel /= std::string(40, c);
  rel /= utf8_path("\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0");  // "Папка"
  write_text(src() / rel / "deep.toml", "deep");
  write_text(src() / "config" / "top.toml", "top");
  Reply r = import({"config"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, 1);
  EXPECT_EQ(read_text(instance("inst0001") / rel / "deep.toml"), "deep");
  EXPECT_EQ(read_text(instance("inst0001") / "config" / "top.toml"), "top");

  // A long id on Linux, for the path limit of UnreadableSourceFile.
  const std::string id(platform::windows_file_names() ? 8 : 200, 'j');
  const UnreadableSourceFile unreadable(src() / rel, instance(id) / rel);
  r = import({"config"}, nullptr, id);
  ASSERT_FALSE(r.ok);
  // The reply names the path that failed down there (the file held open on Windows, the folder
  // past the path limit here), a file of the instance as the player knows it ("config/...").
  std::string inside = path_to_string(rel);
  std::replace(inside.begin(), inside.end(), '\\', '/');
  EXPECT_TRUE(r.error.starts_with(path_to_string(src() / rel)) || r.error.starts_with(inside)) << r.error;
  EXPECT_EQ(r.error.find(path_to_string(home.data())), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("(os error "), std::string::npos) << r.error;
  EXPECT_FALSE(platform::entry_info(instance(id))) << "left behind";
}

TEST_F(ImportFolder, RefusalsComeInOrder) {
  const std::string unknown(kOnlyKnownLaunchers);
  struct Row {
    Json args;
    std::string error;
  };
  const fs::path outside = home.root() / "outside";
  fs::create_directories(outside);
  const std::vector<Row> rows = {
      {{{"src", src().string()}, {"parts", Json::array()}}, "command import_folder missing required key instanceId"},
      {{{"instanceId", "a"}, {"parts", Json::array()}}, "command import_folder missing required key src"},
      {{{"instanceId", "a"}, {"src", src().string()}}, "command import_folder missing required key parts"},
      {{{"instanceId", "../x"}, {"src", outside.string()}, {"parts", Json::array()}}, "invalid name: ../x"},
      {{{"instanceId", "a"}, {"src", outside.string()}, {"parts", Json::array()}}, unknown},
      {{{"instanceId", "a"}, {"src", "relative"}, {"parts", Json::array()}}, "The source folder is not valid"},
      {{{"instanceId", "a"}, {"src", src().string() + std::string(1, '\0') + "x"}, {"parts", Json::array()}},
       "The source folder is not valid"},
  };
  for (const auto& row : rows) EXPECT_EQ(error_of(call("import_folder", row.args)), row.error) << row.args.dump();
  EXPECT_FALSE(fs::exists(instance("a")));
}

TEST_F(ImportFolder, SourceAndInstanceMustNotOverlap) {
  // The instances folder named as a game folder by a profile of the official launcher (the data
  // folder itself is never a root: it holds the instances).
  write_text(official() / "launcher_profiles.json",
             Json{{"profiles", {{"p", {{"gameDir", (home.data() / "instances").string()}}}}}}.dump());
  fs::create_directories(instance("self") / "mods");
  const std::string invalid(kSourceNotValid);
  const std::pair<fs::path, std::string> rows[] = {{instance("self"), invalid},
                                                   {instance("self") / "mods", invalid},
                                                   {home.data(), std::string(kOnlyKnownLaunchers)}};
  for (const auto& [s, expected] : rows) {
    const Reply r = call("import_folder", {{"instanceId", "self"}, {"src", s.string()}, {"parts", {"mods"}}});
    EXPECT_EQ(error_of(r), expected) << s;
  }
}

TEST_F(ImportFolder, SizesAndWorlds) {
  write_text(src() / "mods" / "a.jar", std::string(100, 'a'));
  write_text(src() / "mods" / "x" / "b.jar", std::string(20, 'b'));
  write_text(src() / "saves" / "Old" / "level.dat", std::string(7, 'o'));
  write_text(src() / "saves" / "New" / "level.dat", std::string(9, 'n'));
  write_text(src() / "saves" / "Same" / "level.dat", "");
  write_text(src() / "saves" / "file.txt", "");
  const auto t = fs::file_time_type::clock::now();
  set_folder_time(src() / "saves" / "Old", t - std::chrono::hours(48));
  set_folder_time(src() / "saves" / "New", t);
  set_folder_time(src() / "saves" / "Same", t - std::chrono::hours(48));

  Reply r = call("source_sizes", {{"src", src().string()}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(
      r.value,
      (Json{
          {"mods", 120}, {"config", 0}, {"saves", 16}, {"resourcepacks", 0}, {"shaderpacks", 0}, {"screenshots", 0}}));

  r = call("list_source_worlds", {{"src", src().string()}});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.value.size(), 3u) << r.value.dump();
  EXPECT_EQ(r.value[0]["name"], "New");
  EXPECT_EQ(r.value[0]["size"], 9);
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(r.value[0]["modified"].get<double>(), static_cast<double>(now), 60.0);
  // Equal times keep the listing order.
  std::vector<std::string> listed;
  for (const auto& e : fs::directory_iterator(src() / "saves")) {
    const auto n = e.path().filename().string();
    if (n == "Old" || n == "Same") listed.push_back(n);
  }
  EXPECT_EQ((std::vector<std::string>{r.value[1]["name"], r.value[2]["name"]}), listed);

  fs::remove_all(src() / "saves");
  r = call("list_source_worlds", {{"src", src().string()}});
  EXPECT_EQ(r.value, Json::array());
  EXPECT_EQ(error_of(call("source_sizes", {{"src", (home.root() / "x").string()}})), kSourceNotValid);
  EXPECT_EQ(error_of(call("list_source_worlds", {{"src", home.root().string()}})), kOnlyKnownLaunchers);
  // A NUL would cut the path short: the source check's own text.
  const std::string nul_src = src().string() + std::string(1, '\0') + "x";
  EXPECT_EQ(error_of(call("source_sizes", {{"src", nul_src}})), kSourceNotValid);
  EXPECT_EQ(error_of(call("list_source_worlds", {{"src", nul_src}})), kSourceNotValid);
}

// Sizing follows no link inside the source: not a linked part folder (even one leading to
// another launcher's folder), nor a linked folder or file within a part folder.
TEST_F(ImportFolder, SizesFollowNoLink) {
  const fs::path other = roaming() / "PrismLauncher" / "instances" / "Other" / "minecraft";
  write_text(other / "config" / "big.toml", std::string(1000, 'c'));
  write_text(other / "mods" / "big.jar", std::string(2000, 'm'));
  write_text(src() / "mods" / "own.jar", std::string(30, 'o'));
  test::make_link(other / "config", src() / "config");
  test::make_link(other / "mods", src() / "mods" / "linked");
  test::make_link(other / "mods" / "big.jar", src() / "mods" / "linked.jar");
  test::make_link(other / "config", src() / "saves");
  const Reply r = call("source_sizes", {{"src", src().string()}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(
      r.value,
      (Json{{"mods", 30}, {"config", 0}, {"saves", 0}, {"resourcepacks", 0}, {"shaderpacks", 0}, {"screenshots", 0}}));
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Scans, database copies and folder copies never hold up the window's thread: each command
// hands its work to a task and answers from there, never from the thread that dispatched it.
TEST_F(ImportFolder, EveryImportCommandAnswersFromATask) {
  write_text(src() / "mods" / "a.jar", "a");
  fs::create_directories(src() / "saves" / "W");
  const Json cases[] = {
      {{"cmd", "scan_launchers"}, {"args", Json::object()}},
      {{"cmd", "source_sizes"}, {"args", {{"src", src().string()}}}},
      {{"cmd", "list_source_worlds"}, {"args", {{"src", src().string()}}}},
      {{"cmd", "import_folder"}, {"args", {{"instanceId", "task0001"}, {"src", src().string()}, {"parts", {"mods"}}}}},
      {{"cmd", "scan_minecraft"}, {"args", Json::object()}},
      {{"cmd", "import_minecraft"}, {"args", {{"instanceId", "task0002"}, {"parts", Json::array()}}}},
  };
  for (const Json& c : cases) {
    std::promise<std::thread::id> answered;
    Request request;
    request.name = c["cmd"].get<std::string>();
    request.args = c["args"];
    request.reply = [&answered](const Reply&) { answered.set_value(std::this_thread::get_id()); };
    invoke_handler(app, std::move(request), command_table());
    auto replied = answered.get_future();
    ASSERT_EQ(replied.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c["cmd"];
    EXPECT_NE(replied.get(), std::this_thread::get_id()) << c["cmd"];
  }
}

}  // namespace
}  // namespace qm
