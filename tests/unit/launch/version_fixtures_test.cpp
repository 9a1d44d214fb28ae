// Whole version files, as the launch reads them: items, classpath, natives and the argument list
// for a modern and a legacy game version, each alone and with a loader profile that inherits it.
#include <gtest/gtest.h>

#include <algorithm>

#include <zip.h>

#include "core/data_dir.hpp"
#include "core/files.hpp"
#include "core/json_member.hpp"
#include "launch/arguments.hpp"
#include "launch/assets.hpp"
#include "launch/libraries.hpp"
#include "launch/natives.hpp"
#include "launch/version_file.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

// The path starts at QM_SOURCE_DIR, not at the working directory, so the test program may be
// started from anywhere.
Json fixture(std::string_view name) {
  return parse_json(read_file_or_throw(fs::path(QM_SOURCE_DIR) / "tests/unit/launch/fixtures" / name, Links::follow));
}

// The parts of a launch that these steps produce, with a loader profile merged in as the
// launch preparation merges it: main class, libraries after the game's, argument values.
struct Launch {
  LibraryPlan plan;
  std::vector<std::string> args;
  // The command as the launcher log shows it, with the access token masked.
  std::string log;
};

class VersionFixtures : public test::TempHomeTest {
 protected:
  // Runs the steps on one set of inputs and downloads nothing. An empty profile means a game
  // without a loader: its look-ups find nothing and the version's own values are used. The system
  // is a parameter, so the rules for Windows and Linux are tested on any machine.
  Launch launch(const Json& version, const Json& profile, LaunchParams params,
                const platform::GameOs& os = platform::GameOs{"windows", "x64"}) {
    const fs::path shared = home.root() / "shared";
    const fs::path game_dir = home.root() / "instances" / params.instance_id;
    // Worked out once and used for both the libraries and the arguments, so the two cannot follow
    // different rules.
    const LaunchFeatures features = launch_features(params, version);
    Launch out;
    out.plan = collect_libraries(version, member(profile, "libraries"), features, shared / "libraries",
                                 "https://vendor-libraries.example.net", os);
    // Comes after the libraries, because the tests expect the client jar as the last entry of the
    // classpath.
    add_client_jar(out.plan, version, version_dir(shared, params.mc_version), params.mc_version);

    ArgumentInputs in;
    in.params = params;
    in.version = version;
    // The profile's main class wins, then the version's, then the fixed default. With the Fabric
    // profile this gives KnotClient, while the game's own class only shows up in a JVM option.
    in.main_class = get_string(profile, "mainClass")
                        .value_or(get_string_or(version, "mainClass", "net.minecraft.client.main.Main"));
    // The loader's arguments are handed over apart from the version's. A profile may carry them as
    // lists under "arguments" or as one text in "minecraftArguments".
    in.loader_jvm = member(member(profile, "arguments"), "jvm");
    in.loader_game = member(member(profile, "arguments"), "game");
    in.loader_legacy = get_string(profile, "minecraftArguments");
    in.features = features;
    in.game_dir = game_dir;
    in.assets_dir = shared / "assets";
    in.asset_index_id = asset_index_ref(version).id;
    in.libraries_dir = shared / "libraries";
    in.natives_dir = game_dir / "natives";
    // The separator is the Windows one even when os is Linux, so the Linux test compares classpath
    // entries and not this text.
    in.classpath = classpath_text(out.plan.classpath, ';');
    in.os = os;
    out.args = build_arguments(in);
    out.log = log_text("C:/java/bin/javaw.exe", out.args, params.access_token);
    return out;
  }

  // The values the tests share; each test changes only what it is about. The token is longer than
  // eight bytes, so the log has to mask it.
  static LaunchParams params(std::string version) {
    LaunchParams p;
    p.instance_id = "survival";
    p.mc_version = std::move(version);
    p.loader = "Vanilla";
    p.ram_mb = 2048;
    p.username = "Alex";
    p.uuid = "0f0e0d0c0b0a09080706050403020100";
    p.access_token = "eyJraWQiOiJhYmMifQ.payload.signature";
    p.user_type = "msa";
    return p;
  }

