/*
 * Checks how a launch request, a version's JSON and a mod loader's additions become the game's
 * command line, and how that line is written to the log. The inputs() helper gives an offline
 * player on a fixed system, and a test changes the fields it cares about before calling the
 * builder. The small steps come first: the placeholder table, filling text from it, splitting text
 * at white space and expanding rule lists. Whole command lines follow, where the order of the
 * arguments matters as much as their presence. Log tests close the file, since the built arguments
 * carry the access token.
 */
#include "launch/arguments.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/data_dir.hpp"

namespace qm {
namespace {

// The newer shape: argument lists with rules, feature-guarded resolution and quick play.
const char* kModern = R"({
  "type": "release",
  "arguments": {
    "game": ["--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
             "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
             "--accessToken", "${auth_access_token}", "--userType", "${user_type}", "--versionType", "${version_type}",
             {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"},
             {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
              "value": ["--width", "${resolution_width}", "--height", "${resolution_height}"]},
             {"rules": [{"action": "allow", "features": {"is_quick_play_multiplayer": true}}],
              "value": ["--quickPlayMultiplayer", "${quickPlayMultiplayer}"]}],
    "jvm": [{"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": ["-XstartOnFirstThread"]},
            {"rules": [{"action": "allow", "os": {"name": "windows"}}],
             "value": "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"},
            "-Djava.library.path=${natives_directory}", "-Dminecraft.launcher.brand=${launcher_name}",
            "-Dminecraft.launcher.version=${launcher_version}", "-cp", "${classpath}"]
  }
})";

// The older shape: one string for the game and no JVM list, so the builder has to add the natives
// folder and the classpath itself.
const char* kLegacy = R"({"minecraftArguments": "--username ${auth_player_name} --version ${version_name}"})";

// Occurs in no other input, so finding it anywhere in a log line means the token got through.
const std::string kToken = "eyJhbGciOiJIUzI1NiJ9.secret-token";

// Leaves uuid, access token, user type, window size, server and features unset, which makes the
// player offline. The system is fixed to Windows x64, so the rules give the same result on
// whichever machine runs the tests. The paths are plain text; nothing is created on disk.
ArgumentInputs inputs(const char* version) {
  ArgumentInputs in;
  in.params.instance_id = "one";
  in.params.mc_version = "1.21.4";
  in.params.loader = "Vanilla";
  in.params.ram_mb = 4096;
  in.params.username = "Steve";
  in.version = Json::parse(version);
  in.main_class = "net.minecraft.client.main.Main";
  in.game_dir = "/data/instances/one";
  in.assets_dir = "/data/shared/assets";
  in.asset_index_id = "19";
  in.libraries_dir = "/data/shared/libraries";
  in.natives_dir = "/data/instances/one/natives";
  in.classpath = "/l/a.jar:/v/1.21.4.jar";
  in.os = platform::GameOs{"windows", "x64"};
  return in;
}

// The last n elements. Clamping n to the size keeps the start iterator inside the vector: asked
// for 4 of 2 elements it returns both, and the comparison then fails with readable output instead
// of undefined behaviour.
std::vector<std::string> tail(const std::vector<std::string>& v, std::size_t n) {
  return {v.end() - static_cast<std::ptrdiff_t>(std::min(n, v.size())), v.end()};
}

// Matches a whole argument, not a part of one: "--server" is not found in "--server=x".
bool contains(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The size check and the 23 distinct rows work together: a missing entry fails its lookup, and an
// extra one fails the count. A new placeholder therefore needs both a new row and a new count.
TEST(PlaceholderTable, HoldsTheTwentyThreeEntries) {
  auto in = inputs(kModern);
  const auto offline = placeholder_table(in);
  ASSERT_EQ(offline.size(), 23u);
  struct Row {
    const char* name;
    std::string value;
  };
  // Offline values are not all empty: the token is "0", which also shows up in the session as
  // "token:0", and the user type is "legacy". The separator is asked of the platform the test runs
  // on, not of the Windows set in the inputs, so it may not be written here as a fixed character.
  const Row rows[] = {
      {"auth_player_name", "Steve"},
      {"version_name", "1.21.4"},
      {"game_directory", "/data/instances/one"},
      {"assets_root", "/data/shared/assets"},
      {"game_assets", "/data/shared/assets"},
      {"assets_index_name", "19"},
      {"auth_uuid", ""},
      {"auth_access_token", "0"},
      {"auth_session", "token:0"},
      {"clientid", ""},
      {"auth_xuid", ""},
      {"user_type", "legacy"},
      {"user_properties", "{}"},
      {"version_type", "release"},
      {"natives_directory", "/data/instances/one/natives"},
      {"launcher_name", "Quillmora"},
      {"launcher_version", "0.5.0"},
      {"classpath", "/l/a.jar:/v/1.21.4.jar"},
      {"classpath_separator", std::string(1, platform::path_list_separator())},
      {"library_directory", "/data/shared/libraries"},
      {"resolution_width", "854"},
      {"resolution_height", "480"},
      {"quickPlayMultiplayer", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(offline.at(row.name), row.value) << row.name;

  // Now the same inputs signed in. Height stays unset on purpose: width becomes 1280 while height
  // keeps 480, so each has its own default.
  in.params.uuid = "0123456789abcdef0123456789abcdef";
  in.params.access_token = kToken;
  in.params.user_type = "msa";
  in.params.width = 1280;
  in.params.join = "mc.example.org";
  // Replaces the whole version JSON, to show that version_type is read from its "type".
  in.version = Json::parse(R"({"type": "snapshot"})");
  const auto signed_in = placeholder_table(in);
  EXPECT_EQ(signed_in.at("auth_uuid"), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(signed_in.at("auth_access_token"), kToken);
  EXPECT_EQ(signed_in.at("auth_session"), "token:" + kToken);
  EXPECT_EQ(signed_in.at("user_type"), "msa");
  EXPECT_EQ(signed_in.at("version_type"), "snapshot");
  EXPECT_EQ(signed_in.at("resolution_width"), "1280");
  EXPECT_EQ(signed_in.at("resolution_height"), "480");
  EXPECT_EQ(signed_in.at("quickPlayMultiplayer"), "mc.example.org");
}

TEST(SubstitutePlaceholders, Rows) {
  // The value of "evil" is itself a placeholder that the table could fill, which is what the last
  // rows below depend on.
  const PlaceholderTable table{{"a", "A"}, {"name", "Steve"}, {"evil", "${secret}"}, {"secret", "TOKEN"}};
  struct Row {
    const char* text;
    const char* out;
  };
  // Text that cannot be filled stays as written: unknown names, an empty name, a missing closing
  // brace. In "${unknown${a}}" only the inner placeholder is filled, and the "${unknownA}" this
  // produces is not looked up again.
  const Row rows[] = {
      {"--username ${name}", "--username Steve"},
      {"${a}${a}-${name}", "AA-Steve"},
      {"${unknown} stays", "${unknown} stays"},
      {"${unknown${a}}", "${unknownA}"},
      {"$a {a} ${a", "$a {a} ${a"},
      {"${}", "${}"},
      {"", ""},
      // A value is never scanned again: a player name holding a placeholder cannot pull in the token.
      {"${evil}", "${secret}"},
      {"${evil}${secret}", "${secret}TOKEN"},
  };
  for (const auto& row : rows) EXPECT_EQ(substitute_placeholders(row.text, table), row.out) << row.text;
}

TEST(SplitWhitespace, UnicodeWhiteSpaceRuns) {
  struct Row {
    std::string text;
    std::vector<std::string> pieces;
  };
  // A run of white space counts as one break and the ends give no empty pieces. Placeholders pass
  // through unfilled, and a byte that is not valid UTF-8 stays in its piece rather than ending it
  // or being dropped.
  const Row rows[] = {
      {"  -Xss1M\t-Dx=${game_directory}  ", {"-Xss1M", "-Dx=${game_directory}"}},
      {"a\r\nb\vc\fd", {"a", "b", "c", "d"}},
      {"a\u00A0b\u3000c\u2003d\u2028e\u0085f", {"a", "b", "c", "d", "e", "f"}},
      {"\u00e9t\u00e9 \u4e16\u754c", {"\u00e9t\u00e9", "\u4e16\u754c"}},
      {"a\u200Bb", {"a\u200Bb"}},  // zero-width space is not white space
      {"", {}},
      {" \t ", {}},
      {std::string("a\xff b"), {std::string("a\xff"), "b"}},
  };
  for (const auto& row : rows) EXPECT_EQ(split_whitespace(row.text), row.pieces) << row.text;
}

TEST(ExpandArguments, RulesValuesAndOddElements) {
  const PlaceholderTable table{{"x", "X"}};
  // One element for each case. Numbers, null and nested lists are skipped, also inside a "value"
  // list, where 3 drops out between f1 and f2. An object without "rules" is kept, but one with an
  // empty "rules" list is not. An allowed object adds nothing when its value is a number or
  // absent.
  const Json value = Json::parse(R"([
    "plain-${x}", 5, null, ["nested"],
    {"value": "no-rules-${x}"},
    {"rules": [], "value": "empty-rules"},
    {"rules": [{"action": "allow", "os": {"name": "linux"}}], "value": "linux-only"},
    {"rules": [{"action": "allow", "features": {"flag": true}}], "value": ["f1", 3, "f2-${x}"]},
    {"rules": [{"action": "allow"}], "value": 7},
    {"rules": [{"action": "allow"}]}
  ])");
  const platform::GameOs windows{"windows", "x64"};
  // With no features given, the rule asking for "flag" does not match: an absent feature counts as
  // off.
  EXPECT_EQ(expand_arguments(value, {}, table, windows), (std::vector<std::string>{"plain-X", "no-rules-X"}));
  EXPECT_EQ(expand_arguments(value, {{"flag", true}}, table, platform::GameOs{"linux", "x64"}),
            (std::vector<std::string>{"plain-X", "no-rules-X", "linux-only", "f1", "f2-X"}));
  // Anything but a list with elements gives no arguments, even a bare string that would be valid
  // as an element.
  for (const char* nothing : {"null", "{}", "\"--demo\"", "[]"}) {
    EXPECT_TRUE(expand_arguments(Json::parse(nothing), {}, table, windows).empty()) << nothing;
  }
}

TEST(BuildArguments, ModernVersion) {
  auto in = inputs(kModern);
  // Below the floor: 256 is raised to 512 for -Xmx, while -Xms stays at 256.
  in.params.ram_mb = 256;
  // The player's own JVM text is split but never filled, so ${game_directory} reaches the expected
  // list unchanged.
  in.params.jvm_args = "  -Xss2M\t-Dpath=${game_directory} ";
  in.params.access_token = kToken;
  // Not shaped like a real id: the builder passes it on without checking its form.
  in.params.uuid = "u-u-i-d";
  in.features = {{"has_custom_resolution", false}, {"is_quick_play_multiplayer", false}};
  const auto args = build_arguments(in);
  // The order is memory, the player's JVM arguments, the version's JVM list, the main class, then
  // the game's arguments. Java takes whatever follows the main class as the program's own, so a
  // JVM option placed later would have no effect. The user type is still "legacy" although a token
  // is set, as it comes from its own field.
  const std::vector<std::string> expected{
      "-Xmx512M",
      "-Xms256M",
      "-Xss2M",
      "-Dpath=${game_directory}",
      "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump",
      "-Djava.library.path=/data/instances/one/natives",
      "-Dminecraft.launcher.brand=Quillmora",
      "-Dminecraft.launcher.version=0.5.0",
      "-cp",
      "/l/a.jar:/v/1.21.4.jar",
      "net.minecraft.client.main.Main",
      "--username",
      "Steve",
      "--version",
      "1.21.4",
      "--gameDir",
      "/data/instances/one",
      "--assetsDir",
      "/data/shared/assets",
      "--assetIndex",
      "19",
      "--uuid",
      "u-u-i-d",
      "--accessToken",
      kToken,
      "--userType",
      "legacy",
      "--versionType",
      "release"};
  EXPECT_EQ(args, expected);
}

TEST(BuildArguments, RamFloorAndCustomResolutionOnModern) {
  auto in = inputs(kModern);
  // Exactly at the floor, so the value passes unchanged.
  in.params.ram_mb = 512;
  EXPECT_EQ(build_arguments(in).front(), "-Xmx512M");
  in.params.ram_mb = 4096;
  in.params.width = 1280;
  in.params.height = 720;
  in.features = {{"has_custom_resolution", true}};
  const auto args = build_arguments(in);
  EXPECT_EQ(args.front(), "-Xmx4096M");
  // The size comes last because the quick play rule behind it in the list does not match.
  EXPECT_EQ(tail(args, 4), (std::vector<std::string>{"--width", "1280", "--height", "720"}));
  EXPECT_FALSE(contains(args, "--demo"));
}

TEST(BuildArguments, LegacyVersion) {
  auto in = inputs(kLegacy);
  // Only the version name changes; the classpath is a ready-made text and keeps its 1.21.4 jar.
  in.params.mc_version = "1.8.9";
  in.main_class = "net.minecraft.client.main.Main";
  const auto args = build_arguments(in);
  EXPECT_EQ(args, (std::vector<std::string>{"-Xmx4096M", "-Xms256M", "-Djava.library.path=/data/instances/one/natives",
                                            "-cp", "/l/a.jar:/v/1.21.4.jar", "net.minecraft.client.main.Main",
                                            "--username", "Steve", "--version", "1.8.9"}));
}

TEST(BuildArguments, LegacyValueWithBlanksStaysOneArgument) {
  // The text has to be split before it is filled. The other way round, the blank in the folder
  // name would cut the path into "/data/My" and "Games/one".
  auto in = inputs(R"({"minecraftArguments": "--gameDir ${game_directory}"})");
  in.game_dir = "/data/My Games/one";
  EXPECT_EQ(tail(build_arguments(in), 2), (std::vector<std::string>{"--gameDir", "/data/My Games/one"}));
}

TEST(BuildArguments, LoaderArgumentsFollowTheGames) {
  // A Forge-style profile inheriting from 1.12.2: its own legacy text replaces the version's.
  auto in = inputs(R"({"minecraftArguments": "--username ${auth_player_name}"})");
  in.main_class = "net.minecraft.launchwrapper.Launch";
  // Repeats the version's --username, so using both texts would pass it twice; the expected list
  // holds it once.
  in.loader_legacy = "--username ${auth_player_name} --tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker";
  in.loader_jvm = Json::parse(R"(["-Dfml.ignoreInvalidMinecraftCertificates=true"])");
  // Loader lists go through the same rules and placeholders as the version's: the object here
  // becomes "1.21.4".
  in.loader_game = Json::parse(R"(["--fml.extra", {"rules": [{"action": "allow"}], "value": "${version_name}"}])");
  in.params.fullscreen = true;
  in.params.width = 800;
  in.params.height = 600;
  in.features = {{"has_custom_resolution", true}, {"is_quick_play_multiplayer", false}};
  const auto args = build_arguments(in);
  // Skips the two memory arguments. The loader's JVM arguments stand between the classpath and the
  // main class. The old text has no rule for a window size, so the builder adds --width and
  // --height itself, ahead of the loader's game arguments, and --fullscreen ends the line.
  EXPECT_EQ(std::vector<std::string>(args.begin() + 2, args.end()),
            (std::vector<std::string>{"-Djava.library.path=/data/instances/one/natives", "-cp",
                                      "/l/a.jar:/v/1.21.4.jar", "-Dfml.ignoreInvalidMinecraftCertificates=true",
                                      "net.minecraft.launchwrapper.Launch", "--username", "Steve", "--tweakClass",
                                      "net.minecraftforge.fml.common.launcher.FMLTweaker", "--width", "800", "--height",
                                      "600", "--fml.extra", "1.21.4", "--fullscreen"}));
}

TEST(BuildArguments, ModernLoaderKeepsTheVersionsLists) {
  auto in = inputs(kModern);
  in.main_class = "net.fabricmc.loader.impl.launch.knot.KnotClient";
  // The blanks inside the quotes matter: list elements are neither split nor trimmed, unlike the
  // old single string.
  in.loader_jvm = Json::parse(R"(["-DFabricMcEmu= net.minecraft.client.main.Main "])");
  // A null list stands for a loader that adds no game arguments.
  in.loader_game = Json();
  const auto args = build_arguments(in);
  const auto main = std::find(args.begin(), args.end(), in.main_class);
  // Stops the test here if the main class is missing, as the lines below step back from its
  // position.
  ASSERT_NE(main, args.end());
  EXPECT_EQ(*(main - 1), "-DFabricMcEmu= net.minecraft.client.main.Main ");
  EXPECT_EQ(*(main - 2), "/l/a.jar:/v/1.21.4.jar");
}

TEST(BuildArguments, UnknownPlaceholdersAndFeaturesStayOut) {
  auto in = inputs(R"({"arguments": {"game": ["--odd", "${not_a_placeholder}",
      {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"}]}})");
  // Both features are on, but this version's list has no rule that asks for them, and nothing is
  // appended behind it.
  in.features = {{"has_custom_resolution", true}, {"is_quick_play_multiplayer", true}};
  const auto args = build_arguments(in);
  EXPECT_EQ(tail(args, 2), (std::vector<std::string>{"--odd", "${not_a_placeholder}"}));
}

TEST(BuildArguments, JoinRows) {
  struct Row {
    const char* join;
    std::vector<std::string> end;
  };
  // Each row gives the last four arguments. A colon alone does not mark a port:
  // "2001:db8:0:0:0:0:0:25" ends in what could be read as port 25, yet it is a full address of
  // eight groups and goes whole.
  const Row rows[] = {
      {"mc.example.org:25570", {"--server", "mc.example.org", "--port", "25570"}},
      {"mc.example.org", {"--server", "mc.example.org", "--port", "25565"}},
      // An address the rule refuses (the launch refuses it first) goes whole, on the default port.
      {"mc.example.org:abc", {"--server", "mc.example.org:abc", "--port", "25565"}},
      {"mc.example.org:", {"--server", "mc.example.org:", "--port", "25565"}},
      {"mc.example.org:25570:1", {"--server", "mc.example.org:25570:1", "--port", "25565"}},
      // An IPv6 address: bare on the default port, in brackets with the port after them.
      {"::1", {"--server", "::1", "--port", "25565"}},
      {"2001:db8::1", {"--server", "2001:db8::1", "--port", "25565"}},
      {"2001:db8:0:0:0:0:0:25", {"--server", "2001:db8:0:0:0:0:0:25", "--port", "25565"}},
      {"[::1]:25570", {"--server", "::1", "--port", "25570"}},
      {"[2001:db8::1]", {"--server", "2001:db8::1", "--port", "25565"}},
  };
  for (const auto& row : rows) {
    auto in = inputs(kLegacy);
    in.params.join = row.join;
    // With quick play off, the server is passed as --server and --port.
    in.features = {{"has_custom_resolution", false}, {"is_quick_play_multiplayer", false}};
    EXPECT_EQ(tail(build_arguments(in), 4), row.end) << row.join;
  }
}

TEST(BuildArguments, QuickPlayCarriesTheServer) {
  auto in = inputs(kModern);
  in.params.join = "mc.example.org:25570";
  in.params.fullscreen = true;
  in.features = {{"has_custom_resolution", false}, {"is_quick_play_multiplayer", true}};
  const auto args = build_arguments(in);
  // Quick play takes the address as one argument, port included. The older --server must then be
  // absent, or the game would be told twice where to go.
  EXPECT_EQ(tail(args, 3),
            (std::vector<std::string>{"--quickPlayMultiplayer", "mc.example.org:25570", "--fullscreen"}));
  EXPECT_FALSE(contains(args, "--server"));
}

TEST(LogText, MasksALongTokenEverywhere) {
  auto in = inputs(kModern);
  in.params.access_token = kToken;
  in.params.username = kToken;  // even where a player put it
  const auto args = build_arguments(in);
  const std::string log = log_text("/java dir/bin/java", args, in.params.access_token);
  EXPECT_EQ(log.find(kToken), std::string::npos);
  // The program's path is put in quotes, since it may hold blanks as it does here; the arguments
  // are not.
  EXPECT_TRUE(log.starts_with("\"/java dir/bin/java\" -Xmx4096M -Xms256M "));
  EXPECT_NE(log.find(" --accessToken *** "), std::string::npos);
  EXPECT_NE(log.find(" --username *** "), std::string::npos);
  EXPECT_EQ(log.back(), 'e');  // "... --versionType release", no line end
}

// The text goes through the one masker: a token too short to be told from other words is not
// held, so only the value after "--accessToken" (hidden by its key, whatever it is) is masked.
TEST(LogText, ShortOrMissingTokensMaskOnlyTheKeyedValue) {
  const std::vector<std::string> args{"--accessToken", "0", "--x", "12345678"};
  EXPECT_EQ(log_text("java", args, std::nullopt), "\"java\" --accessToken *** --x 12345678");
  EXPECT_EQ(log_text("java", args, std::string("12345678")), "\"java\" --accessToken *** --x 12345678");
  // The token is found inside a longer word too, and at both places: "a", token, "b", token
  // becomes "a***b***".
  EXPECT_EQ(log_text("java", {"a9z8y7x6w5b9z8y7x6w5"}, std::string("9z8y7x6w5")), "\"java\" a***b***");
  // No arguments leave just the quoted program, without a trailing blank.
  EXPECT_EQ(log_text("java", {}, std::string("9z8y7x6w5")), "\"java\"");

  // An offline launch still passes --accessToken, with the table's "0" as its value, and that is
  // masked by its key although no token is handed to the log.
  auto in = inputs(kModern);
  const std::string offline = log_text("java", build_arguments(in), std::nullopt);
  EXPECT_NE(offline.find(" --accessToken *** "), std::string::npos);
}

}  // namespace
}  // namespace qm
