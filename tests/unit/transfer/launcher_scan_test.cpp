// The scan of other launchers over fixture folders laid out as each launcher keeps them.
#include <gtest/gtest.h>

#include "support/links.hpp"
#include "transfer/launcher_files.hpp"
#include "transfer/launcher_scan.hpp"
#include "unit/transfer/transfer_fixture.hpp"

namespace qm {
namespace {

using test::write_text;

// Tests lay out their folders below roaming(), profile() or drive() first and scan afterwards,
// because the list reflects what is on disk at the time of the call.
class LauncherScan : public test::TransferTest {
 protected:
  // Goes through the same "scan_launchers" call as the pages do. An ASSERT cannot be used in a
  // function that returns a value, so a failed call is recorded and the test carries on. Callers
  // therefore check the size before they index the result.
  Json scan() {
    const Reply r = call("scan_launchers");
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  }
  fs::path prism() const { return roaming() / "PrismLauncher"; }
};

// The version of "net.minecraft" becomes the entry's "mc", and the uid of the loader component
// decides "loader".
constexpr const char* kFabricPack =
    R"({"components":[{"uid":"net.minecraft","version":"1.20.1"},{"uid":"net.fabricmc.fabric-loader","version":"0.15.7"}]})";

// The result must be an empty array: a null value would not compare equal to it.
TEST_F(LauncherScan, NothingInstalledIsAnEmptyList) { EXPECT_EQ(scan(), Json::array()); }

TEST_F(LauncherScan, PrismInstanceWithItsSettings) {
  // The name has a blank on both sides and a carriage return at its end; all are trimmed, which
  // leaves "My Pack". 4096 MB of MaxMemAlloc becomes 4 in "ram".
  const fs::path game =
      multimc_instance(prism(), "pack", "InstanceType=OneSix\nname= My Pack \r\nMaxMemAlloc=4096\n", kFabricPack);
  // Empty files are enough here: mods are counted by name and kind, not by content.
  write_text(game / "mods" / "a.jar", "");
  write_text(game / "options.txt", "");
  const Json entries = scan();
  ASSERT_EQ(entries.size(), 1u) << entries.dump();
  const Json& e = entries[0];
  EXPECT_EQ(e["launcher"], "Prism Launcher");
  EXPECT_EQ(e["name"], "My Pack");
  EXPECT_EQ(e["path"], game.string());
  EXPECT_EQ(e["mc"], "1.20.1");
  EXPECT_EQ(e["loader"], "Fabric");
  EXPECT_EQ(e["ram"], 4);
  EXPECT_EQ(e["javaArgs"], "");
  EXPECT_EQ(e["playedSecs"], 0);
  EXPECT_EQ(e["mods"], 1);
  EXPECT_EQ(e["options"], true);
  // The comparison covers the order as well as the set of keys, so an added, dropped or moved key
  // fails. It relies on Json keeping the order of insertion; sorted keys would begin with
  // "javaArgs".
  const std::vector<std::string> keys = {"launcher", "name",          "path",    "mc",  "loader",   "mods",
                                         "saves",    "resourcepacks", "options", "ram", "javaArgs", "playedSecs"};
  std::vector<std::string> got;
  for (const auto& [k, v] : e.items()) got.push_back(k);
  EXPECT_EQ(got, keys);
}

// Of three instances one is listed: "dot" has a settings file and a game folder, "none" has no
// game folder and "nocfg" has no settings file.
TEST_F(LauncherScan, MultiMcGameFolderChoice) {
  const fs::path dot = multimc_instance(prism(), "dot", "name=Dot\n", "", ".minecraft");
  multimc_instance(prism(), "none", "name=None\n", "", "");
  multimc_instance(prism(), "nocfg", "", "", "minecraft");
  fs::remove(prism() / "instances" / "nocfg" / "instance.cfg");
  const Json entries = scan();
  ASSERT_EQ(entries.size(), 1u) << entries.dump();
  EXPECT_EQ(entries[0]["path"], dot.string());
  // With no pack text there is no component to read, so the loader falls back to "Vanilla" and the
  // version stays empty.
  EXPECT_EQ(entries[0]["loader"], "Vanilla");
  EXPECT_EQ(entries[0]["mc"], "");
}

TEST_F(LauncherScan, MultiMcSettingsLines) {
  // The settings text and the pack text of one instance, followed by the values its entry must
  // show. A row's position matters: it is part of the folder name, which in turn is the expected
  // name wherever the settings give none.
  struct Row {
    std::string cfg;
    std::string pack;
    std::string name, mc, loader, java_args;
    int ram;
    int played;
  };
  // Memory is rounded to whole GB: 2560 gives 3 and 500 gives 0. "4G" is not a number and gives 0,
  // while a leading plus is accepted. The first of two equal keys wins, so +1536 gives 2 where
  // 8192 would give 8. Java arguments need the exact text "true"; "True" leaves them empty. An
  // indented key is not recognised, and a name that is not UTF-8 falls back to the folder. Fabric
  // is reported although Forge stands before it, and an unknown uid after NeoForge changes
  // nothing.
  const Row rows[] = {
      {"name=\nMaxMemAlloc=2560\n", "", "row0", "", "Vanilla", "", 3, 0},
      {"MaxMemAlloc=500\n", "", "row1", "", "Vanilla", "", 0, 0},
      {"MaxMemAlloc=4G\ntotalTimePlayed=+77\n", "", "row2", "", "Vanilla", "", 0, 77},
      {"MaxMemAlloc=+1536\nMaxMemAlloc=8192\n", "", "row3", "", "Vanilla", "", 2, 0},
      {"OverrideJavaArgs=True\nJvmArgs=-XX:+UseG1GC\n", "", "row4", "", "Vanilla", "", 0, 0},
      {"OverrideJavaArgs=true\nJvmArgs= -XX:+UseG1GC \ntotalTimePlayed=x\n", "", "row5", "", "Vanilla", "-XX:+UseG1GC",
       0, 0},
      {"\xEF\xBB\xBF\xEF\xBB\xBFname=Bom\n", "", "Bom", "", "Vanilla", "", 0, 0},
      {" name=Indented\n", "", "row7", "", "Vanilla", "", 0, 0},
      {"name=Forge then Fabric\n",
       R"({"components":[{"uid":"net.minecraftforge"},{"uid":"net.fabricmc.fabric-loader"},{"uid":"net.minecraft","version":7}]})",
       "Forge then Fabric", "", "Fabric", "", 0, 0},
      {"name=Neo\n",
       "\xEF\xBB\xBF"
       R"({"components":[{"uid":"net.neoforged"},{"uid":"x"},{"uid":"net.minecraft","version":"1.21.1"}]})",
       "Neo", "1.21.1", "NeoForge", "", 0, 0},
      {"name=Quilt\n", R"({"components":[{"uid":"org.quiltmc.quilt-loader"}]})", "Quilt", "", "Quilt", "", 0, 0},
      {"name=Bad pack\n", R"({"components":{}})", "Bad pack", "", "Vanilla", "", 0, 0},
      {"name=Not utf8 \xff\n", "", "row12", "", "Vanilla", "", 0, 0},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    multimc_instance(roaming() / "PolyMC", "row" + std::to_string(i), rows[i].cfg, rows[i].pack);
  }
  const Json entries = scan();
  ASSERT_EQ(entries.size(), std::size(rows));
  // The listing order is up to the system, so the row is found from the path: ".../row7/<game
  // folder>" has the parent "row7", and the text after its first three characters is the index 7.
  for (const auto& e : entries) {
    const std::string folder = fs::path(e["path"].get<std::string>()).parent_path().filename().string();
    const Row& row = rows[std::stoul(folder.substr(3))];
    // The checks below carry no message of their own; the trace adds the folder to any failure.
    SCOPED_TRACE(folder);
    EXPECT_EQ(e["launcher"], "PolyMC");
    EXPECT_EQ(e["name"], row.name);
    EXPECT_EQ(e["mc"], row.mc);
    EXPECT_EQ(e["loader"], row.loader);
    EXPECT_EQ(e["ram"], row.ram);
    EXPECT_EQ(e["javaArgs"], row.java_args);
    EXPECT_EQ(e["playedSecs"], row.played);
  }
}

TEST_F(LauncherScan, CurseForgeAndAtLauncherFiles) {
  const fs::path cf = profile() / "curseforge" / "minecraft" / "Instances";
  write_text(cf / "A" / "minecraftinstance.json",
             R"({"name":"All the Mods","baseModLoader":{"name":"forge-47.2.0","minecraftVersion":"1.20.1"},
                 "allocatedMemory":6144,"javaArgsOverride":"-XX:+UseZGC"})");
  // 6144.0 is a JSON number but not an integer, so "ram" is 0 here, not 6. Without a "name" the
  // entry takes the folder's name.
  write_text(cf / "B" / "minecraftinstance.json", R"({"gameVersion":"","allocatedMemory":6144.0})");
  // A file that does not parse drops the instance altogether; it is not listed with default
  // values.
  write_text(cf / "C" / "minecraftinstance.json", "{broken");
  // The Documents folder is a second place for CurseForge instances. A name that is not text falls
  // back to the folder, and a negative memory gives 0.
  const fs::path docs = profile() / "Documents" / "curseforge" / "minecraft" / "Instances";
  write_text(docs / "D" / "minecraftinstance.json", R"({"name":7,"allocatedMemory":-4})");
  const fs::path at = roaming() / "ATLauncher" / "instances";
  write_text(
      at / "E" / "instance.json",
      "\xEF\xBB\xBF\xEF\xBB\xBF"
      R"({"id":"1.20.1","launcher":{"name":"Vanilla Plus","loaderVersion":{"type":"Fabric"},"maximumMemory":3072}})");
  // An "id" that is not a plain version leaves "mc" empty. 1e3 is read as a floating-point number
  // and gives 0, although 1000 MB would round to 1.
  write_text(at / "F" / "instance.json", R"({"id":"vanilla-1.20","launcher":{"maximumMemory":1e3}})");

