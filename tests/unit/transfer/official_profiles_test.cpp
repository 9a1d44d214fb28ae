// The official launcher's profiles and the Lunar Client entry, from fixture .minecraft folders.
#include <gtest/gtest.h>

#include "transfer/official_profiles.hpp"
#include "unit/transfer/transfer_fixture.hpp"

namespace qm {
namespace {

using test::write_text;

// The tests write launcher_profiles.json and version folders into a temporary .minecraft, run
// scan_launchers and check which profiles come back, in what order and with which version, loader
// and folder. Official entries appear only after sign_in_official() has left an account file, so
// most tests call it first; without it the result is empty or the Lunar Client entry. The memory
// and version number parsers are also called directly with tables of inputs.
class OfficialProfiles : public test::TransferTest {
 protected:
  // Tests call this again to swap in another set of profiles, so the file always holds just the
  // last set.
  void profiles(const Json& p) const {
    write_text(official() / "launcher_profiles.json", Json{{"profiles", p}}.dump());
  }
  // The file carries its folder's name, versions/<id>/<id>.json, and holds nothing but the parent
  // version.
  void version_file(const std::string& id, const std::string& inherits) const {
    write_text(official() / "versions" / id / (id + ".json"), Json{{"inheritsFrom", inherits}}.dump());
  }
  Json scan() {
    const Reply r = call("scan_launchers");
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  }
};

TEST_F(OfficialProfiles, MostRecentProfilePerVersionAndFolder) {
  sign_in_official();
  // Both profiles have the same version and no folder of their own, so they fall together and the
  // later date, "june", wins. Its -Xmx4G becomes ram 4, while the raw Java options stay out of the
  // entry.
  profiles({{"may", {{"lastVersionId", "1.20.1"}, {"lastUsed", "2024-05-01T10:00:00.000Z"}}},
            {"june",
             {{"lastVersionId", "1.20.1"}, {"lastUsed", "2024-06-01T10:00:00.000Z"}, {"javaArgs", "-Xms1G -Xmx4G"}}}});
  const Json entries = scan();
  ASSERT_EQ(entries.size(), 1u) << entries.dump(1);
  const Json& e = entries[0];
  EXPECT_EQ(e["launcher"], "Minecraft Launcher");
  // Without a name in the profile, the name is built from the loader word and the version.
  EXPECT_EQ(e["name"], "Minecraft 1.20.1");
  EXPECT_EQ(e["path"], official().string());
  EXPECT_EQ(e["mc"], "1.20.1");
  EXPECT_EQ(e["loader"], "Vanilla");
  EXPECT_EQ(e["profileId"], "june");
  EXPECT_EQ(e["lastUsed"], "2024-06-01T10:00:00.000Z");
  EXPECT_EQ(e["ram"], 4);
  EXPECT_FALSE(e.contains("javaArgs"));
}

TEST_F(OfficialProfiles, LoaderAndVersionFromTheVersionId) {
  sign_in_official();
  struct Row {
    std::string id;
    std::string inherits;  // "" = no version file
    std::string loader, mc;
  };
  // The parent in a version file wins over the id: "fabric-loader-0.16.0-1.21" with parent 1.20
  // gives 1.20. Without a file the version is cut from the id, so "1.21-pre1" gives 1.21 and
  // "1.19." loses its last dot. An id with no such version, like "24w14a" or "neoforge-20.4.80",
  // is kept whole.
  const Row rows[] = {
      {"fabric-loader-0.15.7-1.20.1", "", "Fabric", "1.20.1"},
      {"fabric-loader-0.16.0-1.21", "1.20", "Fabric", "1.20"},
      {"quilt-loader-0.26.0-1.20.4", "", "Quilt", "1.20.4"},
      {"1.20.1-forge-47.2.0", "", "Forge", "1.20.1"},
      {"neoforge-20.4.80", "", "NeoForge", "neoforge-20.4.80"},
      {"neoforge-21.1.77", "1.21.1", "NeoForge", "1.21.1"},
      {"24w14a", "", "Vanilla", "24w14a"},
      {"1.21-pre1", "", "Vanilla", "1.21"},
      {"1.20.1-OptiFine_HD_U_I6", "", "Vanilla", "1.20.1"},
      {"1.19.", "", "Vanilla", "1.19"},
  };
  Json p = Json::object();
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Distinct dates keep the table's order; every one is its own game folder's version.
    p["p" + std::to_string(i)] = {{"lastVersionId", rows[i].id}, {"lastUsed", "2024-01-" + std::to_string(30 - i)}};
    if (!rows[i].inherits.empty()) version_file(rows[i].id, rows[i].inherits);
  }
  profiles(p);
  const Json entries = scan();
  // Every row has its own id, so none are merged and the index of an entry equals the index of its
  // row.
  ASSERT_EQ(entries.size(), std::size(rows)) << entries.dump(1);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(entries[i]["loader"], rows[i].loader);
    EXPECT_EQ(entries[i]["mc"], rows[i].mc);
    // Vanilla is shown as "Minecraft", other loaders by their own name, as in "Fabric 1.20.1".
    EXPECT_EQ(entries[i]["name"], (rows[i].loader == "Vanilla" ? "Minecraft" : rows[i].loader) + " " + rows[i].mc);
  }
}

