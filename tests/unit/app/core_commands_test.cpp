// The commands the dispatcher answers itself, and the system facts, on a temporary data folder.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "core/held_secrets.hpp"
#include "support/invoke.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::error_of;
using test::read_text;
using test::write_text;

// The home sits in the base class, so the environment already points into it when `app` is built,
// and it is removed only after `app` is gone.
class CoreCommands : public test::TempHomeTest {
 protected:
  Reply call(const std::string& name, const Json& args = Json::object()) { return test::invoke(app, name, args); }
  fs::path inst(const std::string& id) const { return home.data() / "instances" / id; }
  App app;
};

TEST_F(CoreCommands, UiLogWritesOneCleanLine) {
  // Whole seconds, like the stamps in the log, so a line written within this same second still
  // passes the comparison below.
  const auto before =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  ASSERT_TRUE(call("ui_log", {{"msg", std::string(400, 'a')}}).ok);
  // 302 characters, two of them control characters. All 300 letters are expected back, so control
  // characters must go before the cut at 300; cutting first would lose the last two letters.
  ASSERT_TRUE(call("ui_log", {{"msg", std::string(150, 'b') + "\t\n" + std::string(150, 'c')}}).ok);
  ASSERT_TRUE(call("ui_log", {{"msg", ""}}).ok);
  // The bytes C2 85 are one control character, U+0085, and must vanish as a pair while the other
  // two-byte letters stay. The literal is split because the "e" that follows would otherwise be
  // read as part of the hex escape.
  ASSERT_TRUE(call("ui_log", {{"msg",
                               "gr\xc3\xbc\xc3\x9f \xc2\x85"
                               "ende"}})
                  .ok);
  const std::string log = read_text(home.data() / "ui.log");
  const std::regex line_re(R"(\[(\d+)\] ([^\n]*)\n)");
  std::vector<std::string> msgs;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line_re); it != std::sregex_iterator(); ++it) {
    EXPECT_GE(std::stoll((*it)[1]), before);
    msgs.push_back((*it)[2]);
  }
  // An empty message still writes a line, hence four. A line break left inside a message would
  // keep its line from matching in full.
  ASSERT_EQ(msgs.size(), 4u) << log;
  EXPECT_EQ(msgs[0], std::string(300, 'a'));
  EXPECT_EQ(msgs[1], std::string(150, 'b') + std::string(150, 'c'));
  EXPECT_EQ(msgs[2], "");
  EXPECT_EQ(msgs[3], "gr\xc3\xbc\xc3\x9f ende");
  // The log is read in binary mode, so a line end translated to CR LF on Windows would show up
  // here.
  EXPECT_EQ(log.find('\r'), std::string::npos);
}

