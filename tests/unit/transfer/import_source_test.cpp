// The check that admits only game folders inside known launchers' folders.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "support/links.hpp"
#include "transfer/import_source.hpp"
#include "unit/transfer/transfer_fixture.hpp"

namespace qm {
namespace {

using test::error_of;
using test::read_text;
using test::write_text;

class ImportSource : public test::TransferTest {
 protected:
  // "" when admitted (and then the resolved path is checked), else the refusal text.
  std::string check(const std::string& path) {
    try {
      (void)check_import_source(path);
      return "";
    } catch (const Error& e) {
      return e.what();
    }
  }
};

TEST_F(ImportSource, LaunchersFoldersAndRefusals) {
  const fs::path pack = roaming() / "PrismLauncher" / "instances" / "Pack" / "minecraft";
  fs::create_directories(pack / "saves");
  write_text(pack / "options.txt", "");
  fs::create_directories(roaming() / "PrismLauncherBackup" / "x");
  fs::create_directories(profile() / "OneDrive" / "Documents" / "curseforge" / "minecraft");
  fs::create_directories(roaming() / "gdlauncher_carbon" / "data");
  const std::string invalid(kSourceNotValid);
  const std::string unknown(kOnlyKnownLaunchers);
  const std::pair<std::string, std::string> rows[] = {
      {pack.string(), ""},
      {(roaming() / "PrismLauncher").string(), ""},
      {(roaming() / "PrismLauncher").string() + "/", ""},
      {(pack / "saves" / ".." / "saves").string(), ""},
      {(profile() / "OneDrive" / "Documents" / "curseforge" / "minecraft").string(), ""},
      {(roaming() / "gdlauncher_carbon" / "data").string(), ""},
      {(roaming() / "PrismLauncherBackup" / "x").string(), unknown},
      {(roaming() / "PrismLauncher" / ".." / "PrismLauncherBackup").string(), unknown},
      {roaming().string(), unknown},
      {"minecraft/saves", invalid},
      {"C:minecraft", invalid},
      {"", invalid},
      {(pack / "options.txt").string(), invalid},
      {(pack / "missing").string(), invalid},
      {pack.string() + std::string(1, '\0') + "x", invalid},
  };
  for (const auto& [path, expected] : rows) EXPECT_EQ(check(path), expected) << path;
  EXPECT_EQ(unknown.back(), ')');
}

TEST_F(ImportSource, OfficialFolderNeedsASignInFileOrAProfile) {
  fs::create_directories(official() / "saves");
  const std::string saves = (official() / "saves").string();
  EXPECT_EQ(check(saves), kOnlyKnownLaunchers);
  fs::create_directories(official() / "launcher_accounts.json");  // a folder of that name does not count
  EXPECT_EQ(check(saves), kOnlyKnownLaunchers);
  sign_in_official();
  EXPECT_EQ(check(saves), "");
}

TEST_F(ImportSource, ProfileGameFoldersAreRootsWhenAbsolute) {
  const fs::path modded = home.root() / "Games" / "Modded";
  fs::create_directories(modded / "saves");
  fs::create_directories(home.root() / "rel" / "Relative");
  fs::create_directories(home.root() / "Num");
  write_text(official() / "launcher_profiles.json", Json{{"profiles",
                                                          {{"a", {{"gameDir", modded.string()}}},
                                                           {"b", {{"gameDir", 5}}},
                                                           {"c", {{"gameDir", "Relative"}}},
                                                           {"d", "not a profile"}}}}
                                                        .dump());
  EXPECT_EQ(check((modded / "saves").string()), "");
  // A relative folder is not read against the current folder.
  const fs::path cwd = fs::current_path();
  fs::current_path(home.root() / "rel");
  EXPECT_EQ(check((home.root() / "rel" / "Relative").string()), kOnlyKnownLaunchers);
  fs::current_path(cwd);
  EXPECT_EQ(check((home.root() / "Num").string()), kOnlyKnownLaunchers);
}

TEST_F(ImportSource, LinksDecideByWhereTheyLead) {
  const fs::path other = home.root() / "Other";
  fs::create_directories(other / "x");
  fs::create_directories(roaming() / "MultiMC");
  test::make_link(other, roaming() / "MultiMC" / "link");
  EXPECT_EQ(check((roaming() / "MultiMC" / "link" / "x").string()), kOnlyKnownLaunchers);

  fs::create_directories(profile() / "curseforge" / "minecraft");
  test::make_link(profile() / "curseforge" / "minecraft", home.root() / "Link");
  EXPECT_EQ(check((home.root() / "Link").string()), "");
  EXPECT_EQ(check_import_source((home.root() / "Link").string()),
            fs::canonical(profile() / "curseforge" / "minecraft"));

  // A root that is itself a link admits what lies below its target.
  fs::create_directories(home.root() / "RealPolyMC" / "instances" / "A");
  test::make_link(home.root() / "RealPolyMC", roaming() / "PolyMC");
  EXPECT_EQ(check((home.root() / "RealPolyMC" / "instances" / "A").string()), "");
}

TEST_F(ImportSource, SystemDriveMultiMcWithoutAnyVariable) {
  fs::create_directories(drive() / "MultiMC" / "instances" / "A");
  fs::create_directories(roaming() / "PrismLauncher" / "x");
  test::ScopedEnv no_appdata("APPDATA", std::nullopt);
  test::ScopedEnv no_xdg("XDG_CONFIG_HOME", std::nullopt);
  test::ScopedEnv no_profile("USERPROFILE", std::nullopt);
  test::ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(check((drive() / "MultiMC" / "instances" / "A").string()), "");
  EXPECT_EQ(check((roaming() / "PrismLauncher" / "x").string()), kOnlyKnownLaunchers);
}

// Every folder the scan lists passes the check, so every card of the dialog can be imported:
// Lunar Client's entry (the official folder without a sign-in) included.
TEST_F(ImportSource, EveryListedEntryPassesTheCheck) {
  multimc_instance(roaming() / "PrismLauncher", "Pack", "name=Pack\n");
  write_text(profile() / "curseforge" / "minecraft" / "Instances" / "CF" / "minecraftinstance.json", "{}");
  write_text(roaming() / "ATLauncher" / "instances" / "AT" / "instance.json", "{}");
  fs::create_directories(roaming() / "ModrinthApp" / "profiles" / "Pack..v2");
  fs::create_directories(roaming() / "gdlauncher_carbon" / "data" / "instances" / "GD" / "instance");
  fs::create_directories(official() / "saves" / "World");
  fs::create_directories(profile() / ".lunarclient");

  const auto walk = [this](std::size_t expected) {
    const Json entries = call("scan_launchers").value;
    EXPECT_EQ(entries.size(), expected) << entries.dump(1);
    for (const Json& e : entries) {
      EXPECT_EQ(check(e["path"].get<std::string>()), "") << e.dump();
      const Reply worlds = call("list_source_worlds", {{"src", e["path"]}});
      EXPECT_TRUE(worlds.ok) << e["launcher"] << ": " << worlds.error;
    }
    return entries;
  };
  const Json lunar = walk(6);
  EXPECT_EQ(lunar.back()["launcher"], "Lunar Client");
  const Reply copied =
      call("import_folder", {{"instanceId", "lunar001"}, {"src", lunar.back()["path"]}, {"parts", {"saves"}}});
  EXPECT_EQ(copied.value, 1) << copied.error;

  // Signed in, with profiles in the official folder, one below it and one elsewhere.
  sign_in_official();
  fs::create_directories(official() / "profiles" / "Sandbox");
  fs::create_directories(home.root() / "Games" / "Modded");
  write_text(official() / "launcher_profiles.json",
             Json{{"profiles",
                   {{"a", {{"lastVersionId", "1.20.1"}}},
                    {"b",
                     {{"lastVersionId", "fabric-loader-0.15.7-1.20.1"},
                      {"gameDir", (official() / "profiles" / "Sandbox").string()}}},
                    {"c", {{"lastVersionId", "1.19.2"}, {"gameDir", (home.root() / "Games" / "Modded").string()}}},
                    {"d", {{"lastVersionId", "1.18.2"}, {"gameDir", "/"}}}}}}
                 .dump());
  const Json signed_in = walk(8);
  EXPECT_EQ(signed_in.back()["launcher"], "Minecraft Launcher");
}

// A profile's "gameDir" may name any folder, but never one that holds the whole disk, the home
// or the data folder: such a folder is no root, and the scan does not offer it.
TEST_F(ImportSource, ProfileRootsNeverHoldTheHomeOrTheDataFolder) {
  sign_in_official();
  write_text(home.root() / "Unrelated" / "secret.txt", "x");
  fs::create_directories(home.data());
  const fs::path modded = home.root() / "Games" / "Modded";
  fs::create_directories(modded / "mods");
  Json profiles = Json::object();
  int n = 0;
  for (const fs::path& dir : {fs::path("/"), profile(), home.root(), roaming(), home.data()}) {
    profiles["p" + std::to_string(n)] = {{"lastVersionId", "1." + std::to_string(10 + n) + ".1"},
                                         {"gameDir", dir.string()}};
    ++n;
  }
  profiles["ok"] = {{"lastVersionId", "1.20.1"}, {"gameDir", modded.string()}};
  write_text(official() / "launcher_profiles.json", Json{{"profiles", profiles}}.dump());

  for (const fs::path& refused : {home.root() / "Unrelated", profile(), roaming(), home.data()}) {
    EXPECT_EQ(check(refused.string()), kOnlyKnownLaunchers) << refused;
  }
  EXPECT_EQ(
      error_of(call("import_folder",
                    {{"instanceId", "steal001"}, {"src", (home.root() / "Unrelated").string()}, {"parts", {"mods"}}})),
      kOnlyKnownLaunchers);
  EXPECT_EQ(check((modded / "mods").string()), "");

  const Json entries = call("scan_launchers").value;
  ASSERT_EQ(entries.size(), 1u) << entries.dump(1);
  EXPECT_EQ(entries[0]["path"], modded.string());
  // A folder outside the player's home is named on its card.
  EXPECT_EQ(entries[0].value("outsideHome", false), true);
}

// A profile folder inside the data folder is one of this launcher's instances, not another
// launcher's folder: no instance is imported from another.
TEST_F(ImportSource, FoldersInsideTheDataFolderAreNoSource) {
  sign_in_official();
  const fs::path other = home.data() / "instances" / "other";
  fs::create_directories(other / "mods");
  write_text(official() / "launcher_profiles.json",
             Json{{"profiles", {{"p", {{"lastVersionId", "1.20.1"}, {"gameDir", other.string()}}}}}}.dump());
  EXPECT_EQ(check(other.string()), kSourceNotValid);
  EXPECT_EQ(check((other / "mods").string()), kSourceNotValid);
  for (const Json& entry : call("scan_launchers").value) EXPECT_NE(entry.value("path", ""), other.string());
}

// A relative "gameDir" ("profiles/Fabric Sandbox", as the official launcher writes it) is read in
// the official folder: that installation is listed with its mods and worlds, and imported. One
// that passes through a link the player made (a profile folder moved to another disk) is listed
// and imported as the same folder given as an absolute "gameDir" is. Only one that climbs out of
// the official folder as written is neither listed nor admitted, and a relative folder is never
// read against the current folder.
TEST_F(ImportSource, RelativeProfileFoldersAreReadInTheOfficialFolder) {
  sign_in_official();
  const fs::path sandbox = official() / "profiles" / "Fabric Sandbox";
  write_text(sandbox / "mods" / "sodium.jar", "x");
  fs::create_directories(sandbox / "saves" / "Test World");
  fs::create_directories(official() / "versions");
  fs::create_directories(home.root() / "outside" / "saves" / "Away");
  const fs::path moved = home.root() / "other-disk" / "moved";
  write_text(moved / "mods" / "lithium.jar", "y");
  fs::create_directories(moved / "saves" / "Moved World");
  test::make_link(moved, official() / "profiles" / "linked");
  write_text(
      official() / "launcher_profiles.json",
      Json{{"profiles",
            {{"vanilla", {{"lastVersionId", "1.20.1"}, {"lastUsed", "2024-06-01T00:00:00.000Z"}}},
             {"sandbox",
              {{"name", "Fabric Sandbox"},
               {"lastVersionId", "fabric-loader-0.15.7-1.20.1"},
               {"gameDir", "profiles/Fabric Sandbox"},
               {"lastUsed", "2024-05-01T00:00:00.000Z"}}},
             {"link",
              {{"lastVersionId", "1.19.3"}, {"gameDir", "profiles/linked"}, {"lastUsed", "2024-04-01T00:00:00.000Z"}}},
             // A folder that cannot be placed inside is no game folder, not the official one either.
             {"out", {{"lastVersionId", "1.19.2"}, {"gameDir", "../../outside"}}},
             {"dots", {{"lastVersionId", "1.19.1"}, {"gameDir", "profiles/../../../outside"}}}}}}
          .dump());
  const Json entries = call("scan_launchers").value;
  ASSERT_EQ(entries.size(), 3u) << entries.dump(1);
  EXPECT_EQ(entries[0]["profileId"], "vanilla");
  EXPECT_EQ(entries[0]["path"], official().string());
  EXPECT_EQ(entries[1]["profileId"], "sandbox");
  EXPECT_EQ(entries[1]["path"], sandbox.string());
  EXPECT_EQ(entries[1]["loader"], "Fabric");
  EXPECT_EQ(entries[1]["mods"], 1);
  EXPECT_EQ(entries[1]["saves"], 1);
  EXPECT_EQ(check(sandbox.string()), "");
  const Reply copied =
      call("import_folder", {{"instanceId", "sandbox"}, {"src", entries[1]["path"]}, {"parts", {"mods", "saves"}}});
  ASSERT_TRUE(copied.ok) << copied.error;
  EXPECT_EQ(read_text(home.data() / "instances" / "sandbox" / "mods" / "sodium.jar"), "x");
  EXPECT_TRUE(fs::is_directory(home.data() / "instances" / "sandbox" / "saves" / "Test World"));

  // Through the link, as the absolute form would be.
  EXPECT_EQ(entries[2]["profileId"], "link");
  EXPECT_EQ(entries[2]["path"], (official() / "profiles" / "linked").string());
  EXPECT_EQ(entries[2]["mods"], 1);
  EXPECT_EQ(entries[2]["saves"], 1);
  EXPECT_EQ(check(entries[2]["path"].get<std::string>()), "");
  const Reply linked =
      call("import_folder", {{"instanceId", "linked"}, {"src", entries[2]["path"]}, {"parts", {"mods", "saves"}}});
  ASSERT_TRUE(linked.ok) << linked.error;
  EXPECT_EQ(read_text(home.data() / "instances" / "linked" / "mods" / "lithium.jar"), "y");
  EXPECT_TRUE(fs::is_directory(home.data() / "instances" / "linked" / "saves" / "Moved World"));
  Json absolute = parse_json(read_text(official() / "launcher_profiles.json"));
  absolute["profiles"]["link"]["gameDir"] = moved.string();
  write_text(official() / "launcher_profiles.json", absolute.dump());
  const Json again = call("scan_launchers").value;
  ASSERT_EQ(again.size(), 3u) << again.dump(1);
  EXPECT_EQ(again[2]["path"], moved.string());

  EXPECT_EQ(check((home.root() / "outside").string()), kOnlyKnownLaunchers);
  // A relative folder read against the current folder is not admitted either.
  const fs::path cwd = fs::current_path();
  fs::current_path(home.root());
  write_text(official() / "launcher_profiles.json",
             Json{{"profiles", {{"here", {{"lastVersionId", "1.20.1"}, {"gameDir", "outside"}}}}}}.dump());
  const std::string refused = check((home.root() / "outside").string());
  fs::current_path(cwd);
  EXPECT_EQ(refused, kOnlyKnownLaunchers);
}

}  // namespace
}  // namespace qm