  // The full path of a library in the shared folder, written the same way as the paths in the
  // arguments.
  [[nodiscard]] std::string lib(std::string_view rel) const {
    return path_to_string(home.root() / "shared" / "libraries" / rel);
  }
  // Keeps the order of the plan, so a comparison also checks the order of the downloads.
  [[nodiscard]] std::vector<std::string> urls(const LibraryPlan& plan) const {
    std::vector<std::string> out;
    for (const auto& item : plan.items) out.push_back(item.url);
    return out;
  }
};

TEST_F(VersionFixtures, ModernVanilla) {
  auto p = params("1.21.4");
  p.width = 1600;
  p.height = 900;
  p.join = "play.example.org:25570";
  const auto l = launch(fixture("modern-1.21.4.json"), Json(), p);

  // The same file also lists natives for Linux, which the rules leave out here. The client jar
  // comes last.
  EXPECT_EQ(urls(l.plan), (std::vector<std::string>{
                              "https://libs.example.net/org/ow2/asm/asm/9.6/asm-9.6.jar",
                              "https://libs.example.net/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar",
                              "https://libs.example.net/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar",
                              "https://meta.example.net/client.jar",
                          }));
  const std::string classpath = lib("org/ow2/asm/asm/9.6/asm-9.6.jar") + ";" +
                                lib("org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar") + ";" +
                                lib("org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar") + ";" +
                                path_to_string(home.root() / "shared/versions/1.21.4/1.21.4.jar");
  // Positions are counted from "-cp" because the number of JVM options before it depends on the
  // system. The classpath follows it directly, then the main class.
  const auto cp = std::find(l.args.begin(), l.args.end(), "-cp");
  ASSERT_NE(cp, l.args.end());
  EXPECT_EQ(*(cp + 1), classpath);
  EXPECT_EQ(*(cp + 2), "net.minecraft.client.main.Main");
  // The first value is ram_mb; the lower heap bound is 256 MB.
  EXPECT_EQ(std::vector<std::string>(l.args.begin(), l.args.begin() + 3),
            (std::vector<std::string>{"-Xmx2048M", "-Xms256M",
                                      "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_"
                                      "minecraft.exe.heapdump"}));
  // Quick play carries the server; the resolution comes from the version's own rule.
  EXPECT_EQ(std::vector<std::string>(l.args.end() - 6, l.args.end()),
            (std::vector<std::string>{"--width", "1600", "--height", "900", "--quickPlayMultiplayer",
                                      "play.example.org:25570"}));
  // The old option must not appear beside quick play, or the server would be passed twice.
  EXPECT_EQ(std::count(l.args.begin(), l.args.end(), "--server"), 0);
  EXPECT_EQ(l.log.find(*p.access_token), std::string::npos);
  // The client id and xuid are empty here. They stay in the list as empty arguments, which is why
  // two spaces follow each of those names.
  EXPECT_NE(l.log.find("--accessToken *** --clientId  --xuid  --userType msa"), std::string::npos);
}

TEST_F(VersionFixtures, ModernVanillaOnLinuxTakesTheLinuxNatives) {
  const auto l = launch(fixture("modern-1.21.4.json"), Json(), params("1.21.4"), platform::GameOs{"linux", "x86_64"});
  std::vector<std::string> keys;
  for (const auto& e : l.plan.classpath) keys.push_back(e.key);
  // Natives have a key of their own, with the classifier at its end, so they stand beside the
  // plain lwjgl jar instead of replacing it.
  EXPECT_EQ(keys, (std::vector<std::string>{"org.ow2.asm:asm", "org.lwjgl:lwjgl", "org.lwjgl:lwjgl:natives-linux",
                                            "client"}));
  EXPECT_EQ(path_to_string(l.plan.classpath[2].path), lib("org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar"));
  // Neither the Windows heap-dump option nor the 32-bit stack option.
  EXPECT_EQ(
      std::vector<std::string>(l.args.begin(), l.args.begin() + 3),
      (std::vector<std::string>{"-Xmx2048M", "-Xms256M",
                                "-Djava.library.path=" + path_to_string(home.root() / "instances/survival/natives")}));
}