TEST_F(OfficialProfiles, LatestReleaseTakesTheGreatestVersionFolder) {
  sign_in_official();
  profiles({{"latest", {{"lastVersionId", "latest-release"}}}});
  Json entries = scan();
  ASSERT_EQ(entries.size(), 1u);
  // With no version folders there is nothing to resolve to: the version stays empty, the built
  // name ends in a space, and a missing date becomes an empty string.
  EXPECT_EQ(entries[0]["mc"], "");
  EXPECT_EQ(entries[0]["name"], "Minecraft ");
  EXPECT_EQ(entries[0]["lastUsed"], "");

  // Versions compare number by number, so 1.20.1 beats both 1.20 and 1.9.4, although 1.9.4 is
  // greatest as text. The snapshot and the Fabric folder must not count, or 24 or 1.99 would win.
  for (const char* v : {"1.9.4", "1.20.1", "1.20", "24w14a", "fabric-loader-1-1.99"}) {
    fs::create_directories(official() / "versions" / v);
  }
  // "latest-snapshot" resolves to the greatest release folder too, and a name given in the profile
  // replaces the built one.
  profiles({{"snap", {{"lastVersionId", "latest-snapshot"}, {"name", "Snapshots"}}}});
  entries = scan();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["mc"], "1.20.1");
  EXPECT_EQ(entries[0]["name"], "Snapshots");
}

TEST_F(OfficialProfiles, MemoryFromTheXmxOption) {
  // The result is whole gigabytes: 2560m is 2.5 and becomes 3. The first option wins, the unit may
  // be in either case but is required, and -Xmx itself is case-sensitive. Anything malformed or
  // too large for the number gives 0.
  const std::pair<const char*, int> rows[] = {{"-Xms1G -Xmx4G", 4},
                                              {"-Xmx4096M", 4},
                                              {"-Xmx2560m", 3},
                                              {"-Xmx4096", 0},
                                              {"-Xmx4g -Xmx8g", 4},
                                              {"-Xmx4gb", 0},
                                              {"-Xmxg", 0},
                                              {"", 0},
                                              {"-xmx4g", 0},
                                              {"\t-Xmx2G\n", 2},
                                              {"-Xmx99999999999999999999g", 0}};
  for (const auto& [args, gb] : rows) EXPECT_EQ(ram_from_xmx(args), static_cast<std::uint64_t>(gb)) << args;
  // Runs of digits become numbers and other characters only separate them, so "24w14a" gives 24
  // and 14. A run too large for 32 bits counts as 0 but keeps its place.
  const std::pair<const char*, std::vector<std::uint32_t>> numbers[] = {
      {"1.20.1", {1, 20, 1}}, {"24w14a", {24, 14}}, {"x", {}}, {"99999999999.1", {0, 1}}};
  for (const auto& [text, expected] : numbers) EXPECT_EQ(version_numbers(text), expected) << text;
}