  const Json entries = scan();
  ASSERT_EQ(entries.size(), 5u) << entries.dump(1);
  // For these launchers the path is the instance folder itself, so its last part is the key;
  // MultiMC paths end in a game folder below the instance.
  std::map<std::string, Json> by_folder;
  for (const auto& e : entries) by_folder[fs::path(e["path"].get<std::string>()).filename().string()] = e;

  EXPECT_EQ(by_folder["A"]["launcher"], "CurseForge");
  EXPECT_EQ(by_folder["A"]["name"], "All the Mods");
  EXPECT_EQ(by_folder["A"]["mc"], "1.20.1");
  EXPECT_EQ(by_folder["A"]["loader"], "Forge");
  EXPECT_EQ(by_folder["A"]["ram"], 6);
  EXPECT_EQ(by_folder["A"]["javaArgs"], "-XX:+UseZGC");
  EXPECT_EQ(by_folder["B"]["name"], "B");
  EXPECT_EQ(by_folder["B"]["mc"], "");
  EXPECT_EQ(by_folder["B"]["loader"], "Vanilla");
  EXPECT_EQ(by_folder["B"]["ram"], 0);
  EXPECT_EQ(by_folder["D"]["name"], "D");
  EXPECT_EQ(by_folder["D"]["ram"], 0);
  // count() does not change the map, whereas operator[] would insert a null entry for "C".
  EXPECT_EQ(by_folder.count("C"), 0u);