TEST_F(VersionFixtures, ModernWithAnInheritingLoaderProfile) {
  auto p = params("1.21.4");
  p.loader = "Fabric";
  const auto l = launch(fixture("modern-1.21.4.json"), fixture("fabric-1.21.4.json"), p);
  // The game's asm 9.6, whose place the loader's 9.7.1 takes, is not among the downloads.
  EXPECT_EQ(l.plan.items.size(), 5u);
  for (const auto& item : l.plan.items) EXPECT_EQ(item.url.find("9.6"), std::string::npos) << item.url;
  // The loader's own library follows the three places of the game's libraries, so it has index 3
  // and the client jar index 4.
  EXPECT_EQ(l.plan.items[3].url,
            "https://maven.example.org/net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar");
  std::vector<std::string> keys;
  for (const auto& e : l.plan.classpath) keys.push_back(e.key);
  // A key holds no version, and that is how asm 9.7.1 meets asm 9.6. The loader's jar takes over
  // the game's place at index 0 instead of being added at the end.
  EXPECT_EQ(keys, (std::vector<std::string>{"org.ow2.asm:asm", "org.lwjgl:lwjgl", "org.lwjgl:lwjgl:natives-windows",
                                            "net.fabricmc:fabric-loader", "client"}));
  EXPECT_EQ(path_to_string(l.plan.classpath[0].path), lib("org/ow2/asm/asm/9.7.1/asm-9.7.1.jar"));
  const auto main = std::find(l.args.begin(), l.args.end(), "net.fabricmc.loader.impl.launch.knot.KnotClient");
  ASSERT_NE(main, l.args.end());
  // The loader's JVM options end right before the main class. The spaces around the class name
  // belong to the value and must survive as part of one argument.
  EXPECT_EQ(*(main - 1), "-DFabricMcEmu= net.minecraft.client.main.Main ");
  EXPECT_EQ(*(main + 1), "--username");
  // The user name option and its value take offsets 1 and 2, so offset 4 is the value of the next
  // option.
  EXPECT_EQ(*(main + 4), "1.21.4");  // the version name stays the game's
}

