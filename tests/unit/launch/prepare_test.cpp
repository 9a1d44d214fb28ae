// Whole launch preparations against a fake mirror on 127.0.0.1: every loader, every failure with
// its text, and second preparations that find everything in place.
#include "launch/prepare.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <set>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "prepare_test_support.hpp"

namespace qm {
namespace {

using test::read_text;
using test::write_text;
using Row = test::ProgressLog::Row;

// A small installer that does what the real ones do for a launch: with "--installClient <dir>"
// it writes the "version.json" packed in its own jar as versions/<id>/<id>.json there.
constexpr std::string_view kInstallerSource = R"(
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.util.regex.*;

public class Installer {
  public static void main(String[] args) throws Exception {
    String json;
    try (var in = Installer.class.getResourceAsStream("/version.json")) {
      json = new String(in.readAllBytes(), StandardCharsets.UTF_8);
    }
    Matcher m = Pattern.compile("\"id\"\\s*:\\s*\"([^\"]+)\"").matcher(json);
    m.find();
    Path dir = Paths.get(args[1]).resolve("versions").resolve(m.group(1));
    Files.createDirectories(dir);
    Files.writeString(dir.resolve(m.group(1) + ".json"), json);
  }
}
)";

// ASSERT_EQ returns from the function it stands in, so it needs a void one. A failing tool marks
// the test as failed, but the caller of run_tool still goes on to its next line. The tool's own
// output is dropped; the message shows the command.
void run_tool(const std::string& cmd) { ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd; }

// Compiled once per test process, outside the per-test folders, removed at the end.
struct CompiledInstaller {
  CompiledInstaller() {
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps test processes that run side by side out of each other's folder. An
    // empty TMPDIR counts as unset.
    dir = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / ("qm-prep-installer-" + std::to_string(::getpid()));
    fs::create_directories(dir / "classes");
    write_text(dir / "Installer.java", kInstallerSource);
    run_tool("javac -d " + (dir / "classes").string() + " " + (dir / "Installer.java").string());
  }
  ~CompiledInstaller() {
    // With an error code remove_all reports a failed removal instead of throwing, and an exception
    // leaving a destructor would end the process.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

// Packs the compiled classes and the given profile into one jar and returns its bytes, ready to be
// served by the mirror. The work folder is reused, so a second call replaces the jar of the first.
std::string installer_jar(const fs::path& work, const Json& version) {
  // A function-local static is built on the first call, so javac runs only in a process that needs
  // an installer, and its folder is removed when the process exits.
  static const CompiledInstaller compiled;
  fs::remove_all(work / "res");
  write_text(work / "res" / "version.json", version.dump());
  const fs::path jar = work / "installer.jar";
  fs::remove(jar);
  // Each -C changes the folder for the "." after it, so the classes and version.json both land at
  // the root of the jar. Installer looks up "/version.json" there; a "res/" prefix would break
  // that lookup.
  run_tool("jar --create --file " + jar.string() + " --main-class Installer -C " + (compiled.dir / "classes").string() +
           " . -C " + (work / "res").string() + " .");
  return read_text(jar);
}

// Takes the expected message from the parser itself, so the failure rows don't repeat its wording.
// Text that does parse gives "(parsed)", which then fails the comparison in the row.
std::string parse_error_of(std::string_view text) {
  try {
    (void)parse_json(text);
  } catch (const Error& e) {
    return e.what();
  }
  return "(parsed)";
}

class Prepare : public test::TempHomeTest {
 protected:
  // A complete request that each test changes where it needs to. The instance id also names the
  // game folder under "instances", and the token is a recognisable text that the log check can
  // search for.
  LaunchParams request(const std::string& loader = "Vanilla") {
    LaunchParams p;
    p.instance_id = "k3v9x2ab";
    p.mc_version = "1.21.4";
    p.loader = loader;
    p.ram_mb = 3072;
    p.username = "Steve";
    p.uuid = "0123456789abcdef0123456789abcdef";
    p.access_token = "token-abcdefghijkl";
    p.user_type = "msa";
    p.join = "mc.example.com";
    return p;
  }
  LaunchCommand prepare(const LaunchParams& p) { return prepare_launch(data, p, progress.sink()); }
  // Turns both outcomes into text, so one comparison tells a wrong message from an unexpected
  // success. Only Error is caught; another exception type reaches the test framework and fails the
  // test.
  std::string error_of(const LaunchParams& p) {
    try {
      (void)prepare(p);
    } catch (const Error& e) {
      return e.what();
    }
    return "(prepared)";
  }
  // Requests the mirror saw since `from`.
  std::vector<std::string> paths_since(std::size_t from) {
    // Kept in a local so that both iterators belong to the same list. `from` is a size taken
    // earlier from the same mirror, so it can't lie past the end as long as requests are only
    // added.
    const auto all = mirror.paths();
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
  }

  // Serves a Forge or NeoForge installer whose profile adds one library and one game argument.
  void serve_installer(const std::string& loader) {
    // The two loaders differ in profile id, main class and in how a version is found, while the
    // rest of the profile is shared. For Forge the promotion "1.21.4-latest" gives 54.0.1, which
    // joined to the Minecraft version makes the folder 1.21.4-54.0.1.
    const bool forge = loader == "Forge";
    const std::string id = forge ? "1.21.4-forge-54.0.1" : "neoforge-21.4.10";
    // The library's name and its artifact path disagree on purpose of the check: the tests expect
    // org/loader/core-Forge.jar, the path in the artifact, and not one built from the name
    // "org.loader:Forge-core:1.0".
    const Json profile{{"id", id},
                       {"inheritsFrom", "1.21.4"},
                       {"mainClass", forge ? "net.minecraftforge.bootstrap.ForgeBootstrap"
                                           : "cpw.mods.bootstraplauncher.BootstrapLauncher"},
                       {"arguments", {{"game", {"--launchTarget", "forgeclient"}}}},
                       {"libraries", Json::array({{{"name", "org.loader:" + loader + "-core:1.0"},
                                                   {"downloads",
                                                    {{"artifact", mirror.artifact("org/loader/core-" + loader + ".jar",
                                                                                  loader + " core jar")}}}}})}};
    // The installer carries the same profile that it later writes to versions/<id>/<id>.json, so
    // the id chosen above also decides where the installed profile lies.
    const std::string jar = installer_jar(home.root(), profile);
    if (forge) {
      mirror.serve("/files/net/minecraftforge/forge/promotions_slim.json",
                   Json{{"promos", {{"1.21.4-latest", "54.0.1"}}}}.dump());
      mirror.serve("/maven/net/minecraftforge/forge/1.21.4-54.0.1/forge-1.21.4-54.0.1-installer.jar", jar);
    } else {
      // NeoForge versions drop the leading "1." of the Minecraft version, so 1.21.4 belongs to
      // 21.4.x. The list also holds 21.3.1, which must be passed over; only the installer of
      // 21.4.10 is served.
      mirror.serve("/neo/api/maven/versions/releases/net/neoforged/neoforge",
                   Json{{"versions", {"21.3.1", "21.4.10"}}}.dump());
      mirror.serve("/neo/releases/net/neoforged/neoforge/21.4.10/neoforge-21.4.10-installer.jar", jar);
    }
  }

  // Members are built in this order and destroyed in reverse. The mirror takes a reference to env,
  // and shared is derived from data, so moving a line up would use a member that does not exist
  // yet.
  test::EnvGuard env;
  test::FakeMirror mirror{env, home.root()};
  fs::path data = home.root() / "data";
  fs::path shared = data / "shared";
  test::ProgressLog progress;
};

// Runs one request twice on the same data folder. The first run checks files, command, log and
// progress in full; the second must give the same command while the mirror sees a single request.
TEST_F(Prepare, VanillaBuildsTheCommandAndASecondPreparationDownloadsNothing) {
  const LaunchParams p = request();
  const LaunchCommand cmd = prepare(p);

  const fs::path game = data / "instances" / "k3v9x2ab";
  const fs::path natives = game / "natives";
  EXPECT_EQ(cmd.java, shared / "runtime" / "java-runtime-delta" / "bin" / "java");
  EXPECT_EQ(cmd.game_dir, game);
  EXPECT_TRUE(fs::is_directory(game / "logs"));
  // The Linux game: its natives unpacked, its natives jars on the class path, none of Windows.
  EXPECT_EQ(read_text(natives / "liblwjgl.so"), "native code");
  EXPECT_FALSE(fs::exists(natives / "lwjgl.dll"));
  EXPECT_FALSE(fs::exists(natives / "MANIFEST.MF"));
  EXPECT_EQ(read_text(shared / "versions" / "1.21.4" / "1.21.4.jar"), "client jar bytes");
  EXPECT_EQ(read_text(shared / "assets" / "indexes" / "19.json").empty(), false);
  // The manifest copy is the fetched document as compact JSON.
  const std::string copy = read_text(shared / "version_manifest.json");
  // Parsing and dumping again gives back the same text only if the stored copy was already
  // compact, so any leftover spacing or line break fails here.
  EXPECT_EQ(copy, Json::parse(copy).dump());
  EXPECT_EQ(Json::parse(copy)["versions"][0]["id"], "1.21.4");

  // The class path order is part of the check: the version's libraries in their order, then the
  // client jar last. The loader test expects its own library between these two groups.
  const std::string cp =
      path_to_string(shared / "libraries" / "org/test/alpha/1.0/alpha-1.0.jar") + platform::path_list_separator() +
      path_to_string(shared / "libraries" / "org/test/glfw/3.3/glfw-3.3-natives-linux.jar") +
      platform::path_list_separator() + path_to_string(shared / "versions" / "1.21.4" / "1.21.4.jar");
  // The whole list is compared, so a missing, extra or moved argument fails. The order is JVM
  // arguments, main class, game arguments; ram_mb 3072 becomes -Xmx3072M, and the class path
  // stands at index 4, where the loader test reads it.
  const std::vector<std::string> expected = {"-Xmx3072M",
                                             "-Xms256M",
                                             "-Djava.library.path=" + path_to_string(natives),
                                             "-cp",
                                             cp,
                                             "net.minecraft.client.main.Main",
                                             "--username",
                                             "Steve",
                                             "--version",
                                             "1.21.4",
                                             "--gameDir",
                                             path_to_string(game),
                                             "--assetsDir",
                                             path_to_string(shared / "assets"),
                                             "--assetIndex",
                                             "19",
                                             "--uuid",
                                             "0123456789abcdef0123456789abcdef",
                                             "--accessToken",
                                             "token-abcdefghijkl",
                                             "--quickPlayMultiplayer",
                                             "mc.example.com"};
  EXPECT_EQ(cmd.args, expected);
  // The real token must be in the arguments for the game to sign in, but the log text shows "***"
  // in its place.
  EXPECT_EQ(cmd.log.find("token-abcdefghijkl"), std::string::npos);
  EXPECT_NE(cmd.log.find("--accessToken ***"), std::string::npos);
  // rfind with position 0 can match only at the start, so this is a "begins with" test. The log
  // puts the Java path in quotes, followed by the first argument.
  EXPECT_EQ(cmd.log.rfind("\"" + path_to_string(cmd.java) + "\" -Xmx3072M", 0), 0U);

  EXPECT_EQ(progress.all(), (std::vector<Row>{{"manifest", 0, 1, "Checking Minecraft version..."},
                                              {"java", 0, 1, "Preparing Java..."},
                                              {"java", 0, 1, "Downloading Java"},
                                              {"java", 1, 1, "Downloading Java"},
                                              {"libraries", 0, 4, "Downloading libraries"},
                                              {"libraries", 4, 4, "Downloading libraries"},
                                              {"assets", 0, 2, "Downloading game assets"},
                                              {"assets", 2, 2, "Downloading game assets"},
                                              {"starting", 1, 1, "Starting Minecraft..."}}));

  // Everything in place: only the manifest is asked for, and the command is the same.
  const std::size_t before = mirror.paths().size();
  // The sink keeps adding to the same log, so without clearing it the second comparison would also
  // see the rows of the first run.
  progress.rows.clear();
  const LaunchCommand again = prepare(p);
  EXPECT_EQ(paths_since(before), std::vector<std::string>{mirror.manifest_path()});
  EXPECT_EQ(again.args, cmd.args);
  EXPECT_EQ(again.java, cmd.java);
  EXPECT_EQ(again.log, cmd.log);
  // No "java" rows this time, because the runtime is already in place. Libraries and assets still
  // report their start and end although nothing is fetched for them.
  EXPECT_EQ(progress.all(), (std::vector<Row>{{"manifest", 0, 1, "Checking Minecraft version..."},
                                              {"libraries", 0, 4, "Downloading libraries"},
                                              {"libraries", 4, 4, "Downloading libraries"},
                                              {"assets", 0, 2, "Downloading game assets"},
                                              {"assets", 2, 2, "Downloading game assets"},
                                              {"starting", 1, 1, "Starting Minecraft..."}}));
}

// Runs the four loaders one after another on one data folder and one mirror, so the later ones
// find the plain game's files already there. Each is prepared twice, to check the merged command
// and then which requests remain.
TEST_F(Prepare, EveryLoaderMergesItsProfileIntoTheChosenVersion) {
  const fs::path java = platform::find_program("java").value_or("java");
  struct LoaderRow {
    std::string loader;
    std::string main_class;
    std::string library;    // below the libraries folder, on the classpath before the client jar
    std::string extra_arg;  // one argument the profile adds
    // Fabric and Quilt ask their service for the loader list and the profile on each preparation,
    // even with a stored copy. Forge and NeoForge ask only for the manifest again once they are
    // installed.
    std::vector<std::string> second_requests;
  };
  const std::string man = mirror.manifest_path();
  const std::vector<LoaderRow> rows = {
      {"Fabric",
       "net.fabricmc.loader.impl.launch.knot.KnotClient",
       "org/fabric/fabric-loader/0.16.9/fabric-loader-0.16.9.jar",
       "-Dfabric.side=client",
       {man, "/fabric/v2/versions/loader/1.21.4", "/fabric/v2/versions/loader/1.21.4/0.16.9/profile/json"}},
      {"Quilt",
       "org.quiltmc.loader.impl.launch.knot.KnotClient",
       "org/quilt/quilt-loader/0.16.9/quilt-loader-0.16.9.jar",
       "-Dquilt.side=client",
       {man, "/quilt/v3/versions/loader/1.21.4", "/quilt/v3/versions/loader/1.21.4/0.16.9/profile/json"}},
      {"Forge", "net.minecraftforge.bootstrap.ForgeBootstrap", "org/loader/core-Forge.jar", "forgeclient", {man}},
      {"NeoForge",
       "cpw.mods.bootstraplauncher.BootstrapLauncher",
       "org/loader/core-NeoForge.jar",
       "forgeclient",
       {man}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.loader);
    LaunchParams p = request(row.loader);
    const bool installer = row.loader == "Forge" || row.loader == "NeoForge";
    if (installer) {
      serve_installer(row.loader);
      p.java_path = java.string();  // the installer runs on a real JVM
    }
    // Rows from the previous loader would otherwise stay in the log, and the search for the
    // "Finding ..." row below should see only this run.
    progress.rows.clear();
    const LaunchCommand cmd = prepare(p);
    const auto& args = cmd.args;
    const auto main = std::find(args.begin(), args.end(), row.main_class);
    ASSERT_NE(main, args.end());
    // The loader's main class replaces the one of the plain game; finding both would mean that the
    // profile was added and not merged.
    EXPECT_EQ(std::count(args.begin(), args.end(), "net.minecraft.client.main.Main"), 0);
    const std::string cp =
        path_to_string(shared / "libraries" / "org/test/alpha/1.0/alpha-1.0.jar") + platform::path_list_separator() +
        path_to_string(shared / "libraries" / "org/test/glfw/3.3/glfw-3.3-natives-linux.jar") +
        platform::path_list_separator() + path_to_string(shared / "libraries" / row.library) +
        platform::path_list_separator() + path_to_string(shared / "versions" / "1.21.4" / "1.21.4.jar");
    // Index 4 follows -Xmx, -Xms, -Djava.library.path and -cp. The loader's own JVM arguments come
    // later, so they don't shift it.
    EXPECT_EQ(args[4], cp);
    EXPECT_NE(std::find(args.begin(), args.end(), row.extra_arg), args.end());
    // Loader JVM arguments come before the main class, loader game arguments last.
    if (row.extra_arg.starts_with("-D")) {
      EXPECT_EQ(*(main - 1), row.extra_arg);
    } else {
      // The profile's game arguments go behind those of the version, so the list ends with
      // "--launchTarget", "forgeclient", even after the quick-play address.
      EXPECT_EQ(args.back(), row.extra_arg);
    }
    // The profile's "inheritsFrom" is never followed: the chosen version is the only one read.
    for (const auto& path : mirror.paths()) EXPECT_EQ(path.find("not-a-version"), std::string::npos);
    if (installer) {
      const std::string lower = row.loader == "Forge" ? "forge" : "neoforge";
      const auto reports = progress.all();
      EXPECT_NE(std::find(reports.begin(), reports.end(),
                          Row{"loader", 0, 1, "Finding " + row.loader + " for Minecraft 1.21.4..."}),
                reports.end());
      // This marker is what a later preparation finds for an installed loader. Its name holds the
      // loader in lower case and the Minecraft version, while its content is the id of the
      // installed profile.
      EXPECT_TRUE(fs::exists(shared / "loaders" / (lower + "-1.21.4.installed")));
    } else {
      const std::string lower = row.loader == "Fabric" ? "fabric" : "quilt";
      const std::string copy = read_text(shared / "loaders" / (lower + "-1.21.4.json"));
      EXPECT_EQ(Json::parse(copy).dump(), copy);
      EXPECT_EQ(Json::parse(copy)["mainClass"], row.main_class);
    }

    const std::size_t before = mirror.paths().size();
    const LaunchCommand again = prepare(p);
    EXPECT_EQ(paths_since(before), row.second_requests);
    EXPECT_EQ(again.args, cmd.args);
  }
}

// An installed loader profile that is damaged counts as not installed: the kept installer runs
// again, and the game starts with the loader, never as the plain game.
TEST_F(Prepare, ADamagedInstalledLoaderProfileIsInstalledAgain) {
  serve_installer("Forge");
  LaunchParams p = request();
  p.loader = "Forge";
  p.java_path = platform::find_program("java").value_or("java").string();  // the installer runs on a real JVM
  const LaunchCommand first = prepare(p);
  const fs::path file = shared / "versions" / "1.21.4-forge-54.0.1" / "1.21.4-forge-54.0.1.json";
  // Read after a successful first preparation, so this is exactly what the installer writes. Each
  // round below must bring back these bytes.
  const std::string good = read_text(file);
  ASSERT_FALSE(good.empty());
  // The samples go from wrong JSON types through objects without a main class or usable libraries
  // to files cut in half, empty or filled with zero bytes. Valid JSON alone is therefore not
  // enough for a profile to count as installed.
  const std::string damaged[] = {
      R"("hello")",
      "[]",
      "{}",
      "null",
      R"({"libraries":[]})",
      R"({"mainClass":"net.minecraftforge.bootstrap.ForgeBootstrap","libraries":[]})",
      R"({"mainClass":"net.minecraftforge.bootstrap.ForgeBootstrap","libraries":[1,"x",null]})",
      good.substr(0, good.size() / 2),
      "",
      std::string(64, '\0'),
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    write_text(file, text);
    const LaunchCommand again = prepare(p);
    // Equal arguments prove that the loader is still in the command, since a fall back to the
    // plain game would change the main class. The next check proves that the file itself was
    // written anew.
    EXPECT_EQ(again.args, first.args);
    EXPECT_EQ(read_text(file), good);
  }
}

// The first preparation fills the data folder while the mirror answers. After that the endpoints
// change but the folder stays, so whatever succeeds comes from stored files.
TEST_F(Prepare, StoredCopiesStandInWhenTheServicesAreUnreachable) {
  LaunchParams p = request("Fabric");
  const LaunchCommand first = prepare(p);

  // Every address now leads to a port where nothing listens.
  test::FakeServer closed;
  // Starting the server claims a real port, and stopping it leaves an address that refuses
  // connections. The url is read in between, while the server is running.
  closed.start();
  const std::string dead = closed.url();
  closed.stop();
  test::point_endpoints(env, home.root() / "dead",
                        {{"versionManifest", dead + "/m.json"},
                         {"libraries", dead},
                         {"assets", dead},
                         {"javaRuntimes", dead},
                         {"fabricMeta", dead},
                         {"quiltMeta", dead}});
  const LaunchCommand offline = prepare(p);
  EXPECT_EQ(offline.args, first.args);

  // Without the copies the fetch's own failure is the answer.
  fs::remove(shared / "loaders" / "fabric-1.21.4.json");
  EXPECT_EQ(error_of(p).rfind("Download failed (" + dead + "/v2/versions/loader/1.21.4): ", 0), 0U);
  fs::remove(shared / "version_manifest.json");
  progress.rows.clear();
  // Only the beginning is compared, as the text after it comes from the network layer and may
  // vary.
  EXPECT_EQ(error_of(p).rfind("Download failed (" + dead + "/m.json): Connection Failed", 0), 0U);
  EXPECT_EQ(progress.all(), (std::vector<Row>{{"manifest", 0, 1, "Checking Minecraft version..."}}));
}

#ifndef _WIN32
// A "logs" folder the player made a link (moved to another disk) never stops the launch, also one
// that leads nowhere (the disk unplugged): it is prepared, the link stays, and the preparation
// writes nothing there.
TEST_F(Prepare, ALinkedLogsFolderNeverStopsTheLaunch) {
  const fs::path outside = home.root() / "outside-logs";
  fs::create_directories(outside);
  // The instance folder must exist before a link can be made in it, since nothing has been
  // prepared yet.
  fs::create_directories(data / "instances" / "k3v9x2ab");
  for (const fs::path& to : {outside, home.root() / "unplugged" / "logs"}) {
    SCOPED_TRACE(to);
    // Removing a link removes the link and not the folder it leads to, so the second round can
    // replace the first link. In the first round there is nothing to remove, which is no error.
    fs::remove(data / "instances" / "k3v9x2ab" / "logs");
    fs::create_directory_symlink(to, data / "instances" / "k3v9x2ab" / "logs");
    EXPECT_EQ(error_of(request()), "(prepared)");
    // is_symlink looks at the link itself and so holds for one that leads nowhere; exists would
    // follow it and say no.
    EXPECT_TRUE(fs::is_symlink(data / "instances" / "k3v9x2ab" / "logs"));
  }
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::exists(home.root() / "unplugged"));
}
#endif

TEST_F(Prepare, AVersionFileOnDiskIsUsedEvenWhenTheManifestNamesAnotherChecksum) {
  const LaunchParams p = request();
  (void)prepare(p);
  mirror.version["mainClass"] = "changed.Main";
  mirror.publish();
  // Counted after the mirror has published the change, so only requests of the second preparation
  // are compared. They show the manifest fetched again and the version file not, which is why the
  // old main class is still used.
  const std::size_t before = mirror.paths().size();
  const LaunchCommand again = prepare(p);
  EXPECT_EQ(paths_since(before), std::vector<std::string>{mirror.manifest_path()});
  EXPECT_NE(std::find(again.args.begin(), again.args.end(), "net.minecraft.client.main.Main"), again.args.end());
}

TEST_F(Prepare, ACallerWithoutASinkGetsThePreparationAllTheSame) {
  // Fabric is used so that the loader step, too, runs with a default-made sink.
  const LaunchCommand cmd = prepare_launch(data, request("Fabric"), ProgressSink{});
  EXPECT_EQ(cmd.java, shared / "runtime" / "java-runtime-delta" / "bin" / "java");
  EXPECT_TRUE(fs::exists(shared / "versions" / "1.21.4" / "1.21.4.jar"));
}

TEST_F(Prepare, LaunchFeaturesFollowTheRequest) {
  struct FeatureRow {
    std::optional<std::uint32_t> width, height;
    std::optional<std::string> join;
    bool game_mentions_quick_play;
    bool quick_play_args, server_args;
  };
  // The first row has both sizes and quick play. The second has a width without a height, so no
  // size is passed, and a version without quick play, so the address goes to --server with its
  // port apart. The third has no address and gets neither form, although the version knows quick
  // play.
  const std::vector<FeatureRow> rows = {
      {1280, 720, "mc.example.com", true, true, false},
      {1280, std::nullopt, "mc.example.com:25570", false, false, true},
      {std::nullopt, std::nullopt, std::nullopt, true, false, false},
  };
  // Copied before the loop changes the mirror, so each row starts from the same original list.
  const Json game = mirror.version["arguments"]["game"];
  Json with_resolution = game;
  with_resolution.push_back({{"rules", {{{"action", "allow"}, {"features", {{"has_custom_resolution", true}}}}}},
                             {"value", {"--width", "${resolution_width}", "--height", "${resolution_height}"}}});
  Json without_quick_play = with_resolution;
  // Seven plain pairs, from --username to --accessToken, take indexes 0 to 13, so the quick-play
  // element is at 14. The resolution element was appended behind it and does not move it. Another
  // plain argument in the mirror's list would shift this index.
  without_quick_play.erase(14);  // the quick-play element
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& row = rows[i];
    mirror.version["arguments"]["game"] = row.game_mentions_quick_play ? with_resolution : without_quick_play;
    mirror.publish();
    // A version file on disk wins over a changed one on the mirror, so without this each row would
    // run with the arguments of the first. The client jar lies in the same folder and is fetched
    // again.
    fs::remove_all(shared / "versions");  // take the changed version file
    LaunchParams p = request();
    p.width = row.width;
    p.height = row.height;
    p.join = row.join;
    const auto args = prepare(p).args;
    const auto has = [&](const std::string& a) { return std::find(args.begin(), args.end(), a) != args.end(); };
    // Both sizes must be present: the row with 1280 and no height expects no --width.
    EXPECT_EQ(has("--width"), row.width && row.height);
    EXPECT_EQ(has("--quickPlayMultiplayer"), row.quick_play_args);
    EXPECT_EQ(has("--server"), row.server_args);
    // "mc.example.com:25570" must be split, with the port as an argument of its own.
    if (row.server_args) {
      EXPECT_TRUE(has("25570"));
    }
  }
}

// Each step's failure ends the preparation with that step's text.
TEST_F(Prepare, EachStepFailsWithItsOwnText) {
  // A row breaks one thing in the mirror, the request or the data folder and names the resulting
  // text. The text is a function because many messages hold a url of the row's own mirror, which
  // does not exist when the table is built.
  struct FailRow {
    std::string name;
    std::function<void(test::FakeMirror&, LaunchParams&, const fs::path& data)> setup;
    std::function<std::string(test::FakeMirror&)> expected;
  };
  const auto url = [](test::FakeMirror& m, const std::string& path) { return m.srv.url(path); };
  // The inner function is stored in a row and runs after this call has returned, so it holds
  // copies of path and url; references would dangle.
  const auto not_found = [url](const std::string& path) {
    return [url, path](test::FakeMirror& m) {
      return "Could not download " + url(m, path) + " (" + url(m, path) + ": status code 404)";
    };
  };
  const auto text = [](std::string t) { return [t](test::FakeMirror&) { return t; }; };
  const std::string alpha = "/libraries/org/test/alpha/1.0/alpha-1.0.jar";
  // The rows roughly follow the order of the steps. In the NUL row the length 7 counts "1.21", the
  // NUL, "x" and the line break; without it the string would end at the NUL. Both control
  // characters show up as U+FFFD, the bytes EF BF BD.
  const std::vector<FailRow> rows = {
      {"game directory", [](auto&, auto&, const fs::path& d) { write_text(d / "instances", "a file, not a folder"); },
       text(error_text(std::error_code(ENOTDIR, std::generic_category())))},
      {"manifest fetch without a copy", [](auto& m, auto&, auto&) { m.remove(m.manifest_path()); },
       [url](test::FakeMirror& m) {
         // Two wordings exist: the manifest and the Fabric list give "Download failed (...)",
         // while version files, libraries, the asset index and asset objects give "Could not
         // download ...".
         const std::string u = url(m, m.manifest_path());
         return "Download failed (" + u + "): " + u + ": status code 404";
       }},
      {"manifest copy that is no JSON",
       [](auto& m, auto&, const fs::path& d) {
         // The stored copy is read only when the fetch fails, so the manifest has to vanish from
         // the mirror for the broken copy to matter.
         m.remove(m.manifest_path());
         write_text(d / "shared" / "version_manifest.json", "{\"versions\": [");
       },
       text(parse_error_of("{\"versions\": ["))},
      {"version not in the manifest", [](auto&, LaunchParams& p, auto&) { p.mc_version = "1.21.4 "; },
       text("Minecraft 1.21.4  was not found")},
      // A NUL or line break from the page is not repeated in the message.
      {"version id with a NUL", [](auto&, LaunchParams& p, auto&) { p.mc_version = std::string("1.21\0x\n", 7); },
       text("Minecraft 1.21\xEF\xBF\xBDx\xEF\xBF\xBD was not found")},
      {"manifest entry without an address",
       [](auto& m, auto&, auto&) { m.serve(m.manifest_path(), R"({"versions":[{"id":"1.21.4","url":7}]})"); },
       text("Bad manifest")},
      {"version id that is no file name",
       [](auto& m, LaunchParams& p, auto&) {
         // The manifest must list the odd id, or the preparation would end earlier with "was not
         // found". The id would become part of a path under "versions", where "../" leads out of
         // the folder.
         m.serve(m.manifest_path(), R"({"versions":[{"id":"../1.21.4","url":"http://127.0.0.1:1/v.json"}]})");
         p.mc_version = "../1.21.4";
       },
       text("Invalid version id: ../1.21.4")},
      {"version file download", [](auto& m, auto&, auto&) { m.remove("/v/1.21.4.json"); }, not_found("/v/1.21.4.json")},
      {"version file that is no JSON",
       [](auto&, auto&, const fs::path& d) { write_text(d / "shared/versions/1.21.4/1.21.4.json", "not json"); },
       text(parse_error_of("not json"))},
      {"chosen Java missing", [](auto&, LaunchParams& p, auto&) { p.java_path = "/nowhere/java"; },
       text("The Java you selected was not found: /nowhere/java")},
      {"loader name in lower case", [](auto&, LaunchParams& p, auto&) { p.loader = "fabric"; },
       text("fabric is not supported")},
      {"Fabric fetch without a copy",
       [](auto& m, LaunchParams& p, auto&) {
         p.loader = "Fabric";
         m.remove("/fabric/v2/versions/loader/1.21.4");
       },
       [url](test::FakeMirror& m) {
         const std::string u = url(m, "/fabric/v2/versions/loader/1.21.4");
         return "Download failed (" + u + "): " + u + ": status code 404";
       }},
      {"Forge install",
       [](auto& m, LaunchParams& p, auto&) {
         p.loader = "Forge";
         m.serve("/files/net/minecraftforge/forge/promotions_slim.json", R"({"promos":{}})");
       },
       text("Forge is not available for Minecraft 1.21.4")},
      {"installed Forge profile that is no JSON, and no Forge to install again",
       [](auto& m, LaunchParams& p, const fs::path& d) {
         p.loader = "Forge";
         m.serve("/files/net/minecraftforge/forge/promotions_slim.json", R"({"promos":{}})");
         // The marker names the profile id, and the id names both folder and file of the profile.
         // With the marker in place the preparation opens the broken profile, tries to install
         // again and fails on the empty promotions, so the message holds both facts.
         write_text(d / "shared/loaders/forge-1.21.4.installed", "1.21.4-forge-1");
         write_text(d / "shared/versions/1.21.4-forge-1/1.21.4-forge-1.json", "{oops");
       },
       [](test::FakeMirror& m) {
         // The data folder lies beside the mirror's endpoints file.
         const fs::path file = fs::absolute(m.folder() / "data/shared/versions/1.21.4-forge-1/1.21.4-forge-1.json");
         return "The installed Forge profile " + file.string() +
                " is damaged, and installing Forge again failed: Forge is not available for Minecraft 1.21.4";
       }},
      {"installed Forge profile without libraries, and no Forge to install again",
       [](auto& m, LaunchParams& p, const fs::path& d) {
         p.loader = "Forge";
         m.serve("/files/net/minecraftforge/forge/promotions_slim.json", R"({"promos":{}})");
         write_text(d / "shared/loaders/forge-1.21.4.installed", "1.21.4-forge-1");
         // This profile parses and has a main class, yet its empty library list makes it count as
         // damaged, with the same message as the unreadable one.
         write_text(d / "shared/versions/1.21.4-forge-1/1.21.4-forge-1.json",
                    R"({"mainClass":"net.minecraftforge.bootstrap.ForgeBootstrap","libraries":[]})");
       },
       [](test::FakeMirror& m) {
         const fs::path file = fs::absolute(m.folder() / "data/shared/versions/1.21.4-forge-1/1.21.4-forge-1.json");
         return "The installed Forge profile " + file.string() +
                " is damaged, and installing Forge again failed: Forge is not available for Minecraft 1.21.4";
       }},
      {"no client download",
       [](auto& m, auto&, auto&) {
         m.version["downloads"].erase("client");
         m.publish();
       },
       text("This version has no client download")},
      {"library download", [alpha](auto& m, auto&, auto&) { m.remove(alpha); }, not_found(alpha)},
      {"no asset index",
       [](auto& m, auto&, auto&) {
         m.version.erase("assetIndex");
         m.publish();
       },
       text("Missing asset index")},
      {"asset index download", [](auto& m, auto&, auto&) { m.remove("/indexes/19.json"); },
       not_found("/indexes/19.json")},
      {"asset object download",
       [](auto& m, auto&, auto&) {
         // Objects are addressed by the SHA-1 of their content, in a folder named by its first two
         // digits: a hash starting with "ab12" lies at /objects/ab/ab12... The index still lists
         // the object, so only its own download fails.
         const std::string hash = test::sha1_of("sound bytes");
         m.remove("/objects/" + hash.substr(0, 2) + "/" + hash);
       },
       [url](test::FakeMirror& m) {
         const std::string hash = test::sha1_of("sound bytes");
         const std::string u = url(m, "/objects/" + hash.substr(0, 2) + "/" + hash);
         return "Could not download " + u + " (" + u + ": status code 404)";
       }},
      {"native jar that is no zip",
       [](auto& m, auto&, auto&) {
         // The artifact call serves the new bytes and describes them, so the download itself
         // passes and the failure comes from unpacking the natives.
         m.version["libraries"][1]["downloads"]["classifiers"]["natives-linux"] =
             m.artifact("org/test/lwjgl/3.3/lwjgl-3.3-natives-linux.jar", "not a zip");
         m.publish();
       },
       text("Not a zip archive")},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    SCOPED_TRACE(row.name);
    // Each row gets its own environment guard, mirror and data folder, so that damage from one row
    // can't reach the next. The guard comes before the mirror that uses it and so outlives it.
    test::EnvGuard row_env;
    test::FakeMirror m(row_env, home.root() / ("row" + std::to_string(i)));
    const fs::path d = home.root() / ("row" + std::to_string(i)) / "data";
    LaunchParams p = request();
    row.setup(m, p, d);
    progress.rows.clear();
    // error_of is no help here, because it prepares in the fixture's data folder and not in the
    // one of the row.
    try {
      (void)prepare_launch(d, p, progress.sink());
      // A non-fatal failure, so the remaining rows still run.
      ADD_FAILURE() << "prepared";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), row.expected(m));
    }
    // The "starting" row may be reported only once all steps have succeeded, so a failed
    // preparation must not show it.
    for (const auto& r : progress.all()) EXPECT_NE(std::get<0>(r), "starting");
  }
}

}  // namespace
}  // namespace qm