TEST_F(OfficialProfiles, AtMostFortyProfilesAreLookedAt) {
  sign_in_official();
  Json p = Json::object();
  for (int i = 0; i < 45; ++i) {
    // Two-digit days make text order equal number order: i = 8 gives "09" and i = 9 gives "10".
    // Days run up to 45, past the calendar, which the expected order tolerates.
    const std::string day = (i < 9 ? "0" : "") + std::to_string(i + 1);
    p["k" + std::to_string(i)] = {{"lastVersionId", "1.20." + std::to_string(i)},
                                  {"lastUsed", "2024-03-" + day + "T00:00:00.000Z"}};
  }
  profiles(p);
  const Json entries = scan();
  // The newest forty stay, so the list runs from 1.20.44 down to 1.20.5 and the five oldest are
  // dropped.
  ASSERT_EQ(entries.size(), 40u);
  EXPECT_EQ(entries[0]["mc"], "1.20.44");
  EXPECT_EQ(entries[39]["mc"], "1.20.5");
}

TEST_F(OfficialProfiles, UndatedProfilesComeLastInKeyOrder) {
  sign_in_official();
  // "epoch" has a date, however old, and so comes before the undated ones. The number 5 is no
  // date, which leaves "alpha" and "zeta" to be ordered by key. An empty id, a numeric id and a
  // profile that is no object are skipped without failing the scan.
  profiles({{"zeta", {{"lastVersionId", "1.1"}}},
            {"epoch", {{"lastVersionId", "1.2"}, {"lastUsed", "1970-01-01T00:00:00.000Z"}}},
            {"alpha", {{"lastVersionId", "1.3"}, {"lastUsed", 5}}},
            {"new", {{"lastVersionId", "1.4"}, {"lastUsed", "2024-01-01T00:00:00.000Z"}}},
            {"skip", {{"lastVersionId", ""}}},
            {"skip2", {{"lastVersionId", 12}}},
            {"notobject", 3}});
  const Json entries = scan();
  std::vector<std::string> ids;
  for (const auto& e : entries) ids.push_back(e["profileId"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"new", "epoch", "alpha", "zeta"}));
}

TEST_F(OfficialProfiles, GameFoldersAbsoluteRelativeAndMissing) {
  sign_in_official();
  const fs::path modded = home.root() / "Games" / "Modded";
  fs::create_directories(modded / "mods");
  write_text(modded / "mods" / "m.jar", "");
  // A relative folder is read in the official folder, as the official launcher writes it, never
  // against the current folder.
  const fs::path cwd = fs::current_path();
  // The same folder name exists under both places, so resolving against the current folder would
  // succeed and show up as a wrong path.
  fs::create_directories(home.root() / "rel" / "Relative");
  fs::create_directories(official() / "Relative");
  fs::current_path(home.root() / "rel");
  // The dates "3" to "0" only fix the order of the entries, so the checks below can use indexes.
  profiles(
      {{"abs", {{"lastVersionId", "fabric-loader-0.15.7-1.20.1"}, {"gameDir", modded.string()}, {"lastUsed", "3"}}},
       {"rel", {{"lastVersionId", "1.20.1"}, {"gameDir", "Relative"}, {"lastUsed", "2"}}},
       {"gone", {{"lastVersionId", "1.20.1"}, {"gameDir", (home.root() / "nowhere").string()}, {"lastUsed", "1"}}},
       {"num", {{"lastVersionId", "1.19"}, {"gameDir", 7}, {"lastUsed", "0"}}}});
  const Json entries = scan();
  // Restored before the first ASSERT, which could otherwise leave the test with the whole process
  // still in the temporary folder.
  fs::current_path(cwd);
  ASSERT_EQ(entries.size(), 4u) << entries.dump(1);
  EXPECT_EQ(entries[0]["path"], modded.string());
  EXPECT_EQ(entries[0]["mods"], 1);
  EXPECT_EQ(entries[1]["profileId"], "rel");
  EXPECT_EQ(entries[1]["path"], (official() / "Relative").string());
  // "gone" falls back to the official folder; "num" too (a number is no folder), with another version.
  EXPECT_EQ(entries[2]["profileId"], "gone");
  EXPECT_EQ(entries[2]["path"], official().string());
  EXPECT_EQ(entries[3]["profileId"], "num");
  EXPECT_EQ(entries[3]["path"], official().string());
}