  EXPECT_EQ(by_folder["E"]["launcher"], "ATLauncher");
  EXPECT_EQ(by_folder["E"]["name"], "Vanilla Plus");
  EXPECT_EQ(by_folder["E"]["mc"], "1.20.1");
  EXPECT_EQ(by_folder["E"]["loader"], "Fabric");
  EXPECT_EQ(by_folder["E"]["ram"], 3);
  // The key is absent here, unlike in a Prism entry without arguments, which holds an empty text.
  EXPECT_FALSE(by_folder["E"].contains("javaArgs"));
  EXPECT_EQ(by_folder["F"]["name"], "F");
  EXPECT_EQ(by_folder["F"]["mc"], "");
  EXPECT_EQ(by_folder["F"]["ram"], 0);
  // CurseForge comes before ATLauncher.
  EXPECT_EQ(entries[0]["launcher"], "CurseForge");
  EXPECT_EQ(entries[4]["launcher"], "ATLauncher");
}

TEST_F(LauncherScan, GdLauncherFolders) {
  const fs::path root = roaming() / "gdlauncher_carbon" / "data" / "instances";
  // "G" has an "instance" folder inside, which becomes its path while the name stays "G". "H" has
  // none and is its own path. The stray file is not an instance.
  fs::create_directories(root / "G" / "instance");
  fs::create_directories(root / "H");
  write_text(root / "stray.txt", "");
  const Json entries = scan();
  ASSERT_EQ(entries.size(), 2u);
  std::map<std::string, Json> by_name;
  for (const auto& e : entries) by_name[e["name"]] = e;
  EXPECT_EQ(by_name["G"]["path"], (root / "G" / "instance").string());
  // Version and loader are left empty, not "Vanilla", and "ram" is missing, since nothing in these
  // folders tells them.
  EXPECT_EQ(by_name["G"]["mc"], "");
  EXPECT_EQ(by_name["G"]["loader"], "");
  EXPECT_FALSE(by_name["G"].contains("ram"));
  EXPECT_EQ(by_name["H"]["path"], (root / "H").string());
}

// A folder name that is not valid text reaches the pages with U+FFFD in its place.
TEST_F(LauncherScan, FolderNamesThatAreNotUtf8) {
  const fs::path root = roaming() / "gdlauncher_carbon" / "data" / "instances";
  fs::create_directories(root / "G" / "instance");
  fs::create_directories(root / "H");
  // The byte 0xFF never occurs in UTF-8, so this name cannot be passed on as it is. The file
  // system must accept raw bytes in names for this step to work.
  fs::create_directories(root / "bad\xff");
  const Reply r = call("scan_launchers");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.value.size(), 3u);
  // dump() throws by default on text that is not UTF-8, so getting a string back already shows
  // that the byte was replaced. The three bytes searched for are U+FFFD.
  EXPECT_NE(r.value.dump().find("bad\xEF\xBF\xBD"), std::string::npos);
}