// The log goes along with a report for support: nothing secret is written into it.
TEST_F(CoreCommands, UiLogHidesSecrets) {
  const std::string held = "held-Secret-77/x+y";
  hold_secret(held);
  // The last message has 295 + 1 + 18 = 314 characters. Hiding the secret first leaves 295 + 1 + 3
  // = 299, which fits. Cutting at 300 first would leave "held", a piece that no longer equals the
  // secret and would stay readable.
  for (const std::string& msg :
       std::vector<std::string>{"promise: fetch https://x.example/cb?access_token=abc123&x=1 failed",
                                "instance Mine access_token=abc123 made",
                                // A control character inside a key, and a held secret URL-encoded.
                                "acc\x01"
                                "ess_token=zz9 then held-Secret-77%2Fx%2By",
                                // A held secret across the cut at 300 characters.
                                std::string(295, 'a') + " " + held}) {
    ASSERT_TRUE(call("ui_log", {{"msg", msg}}).ok);
  }
  const std::string log = read_text(home.data() / "ui.log");
  const std::regex line_re(R"(\[\d+\] ([^\n]*)\n)");
  std::vector<std::string> msgs;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line_re); it != std::sregex_iterator(); ++it) {
    msgs.push_back((*it)[1]);
  }
  // A masked value ends at "&" or at a blank, so the text after it survives. The third message
  // shows that control characters are removed before keys are looked for.
  EXPECT_EQ(msgs, (std::vector<std::string>{"promise: fetch https://x.example/cb?access_token=***&x=1 failed",
                                            "instance Mine access_token=*** made", "access_token=*** then ***",
                                            std::string(295, 'a') + " ***"}));
  // Searching for "held" alone also catches a secret that was cut short.
  for (const char* secret : {"abc123", "zz9", "held"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(CoreCommands, UiLogStartsAfreshOnlyPastTheLimit) {
  const fs::path log = home.data() / "ui.log";
  // Exactly 200000 bytes is still within the limit: the new line is appended and the file grows
  // past it. One byte more, as in the second half, and the old contents are dropped.
  write_text(log, std::string(200000, 'x'));
  ASSERT_TRUE(call("ui_log", {{"msg", "kept"}}).ok);
  EXPECT_GT(fs::file_size(log), 200000u);

  write_text(log, std::string(200001, 'x'));
  ASSERT_TRUE(call("ui_log", {{"msg", "fresh"}}).ok);
  const std::string text = read_text(log);
  EXPECT_EQ(text.front(), '[');
  EXPECT_TRUE(text.ends_with("] fresh\n"));
  EXPECT_LT(text.size(), 40u);
}

// Anything but a regular file at "ui.log" drops the line; the page goes on.
TEST_F(CoreCommands, UiLogIntoAFolderDropsTheLine) {
  fs::create_directories(home.data() / "ui.log");
  const Reply r = call("ui_log", {{"msg", "x"}});
  EXPECT_EQ(error_of(r), "");
  EXPECT_TRUE(fs::is_directory(home.data() / "ui.log"));
}

TEST_F(CoreCommands, RemoveMod) {
  write_text(inst("i1") / "mods" / "a.jar", "a");
  write_text(inst("i1") / "config" / "c.txt", "c");
  // The file name is checked before the instance id.
  EXPECT_EQ(error_of(call("remove_mod", {{"instanceId", "b\\ad"}, {"folder", "mods"}, {"filename", "x..jar"}})),
            "invalid name: x..jar");
  EXPECT_EQ(error_of(call("remove_mod", {{"instanceId", "i1"}, {"folder", "mods"}, {"filename", "..\\a.jar"}})),
            "invalid name: ..\\a.jar");
  // The file exists, so the refusal comes from the folder's name and not from a missing file; the
  // check after it shows that nothing was deleted.
  EXPECT_EQ(error_of(call("remove_mod", {{"instanceId", "i1"}, {"folder", "config"}, {"filename", "c.txt"}})),
            "invalid folder");
  EXPECT_TRUE(fs::exists(inst("i1") / "config" / "c.txt"));
  // Removing a mod that is already gone counts as success.
  EXPECT_TRUE(call("remove_mod", {{"instanceId", "i1"}, {"folder", "mods"}, {"filename", "missing.jar"}}).ok);
  EXPECT_TRUE(call("remove_mod", {{"instanceId", "i1"}, {"folder", "mods"}, {"filename", "a.jar"}}).ok);
  EXPECT_FALSE(fs::exists(inst("i1") / "mods" / "a.jar"));
  // A folder with a mod's name must not be deleted along with its contents: the call fails with
  // the system's error and the folder stays.
  fs::create_directories(inst("i1") / "mods" / "dir.jar");
  const std::string err =
      error_of(call("remove_mod", {{"instanceId", "i1"}, {"folder", "mods"}, {"filename", "dir.jar"}}));
  // Just the marker in front of the error number is compared, because the system's wording and
  // number differ between platforms.
  EXPECT_NE(err.find(" (os error "), std::string::npos) << err;
  EXPECT_TRUE(fs::is_directory(inst("i1") / "mods" / "dir.jar"));
}

TEST_F(CoreCommands, GetTaskbarMode) {
  const fs::path f = home.data() / "taskbar-mode.txt";
  // No file has been written yet, so this is the default.
  EXPECT_EQ(call("get_taskbar_mode").value, "together");
  // Blanks and line ends around the word are ignored, but the rest must be exactly "separate" in
  // lower case; whatever else the file holds means "together".
  const struct {
    const char* text;
    const char* mode;
  } rows[] = {{"separate\n", "separate"}, {"  separate\r\n", "separate"},
              {"Separate", "together"},   {"together", "together"},
              {"", "together"},           {"separate x", "together"}};
  for (const auto& row : rows) {
    // The same `app` answers every row, so the file has to be read again on each call; a
    // remembered mode would fail at the third row.
    write_text(f, row.text);
    EXPECT_EQ(call("get_taskbar_mode").value, row.mode) << row.text;
  }
}

TEST_F(CoreCommands, SystemFacts) {
  const Reply info = call("system_info");
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.value.size(), 3u);
  EXPECT_GT(info.value["totalMb"].get<std::uint64_t>(), 0u);
  EXPECT_LE(info.value["availMb"].get<std::uint64_t>(), info.value["totalMb"].get<std::uint64_t>());
  EXPECT_GE(info.value["cpus"].get<unsigned>(), 1u);
  // The fields keep the order they were added in; sorted by name, "availMb" would come first.
  EXPECT_EQ(info.value.begin().key(), "totalMb");

  const Reply disk = call("disk_free_mb");
  ASSERT_TRUE(disk.ok) << disk.error;
  EXPECT_TRUE(disk.value.is_number_unsigned());
  // The fixture creates the "roaming" folder but not the data folder inside it, so the program
  // itself must have made it by now.
  EXPECT_TRUE(fs::is_directory(home.data()));
}

}  // namespace
}  // namespace qm