TEST_F(OfficialProfiles, VersionIdIsNeverAPathOutOfVersions) {
  sign_in_official();
  // A version file outside "versions" that an id with ".." would reach.
  write_text(home.root() / "x" / "x.json", R"({"inheritsFrom":"9.9"})");
  // The folder must exist for ".." to be resolved through it on some systems. Three steps up from
  // "versions" lead to the home root, where "x" lies.
  fs::create_directories(official() / "versions");
  const std::string id = "../../../x";
  profiles({{"evil", {{"lastVersionId", id}}}});
  const Json entries = scan();
  ASSERT_EQ(entries.size(), 1u);
  // The id itself is reported as the version; "9.9" here would mean the outside file had been
  // read.
  EXPECT_EQ(entries[0]["mc"], id);
}

TEST_F(OfficialProfiles, LunarClientOnlyWithoutOfficialEntries) {
  fs::create_directories(official());
  fs::create_directories(profile() / ".lunarclient");
  // The profile is valid, but nobody is signed in, so it gives no official entry and the Lunar
  // Client folder gets its chance.
  profiles({{"p", {{"lastVersionId", "1.8.9"}}}});
  Json entries = scan();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["launcher"], "Lunar Client");
  EXPECT_EQ(entries[0]["name"], "Lunar Client (worlds and settings from .minecraft)");
  EXPECT_EQ(entries[0]["path"], official().string());
  EXPECT_EQ(entries[0]["mc"], "");
  // Pins the number of fields, so adding or dropping one in this entry fails here.
  EXPECT_EQ(entries[0].size(), 9u);

  sign_in_official();
  entries = scan();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["launcher"], "Minecraft Launcher");
}

TEST_F(OfficialProfiles, NothingWithoutAProfileFolder) {
  fs::create_directories(official());
  fs::create_directories(profile() / ".lunarclient");
  profiles({{"p", {{"lastVersionId", "1.8.9"}}}});
  sign_in_official();
  // First proves that this setup yields an entry, so the empty result below can only come from the
  // missing variables.
  ASSERT_EQ(scan().size(), 1u);
  // Both variables go, so that neither can supply the profile folder; they are restored when the
  // test ends.
  test::ScopedEnv no_profile("USERPROFILE", std::nullopt);
  test::ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(scan(), Json::array());
}

TEST_F(OfficialProfiles, NothingWithoutSignInOrReadableFile) {
  profiles({{"p", {{"lastVersionId", "1.20.1"}}}});
  EXPECT_EQ(scan(), Json::array());
  sign_in_official();
  // Valid JSON, but "profiles" is an array where an object is expected: the result is empty, not
  // an error.
  write_text(official() / "launcher_profiles.json", R"({"profiles":[]})");
  EXPECT_EQ(scan(), Json::array());
  // A UTF-8 byte order mark before the JSON must not make the file unreadable.
  write_text(official() / "launcher_profiles.json",
             "\xEF\xBB\xBF"
             R"({"profiles":{"p":{"lastVersionId":"1.20.1"}}})");
  EXPECT_EQ(scan().size(), 1u);
}

}  // namespace
}  // namespace qm