TEST_F(LauncherScan, CountsLookAtTheFirstLevel) {
  const fs::path game = multimc_instance(prism(), "counts", "name=Counts\n");
  // Two of these count: "a.jar" and "b.JAR", as case does not matter. "c.jar.disabled" has another
  // extension, and ".jar" is a bare dot name with no extension. The folder "d.jar" and the jar in
  // "sub" below are not counted either.
  for (const char* f : {"a.jar", "b.JAR", "c.jar.disabled", ".jar"}) write_text(game / "mods" / f, "");
  fs::create_directories(game / "mods" / "d.jar");
  write_text(game / "mods" / "sub" / "deep.jar", "");
  fs::create_directories(game / "saves" / "W1");
  fs::create_directories(game / "saves" / "W2");
  write_text(game / "saves" / "level.txt", "");
  // Resource packs may be files or folders, so both count; worlds must be folders, so "level.txt"
  // does not.
  write_text(game / "resourcepacks" / "p.zip", "");
  fs::create_directories(game / "resourcepacks" / "folder");
  fs::create_directories(game / "options.txt");  // a folder is not the options file
  // The entry is copied because scan() returns a temporary. at(0) throws on an empty list, so a
  // missing entry fails the test cleanly.
  const Json e = scan().at(0);
  EXPECT_EQ(e["mods"], 2);
  EXPECT_EQ(e["saves"], 2);
  EXPECT_EQ(e["resourcepacks"], 2);
  EXPECT_EQ(e["options"], false);
}

