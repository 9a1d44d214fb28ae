// The self-test start against a fake mirror: its log lines, the Java check and the failure line.
#include "launch/selftest.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <sstream>

#include "core/data_dir.hpp"
#include "prepare_test_support.hpp"

namespace qm {
namespace {

using test::read_text;

// getline drops the line feed and gives no extra empty line after the last one, so "a\nb\n" yields
// two lines. The counts and indexes in the tests below rest on that.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Runs in a working folder of its own, restored afterwards.
class WorkingFolder {
 public:
  // The old folder is read before the change, and `dir` is created first because current_path
  // throws on a folder that does not exist. The working folder belongs to the whole process, so
  // later tests depend on the destructor putting it back.
  explicit WorkingFolder(const fs::path& dir) : old_(fs::current_path()) {
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  ~WorkingFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// The order of members matters: the mirror's constructor sets the service addresses through `env`,
// which must therefore be built earlier and be destroyed later. Both need the home folder, which
// the base class provides before them.
class Selftest : public test::TempHomeTest {
 protected:
  // TEMP points into the test's home, so the self-test folder lands there.
  fs::path folder() const { return platform::temp_dir() / "quillmora-selftest"; }

  test::EnvGuard env;
  test::FakeMirror mirror{env, home.root()};
  fs::path log = home.root() / "out.log";
};

TEST_F(Selftest, VanillaRunWritesProgressTheCommandJavaAndNoPlaceholders) {
  EXPECT_EQ(run_selftest({"quillmora", "--selftest", "1.21.4", "Vanilla", log.string()}), 0);
  const auto lines = lines_of(read_text(log));
  const fs::path java = folder() / "shared" / "runtime" / "java-runtime-delta" / "bin" / "java";
  // The totals follow from the mirror's content. Four library files are the alpha jar, the two
  // Linux natives jars and the client jar; the Windows ones are left out. Of three asset objects
  // two share one hash, so 2 are downloaded.
  const std::vector<std::string> expected_head = {"[manifest] 0/1 Checking Minecraft version...",
                                                  "[java] 0/1 Preparing Java...",
                                                  "[java] 0/1 Downloading Java",
                                                  "[java] 1/1 Downloading Java",
                                                  "[libraries] 0/4 Downloading libraries",
                                                  "[libraries] 4/4 Downloading libraries",
                                                  "[assets] 0/2 Downloading game assets",
                                                  "[assets] 2/2 Downloading game assets",
                                                  "[starting] 1/1 Starting Minecraft..."};
  // Nine progress lines are followed by the command, the Java banner and the placeholder list,
  // twelve in all. It is an ASSERT because indexes 9 to 11 are read below.
  ASSERT_EQ(lines.size(), expected_head.size() + 3) << read_text(log);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9), expected_head);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(lines[9].rfind("OK command: \"" + path_to_string(java) + "\" -Xmx2048M -Xms256M", 0), 0U) << lines[9];
  // The fixed request: offline tester, and the quick-play join of versions that have it.
  EXPECT_NE(lines[9].find(" --username Tester "), std::string::npos);
  EXPECT_NE(lines[9].find(" --uuid 00000000-0000-0000-0000-000000000000 "), std::string::npos);
  EXPECT_NE(lines[9].find(" --quickPlayMultiplayer "), std::string::npos);
  // The game of this system: the Linux natives jars on the class path, none of another system's.
  const fs::path libs = folder() / "shared" / "libraries";
  // The colon is the class path separator on Linux, so the jar must be an entry with another one
  // after it.
  EXPECT_NE(lines[9].find(path_to_string(libs / "org/test/glfw/3.3/glfw-3.3-natives-linux.jar") + ":"),
            std::string::npos)
      << lines[9];
  // Covers both ways the mirror offers Windows natives: the classifier of lwjgl and the rule of
  // glfw.
  EXPECT_EQ(lines[9].find("natives-windows"), std::string::npos) << lines[9];
  // The jar chosen by classifier is unpacked into the natives folder, unlike the glfw jar, which
  // stays on the class path.
  EXPECT_TRUE(fs::exists(folder() / "instances" / "selftest" / "natives" / "liblwjgl.so"));
  // The fake Java prints two lines on its error output; only the first reaches the log.
  EXPECT_EQ(lines[10], "java -version: openjdk version \"21.0.5\" 2024-10-15");
  EXPECT_EQ(lines[11], "unresolved placeholders: []");
  EXPECT_TRUE(fs::is_directory(folder() / "instances" / "selftest" / "logs"));
}

TEST_F(Selftest, DefaultsAreTheNewestVersionWithFabricAndALogInTheWorkingFolder) {
  // Must stand before the run, since the default log is created relative to the working folder.
  const WorkingFolder cwd(home.root() / "work");
  EXPECT_EQ(run_selftest({"quillmora", "--selftest"}), 0);
  const auto lines = lines_of(read_text(home.root() / "work" / "selftest.log"));
  ASSERT_GE(lines.size(), 3U);
  // Counted from the end, where the command is the third line from last, so the test does not
  // depend on the number of progress lines. The main class comes from the Fabric profile and
  // replaces the version's own.
  EXPECT_NE(lines[lines.size() - 3].find("net.fabricmc.loader.impl.launch.knot.KnotClient"), std::string::npos);
  EXPECT_EQ(lines[lines.size() - 1], "unresolved placeholders: []");
  EXPECT_TRUE(fs::exists(folder() / "shared" / "loaders" / "fabric-1.21.4.json"));
}

TEST_F(Selftest, AMissingVersionEndsTheLogWithTheFailure) {
  // The result is 0 although the start failed: the failure is told by the log alone. The argument
  // after the log path has no effect.
  EXPECT_EQ(run_selftest({"quillmora", "--selftest", "9.9.9", "Vanilla", log.string(), "ignored"}), 0);
  EXPECT_EQ(lines_of(read_text(log)), (std::vector<std::string>{"[manifest] 0/1 Checking Minecraft version...",
                                                                "FAILED: Minecraft 9.9.9 was not found"}));
}

TEST_F(Selftest, ASecondRunReusesTheFolderAndStartsAFreshLog) {
  const std::vector<std::string> argv = {"quillmora", "--selftest", "1.21.4", "Vanilla", log.string()};
  EXPECT_EQ(run_selftest(argv), 0);
  const std::size_t before = mirror.paths().size();
  EXPECT_EQ(run_selftest(argv), 0);
  const auto all = mirror.paths();
  // Paths are kept in arrival order, so those after `before` belong to the second run. It asks for
  // the manifest again and takes the rest from the folder left by the first.
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            std::vector<std::string>{mirror.manifest_path()});
  const auto lines = lines_of(read_text(log));
  EXPECT_EQ(lines.front(), "[manifest] 0/1 Checking Minecraft version...");
  // A log that was appended to would hold this line twice.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[manifest] 0/1 Checking Minecraft version..."), 1);
  EXPECT_EQ(lines.back(), "unresolved placeholders: []");
}

TEST_F(Selftest, AJavaThatCannotStartAndPlaceholdersLeftAreReported) {
  // The text has neither a script's first line nor the format of a program, so the system refuses
  // to execute it with ENOEXEC. The mirror computes the hashes anew, so the download itself still
  // passes.
  mirror.serve_runtime("not a program");
  mirror.version["arguments"]["game"].push_back("--extra=${not_a_placeholder}");
  // The changed version is not served until this call, which also renews its sha1 in the manifest.
  mirror.publish();
  EXPECT_EQ(run_selftest({"quillmora", "--selftest", "1.21.4", "Vanilla", log.string()}), 0);
  const auto lines = lines_of(read_text(log));
  ASSERT_GE(lines.size(), 2U);
  EXPECT_EQ(lines[lines.size() - 2],
            "java failed to run: " + error_text(std::error_code(ENOEXEC, std::generic_category())));
  EXPECT_EQ(lines.back(), "unresolved placeholders: [\"--extra=${not_a_placeholder}\"]");
}

TEST_F(Selftest, ALogThatCannotBeCreatedStopsAtOnce) {
  EXPECT_NE(
      run_selftest({"quillmora", "--selftest", "1.21.4", "Vanilla", (home.root() / "no/such/dir/x.log").string()}), 0);
  EXPECT_NE(run_selftest({"quillmora", "--selftest", "1.21.4", "Vanilla", ""}), 0);
  // The log is opened before anything else: no request was sent and no self-test folder was made.
  EXPECT_TRUE(mirror.paths().empty());
  EXPECT_FALSE(fs::exists(folder()));
}

TEST(SelftestText, OnlyTheFirstArgumentCounts) {
  EXPECT_TRUE(is_selftest({"quillmora", "--selftest"}));
  EXPECT_TRUE(is_selftest({"quillmora", "--selftest", "1.20.1"}));
  EXPECT_FALSE(is_selftest({"quillmora"}));
  // The switch counts only directly after the program's name, at index 1; here it comes later, and
  // in the next line it takes the name's own place.
  EXPECT_FALSE(is_selftest({"quillmora", "--launch", "x", "--selftest"}));
  EXPECT_FALSE(is_selftest({"--selftest"}));
}

TEST(SelftestText, FirstLineOfOutput) {
  // A carriage return is dropped only right before the line feed; inside a line it stays. The byte
  // 0xff is not valid UTF-8 and becomes the replacement character, EF BF BD.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"openjdk version \"21\"\r\nmore\n", "openjdk version \"21\""},
      {"one line, no end", "one line, no end"},
      {"", ""},
      {"\nsecond", ""},
      {"bad \xff byte\n", "bad \xEF\xBF\xBD byte"},
      {"cr \r inside\n", "cr \r inside"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(first_output_line(in), out) << in;
}

TEST(SelftestText, UnresolvedPlaceholdersAreListedQuoted) {
  // Only "${" written together marks a placeholder, so "$ {y}" and "{x}" pass. A listed argument
  // appears whole, with quotes, backslashes and line ends escaped, which keeps the list on one log
  // line: a real line feed comes out as a backslash and n.
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{}, "[]"},
      {{"-Xmx2G", "$", "{x}", "$ {y}"}, "[]"},
      {{"a", "${x}", "b=${y}"}, R"(["${x}", "b=${y}"])"},
      {{"say \"${q}\"", "C:\\${w}", "two\nlines ${n}\r"}, R"(["say \"${q}\"", "C:\\${w}", "two\nlines ${n}\r"])"},
  };
  for (const auto& [args, out] : rows) EXPECT_EQ(unresolved_placeholders(args), out);
}

}  // namespace
}  // namespace qm
