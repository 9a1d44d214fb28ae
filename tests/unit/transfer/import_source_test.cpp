// The check that admits only game folders inside known launchers' folders.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "transfer/import_source.hpp"
#include "unit/transfer/transfer_fixture.hpp"

namespace qm {
namespace {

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
  fs::create_directory_symlink(other, roaming() / "MultiMC" / "link");
  EXPECT_EQ(check((roaming() / "MultiMC" / "link" / "x").string()), kOnlyKnownLaunchers);

  fs::create_directories(profile() / "curseforge" / "minecraft");
  fs::create_directory_symlink(profile() / "curseforge" / "minecraft", home.root() / "Link");
  EXPECT_EQ(check((home.root() / "Link").string()), "");
  EXPECT_EQ(check_import_source((home.root() / "Link").string()),
            fs::canonical(profile() / "curseforge" / "minecraft"));

  // A root that is itself a link admits what lies below its target.
  fs::create_directories(home.root() / "RealPolyMC" / "instances" / "A");
  fs::create_directory_symlink(home.root() / "RealPolyMC", roaming() / "PolyMC");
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

}  // namespace
}  // namespace qm