// Values as Prism and MultiMC write them: one holding a comma is quoted, with escapes inside.
TEST_F(LauncherScan, QuotedSettingsValues) {
  // A value is unquoted only when it both starts and ends with a quote. The unclosed one keeps its
  // opening quote, and quotes in the middle of a plain value stay. Inside a quoted value, a
  // backslash escape yields the character after it.
  const std::pair<std::string, std::string> rows[] = {
      {"name=\"Create Pack, Forge 1.20.1\"\n", "Create Pack, Forge 1.20.1"},
      {"name=\"Say \\\"hi\\\", C:\\\\Games\"\n", "Say \"hi\", C:\\Games"},
      {"name=\"Unclosed, pack\n", "\"Unclosed, pack"},
      {"name=Plain \"quoted\" words\n", "Plain \"quoted\" words"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    multimc_instance(prism(), "q" + std::to_string(i), rows[i].first + "OverrideJavaArgs=true\nJvmArgs=\"-Da=1,2\"\n");
  }
  const Json entries = scan();
  ASSERT_EQ(entries.size(), std::size(rows));
  for (const auto& e : entries) {
    const std::string folder = fs::path(e["path"].get<std::string>()).parent_path().filename().string();
    EXPECT_EQ(e["name"], rows[std::stoul(folder.substr(1))].second) << folder;
    EXPECT_EQ(e["javaArgs"], "-Da=1,2");
  }
}

// A linked mod or world counts only when the import would copy it: when it leads inside a
// launcher's folder. Links out of them are left out by the copy, so the card does not promise them.
TEST_F(LauncherScan, LinksCountOnlyWhenTheImportCopiesThem) {
  const fs::path game = multimc_instance(prism(), "links", "name=Links\n");
  const fs::path away = home.root() / "away";
  write_text(away / "far.jar", "x");
  fs::create_directories(away / "FarWorld");
  write_text(away / "far.zip", "x");
  write_text(game / "mods" / "real.jar", "x");
  test::make_link(game / "mods" / "real.jar", game / "mods" / "near.jar");
  test::make_link(away / "far.jar", game / "mods" / "far.jar");
  fs::create_directories(game / "saves" / "Home");
  test::make_link(game / "saves" / "Home", game / "saves" / "Near");
  test::make_link(away / "FarWorld", game / "saves" / "FarWorld");
  write_text(game / "resourcepacks" / "near.zip", "x");
  test::make_link(away / "far.zip", game / "resourcepacks" / "far.zip");
  const Json e = scan().at(0);
  // "real.jar" and its link "near.jar" make 2, "Home" and "Near" make 2, and "near.zip" alone
  // makes 1. Each "far" item leads to home.root()/away, outside the launcher's folder.
  EXPECT_EQ(e["mods"], 2);
  EXPECT_EQ(e["saves"], 2);
  EXPECT_EQ(e["resourcepacks"], 1);

  // The import runs on the same folder to hold the card to its promise: if the scan and the copy
  // treated links differently, the counts would part here.
  const Reply copied =
      call("import_folder",
           {{"instanceId", "links001"}, {"src", game.string()}, {"parts", {"mods", "saves", "resourcepacks"}}});
  ASSERT_TRUE(copied.ok) << copied.error;
  std::size_t mods = 0;
  // is_regular_file() follows links, so "far.jar" would raise the number to 3 even if it arrived
  // as a link.
  for (const auto& f : fs::directory_iterator(instance("links001") / "mods")) mods += f.is_regular_file() ? 1 : 0;
  EXPECT_EQ(mods, 2u);
  EXPECT_FALSE(fs::exists(instance("links001") / "saves" / "FarWorld"));
}

TEST_F(LauncherScan, OrderFollowsTheLaunchersAndTheListing) {
  // The instances are made in an order unlike the expected one, so the order of creation cannot
  // pass for the right result.
  multimc_instance(roaming() / "MultiMC", "m", "name=M\n");
  multimc_instance(profile() / "MultiMC", "u", "name=U\n");
  multimc_instance(drive() / "MultiMC", "c", "name=C\n");
  multimc_instance(roaming() / "PolyMC", "p", "name=P\n");
  multimc_instance(prism(), "one", "name=One\n");
  multimc_instance(prism(), "two", "name=Two\n");
  const Json entries = scan();
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e["launcher"].get<std::string>() + ":" + e["name"].get<std::string>());
  // A fatal check, because the iterator steps of 2 below need at least that many names.
  ASSERT_EQ(names.size(), 6u);
  // The two Prism instances come in the order the system lists the folder.
  std::vector<std::string> listed;
  // Directory order is unspecified, so the expected order of the two is read from the folder
  // instead of being fixed.
  for (const auto& d : list_folder(prism() / "instances")) {
    listed.push_back(folder_name(d) == "one" ? "Prism Launcher:One" : "Prism Launcher:Two");
  }
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2), listed);
  EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
            (std::vector<std::string>{"PolyMC:P", "MultiMC:M", "MultiMC:C", "MultiMC:U"}));
}