TEST_F(VersionFixtures, LegacyVanillaWithNatives) {
  auto p = params("1.8.9");
  // Without a token and a user type the arguments still need values: the list below expects "0"
  // and "legacy".
  p.access_token.reset();
  p.user_type.reset();
  // No port is given, so the last argument must be the default, 25565.
  p.join = "old.example.org";
  p.fullscreen = true;
  const auto l = launch(fixture("legacy-1.8.9.json"), Json(), p);
  EXPECT_EQ(urls(l.plan), (std::vector<std::string>{"https://libs.example.net/natives-windows.jar",
                                                    "https://libs.example.net/lwjgl-2.9.4.jar",
                                                    "https://meta.example.net/1.8.9.jar"}));
  // The natives jar is among the three downloads but not on the classpath, which holds only lwjgl
  // and the client jar. The size is asserted because natives[0] is read below.
  ASSERT_EQ(l.plan.natives.size(), 1u);
  EXPECT_EQ(l.plan.classpath.size(), 2u);

  const fs::path game_dir = home.root() / "instances" / "survival";
  // The complete list in order: memory and JVM options, classpath, main class, the game's own
  // arguments, and at the end those that come from the launch settings. This version gets the
  // server and port as separate options.
  const std::vector<std::string> expected{"-Xmx2048M",
                                          "-Xms256M",
                                          "-Djava.library.path=" + path_to_string(game_dir / "natives"),
                                          "-cp",
                                          lib("org/lwjgl/lwjgl/lwjgl/2.9.4-nightly-20150209/"
                                              "lwjgl-2.9.4-nightly-20150209.jar") +
                                              ";" + path_to_string(home.root() / "shared/versions/1.8.9/1.8.9.jar"),
                                          "net.minecraft.client.main.Main",
                                          "--username",
                                          "Alex",
                                          "--version",
                                          "1.8.9",
                                          "--gameDir",
                                          path_to_string(game_dir),
                                          "--assetsDir",
                                          path_to_string(home.root() / "shared/assets"),
                                          "--assetIndex",
                                          "1.8",
                                          "--uuid",
                                          "0f0e0d0c0b0a09080706050403020100",
                                          "--accessToken",
                                          "0",
                                          "--userProperties",
                                          "{}",
                                          "--userType",
                                          "legacy",
                                          "--fullscreen",
                                          "--server",
                                          "old.example.org",
                                          "--port",
                                          "25565"};
  EXPECT_EQ(l.args, expected);

  // The natives jar as the download would leave it: the natives step unpacks it flat.
  const fs::path jar = l.plan.natives[0].jar;
  // Nothing was downloaded in this test, so the folder of the jar does not exist yet.
  fs::create_directories(jar.parent_path());
  int code = 0;
  zip_t* z = zip_open(path_to_string(jar).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(z, nullptr);
  for (const char* name : {"META-INF/MANIFEST.MF", "lwjgl64.dll", "OpenAL64.dll"}) {
    // The last argument 0 of zip_source_buffer leaves the buffer with the caller. libzip reads it
    // only in zip_close, which a string literal outlives.
    ASSERT_GE(zip_file_add(z, name, zip_source_buffer(z, "x", 1, 0), 0), 0);
  }
  // The archive is written to disk here, so this has to succeed before the natives are unpacked.
  ASSERT_EQ(zip_close(z), 0);
  prepare_natives(l.plan.natives, game_dir / "natives");
  EXPECT_TRUE(fs::exists(game_dir / "natives" / "lwjgl64.dll"));
  EXPECT_TRUE(fs::exists(game_dir / "natives" / "OpenAL64.dll"));
  // As files are unpacked flat, a manifest that was not skipped would lie here under its bare
  // name.
  EXPECT_FALSE(fs::exists(game_dir / "natives" / "MANIFEST.MF"));
}

TEST_F(VersionFixtures, LegacyWithForgeProfile) {
  auto p = params("1.8.9");
  p.loader = "Forge";
  p.width = 1024;
  p.height = 768;
  const auto l = launch(fixture("legacy-1.8.9.json"), fixture("forge-1.8.9.json"), p);
  // The natives and lwjgl take indexes 0 and 1, so the profile's libraries start at 2.
  EXPECT_EQ(l.plan.items[2].url,
            "https://maven.example.org/net/minecraftforge/forge/1.8.9-11.15.1.2318-1.8.9/"
            "forge-1.8.9-11.15.1.2318-1.8.9.jar");
  // This address begins with the base that launch() hands to collect_libraries, while the Forge
  // jar above comes from another host.
  EXPECT_EQ(l.plan.items[3].url,
            "https://vendor-libraries.example.net/net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar");
  const auto main = std::find(l.args.begin(), l.args.end(), "net.minecraft.launchwrapper.Launch");
  ASSERT_NE(main, l.args.end());
  // The profile's arguments come first and the window size is added after them, so the size is at
  // the very end.
  EXPECT_EQ(std::vector<std::string>(l.args.end() - 7, l.args.end()),
            (std::vector<std::string>{"net.minecraftforge.fml.common.launcher.FMLTweaker", "--versionType", "Forge",
                                      "--width", "1024", "--height", "768"}));
  EXPECT_EQ(l.log.find(*p.access_token), std::string::npos);
  // The program's path is quoted in the log, and the arguments follow in the order they are
  // passed.
  EXPECT_TRUE(l.log.starts_with("\"C:/java/bin/javaw.exe\" -Xmx2048M -Xms256M -Djava.library.path="));
}

}  // namespace
}  // namespace qm