TEST_F(LauncherScan, UnsetVariablesDropTheirRoots) {
  multimc_instance(prism(), "a", "name=A\n");
  multimc_instance(drive() / "MultiMC", "c", "name=C\n");
  write_text(profile() / "curseforge" / "minecraft" / "Instances" / "X" / "minecraftinstance.json", "{}");
  // The guards are named objects so that the variables stay unset until the end of the test, scan
  // included. Without them the Prism root and the CurseForge root fall away, and the MultiMC
  // folder on the drive remains.
  test::ScopedEnv no_appdata("APPDATA", std::nullopt);
  test::ScopedEnv no_xdg("XDG_CONFIG_HOME", std::nullopt);
  test::ScopedEnv no_profile("USERPROFILE", std::nullopt);
  test::ScopedEnv no_home("HOME", std::nullopt);
  const Json entries = scan();
  ASSERT_EQ(entries.size(), 1u) << entries.dump();
  EXPECT_EQ(entries[0]["name"], "C");
}

TEST(LauncherNames, LoaderNamesAndMemory) {
  // Case is ignored and a version after the name is dropped. "NeoForge" must not come out as
  // "Forge" although it contains that word, and a cut-off name such as "forg" counts as no loader.
  const std::pair<const char*, const char*> loaders[] = {
      {"forge-47.2.0", "Forge"}, {"NeoForge", "NeoForge"},  {"fabric-0.15.7-1.20.1", "Fabric"},
      {"Quilt", "Quilt"},        {"liteloader", "Vanilla"}, {"", "Vanilla"},
      {"neoforg", "Vanilla"},    {"FORGE", "Forge"},        {"forg", "Vanilla"}};
  for (const auto& [in, out] : loaders) EXPECT_EQ(normalize_loader_name(in), out) << in;
  // Halves round up: 511 gives 0, 512 gives 1 and 2560 gives 3. The largest value guards against
  // overflow: adding 512 before dividing would wrap around to 511 and give 0.
  const std::pair<std::uint64_t, std::uint64_t> mem[] = {
      {511, 0}, {512, 1}, {1536, 2}, {2048, 2}, {2560, 3}, {3072, 3}, {4096, 4}, {UINT64_MAX, UINT64_MAX / 1024 + 1}};
  for (const auto& [mb, gb] : mem) EXPECT_EQ(mb_to_gb(mb), gb) << mb;
}

TEST_F(LauncherScan, JsonFilesAsOtherLaunchersWriteThem) {
  const fs::path f = home.root() / "f.json";
  // Repeated byte order marks and trailing blanks are accepted. Trailing text, a second document,
  // empty input and bytes that are not UTF-8 are refused. An array is a valid result too, so a
  // caller that needs an object has to check for one.
  const std::pair<std::string, bool> rows[] = {{"\xEF\xBB\xBF\xEF\xBB\xBF{\"a\":1}  \n", true},
                                               {"{\"a\":1} x", false},
                                               {"", false},
                                               {"{\"a\":\"\xff\"}", false},
                                               {"[1, 2]", true},
                                               {"{\"a\":1}{}", false}};
  for (const auto& [text, ok] : rows) {
    write_text(f, text);
    EXPECT_EQ(read_json_file(f).has_value(), ok) << text;
  }
  // A missing file gives an empty result just as a broken one does, without an exception.
  EXPECT_FALSE(read_json_file(home.root() / "missing.json"));
}

}  // namespace
}  // namespace qm
