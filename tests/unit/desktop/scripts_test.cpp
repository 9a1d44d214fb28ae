// The shell scripts in PowerShell, against a fake interpreter that records what it was given:
// the script bytes as carried, inputs only in QM_ variables, a file per run, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/embedded.hpp"
#include "desktop/icons.hpp"
#include "desktop/scripts.hpp"
#include "desktop/shell_jobs.hpp"
#include "desktop_fixture.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

using test::read_text;
using test::ScopedEnv;
using test::write_text;

const fs::path kFake = fs::path(QM_SOURCE_DIR) / "tests" / "support" / "fake_powershell.sh";
constexpr const char* kScripts[] = {"make-shortcut.ps1",  "shortcut-setacc.ps1",       "shortcut-seticon.ps1",
                                    "shortcut-aumid.ps1", "update-shortcut-icons.ps1", "shortcuts-list.ps1",
                                    "register-app.ps1",   "unregister-app.ps1",        "repoint.ps1"};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A link file's name as this system's shortcut job makes it.
std::string link(std::string_view name) { return std::string(name) + std::string(platform::link_extension()); }

class Scripts : public test::DesktopTest {
 protected:
  void stdout_is(std::string_view text) {
    write_text(canned_, text);
    out_.emplace("FAKE_PS_STDOUT", canned_.string());
  }
  // The files the fake interpreter writes anew while it runs, as a script makes its links.
  void makes(const std::vector<fs::path>& files) {
    std::string list;
    for (const auto& f : files) list += f.string() + "\n";
    make_.emplace("FAKE_PS_MAKE", list);
  }
  [[nodiscard]] std::vector<std::string> qm_env() const { return lines(read_text(record_ / "env")); }
  [[nodiscard]] std::vector<std::string> argv() const { return lines(read_text(record_ / "argv")); }

  fs::path record_ = home.root() / "record";
  fs::path canned_ = home.root() / "canned.txt";
  ScopedEnv interpreter_{"QM_POWERSHELL", kFake.string()};
  ScopedEnv record_env_{"FAKE_PS_RECORD", record_.string()};
  // The test run's own switches, when the caller exported them, would reach the script beside its inputs.
  ScopedEnv skip_windows_{"QM_SKIP_WINDOWS", std::nullopt};
  ScopedEnv windows_{"QM_WINDOWS", std::nullopt};
  std::optional<ScopedEnv> out_, err_, status_, ok_, make_;
};

TEST(ScriptTexts, AsciiWithLineFeedsAndNoByteOrderMark) {
  for (const char* name : kScripts) {
    const std::string text = shell_script_text(name);
    EXPECT_FALSE(text.empty()) << name;
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return (c >= 0x20 && c < 0x7f) || c == '\n'; }))
        << name;
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF")) << name;
    EXPECT_TRUE(text.ends_with("\n")) << name;
  }
}

// A script's own text, as carried, without the prelude put before it.
std::string own_text(std::string_view name) {
  const EmbeddedFile* f = find_embedded(qm_embedded_qm_resources(), name);
  return f == nullptr ? std::string() : embedded_text(*f);
}

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The helpers every script uses have one source, the prelude, which is written before each
// script's own text; no script carries a copy.
TEST(ScriptTexts, SharedHelpersHaveOneSource) {
  const std::string prelude = own_text(kScriptPrelude);
  for (const char* helper :
       {"public static class LnkAumid", "function Set-QmAumid", "function Get-QmAumid", "function Get-QmLinks"}) {
    EXPECT_EQ(count_of(prelude, helper), 1u) << helper;
    for (const char* name : kScripts) EXPECT_EQ(count_of(own_text(name), helper), 0u) << name << ": " << helper;
  }
  EXPECT_TRUE(std::all_of(prelude.begin(), prelude.end(), [](char c) { return (c >= 0x20 && c < 0x7f) || c == '\n'; }));
  for (const char* name : kScripts) EXPECT_EQ(shell_script_text(name), prelude + "\n" + own_text(name)) << name;
}

// Failures reach the command: registration stops at the first link or registry value it cannot
// write and says so; the account switch is removed without regard to letter case, as the
// identity rule and the Linux job read it.
TEST(ScriptTexts, FailuresReachTheCommandAndTheAccountRuleIsOne) {
  const std::string reg = own_text("register-app.ps1");
  EXPECT_NE(reg.find("$ErrorActionPreference = 'Stop'"), std::string::npos);
  EXPECT_EQ(reg.find("SilentlyContinue"), std::string::npos);
  EXPECT_NE(reg.find("[Console]::Error.WriteLine($_.Exception.Message)\n    exit 1\n"), std::string::npos);
  const std::string setacc = own_text("shortcut-setacc.ps1");
  EXPECT_NE(setacc.find("-replace '\\s+--account\\s+\\w+', ''"), std::string::npos) << setacc;
  EXPECT_EQ(setacc.find("[regex]::Replace"), std::string::npos);
}

TEST_F(Scripts, CreateRunsTheScriptWithItsInputsOnlyInTheEnvironment) {
  // The links the script makes.
  const fs::path on_desktop = desktop() / link("My World calc");
  const fs::path in_menu = applications() / link("My World calc");
  makes({on_desktop, in_menu});
  stdout_is(on_desktop.string() + "\r\n\r\n  " + in_menu.string() + " \n");
  const Reply r = create({{"join", "mc.example.org:25565"}, {"account", "acc1"}, {"name", "My World\"; calc"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, (Json{on_desktop.string(), in_menu.string()}));

  const auto args = argv();
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ((std::vector<std::string>(args.begin(), args.begin() + 5)),
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File"}));
  // A file of its own for this run, in the shortcuts folder, removed afterwards.
  const fs::path script = args[5];
  EXPECT_EQ(script.parent_path(), shortcuts());
  EXPECT_TRUE(script.filename().string().starts_with("make-shortcut."));
  EXPECT_EQ(script.extension(), ".ps1");
  EXPECT_FALSE(fs::exists(script));
  EXPECT_EQ(read_text(record_ / "script"), shell_script_text("make-shortcut.ps1"));

  const std::string ico = png_to_ico(test::kPng);
  const std::string icon = (shortcuts() / ("ab12cd34-" + icon_hash(ico) + ".ico")).string();
  EXPECT_EQ(qm_env(),
            (std::vector<std::string>{"QM_ACC=acc1", "QM_DESKTOP=1", "QM_EXE=" + platform::current_exe()->string(),
                                      "QM_ICO=" + icon, "QM_ID=ab12cd34", "QM_JOIN=mc.example.org:25565",
                                      "QM_NAME=My World calc", "QM_POWERSHELL=" + kFake.string(), "QM_START=1"}));
  // Nothing was made by the program itself: the script does the work.
  EXPECT_EQ(std::distance(fs::directory_iterator(desktop()), fs::directory_iterator()), 1);
}

// A script that ends well but made no link is answered with what it printed, never as made: a
// refusal on its output, nothing at all, or lines that name no link of its own kind in the folders
// it makes them in. Of a run that made its link, only the link that is there is the reply.
TEST_F(Scripts, AScriptThatEndsWellButMadeNoShortcutFailsWithItsOutput) {
  const std::string refusal =
      "File C:\\q\\make-shortcut.ps1 cannot be loaded because running scripts is disabled on this system.";
  const fs::path made = desktop() / link("My World");
  const fs::path other = home.root() / "hostname";
  write_text(other, "host");
  write_text(shortcuts() / link("Elsewhere"), "link");
  fs::create_directories(desktop() / link("Folder"));
  struct Row {
    std::string out;
    std::string error;
  };
  const std::vector<Row> rows = {
      {refusal + "\r\n", refusal},
      {"", "the script made no shortcut"},
      {"\r\n  \n", "the script made no shortcut"},
      {other.string() + "\n", other.string()},
      {(shortcuts() / link("Elsewhere")).string(), (shortcuts() / link("Elsewhere")).string()},
      {(desktop() / link("Gone")).string(), (desktop() / link("Gone")).string()},
      {(desktop() / link("Folder")).string(), (desktop() / link("Folder")).string()},
      {(desktop() / "My World.txt").string(), (desktop() / "My World.txt").string()},
      {link("My World"), link("My World")},
  };
  write_text(desktop() / "My World.txt", "text");
  for (const auto& row : rows) {
    stdout_is(row.out);
    EXPECT_EQ(test::error_of(create()), "Could not create the shortcut: " + row.error) << row.out;
  }
  makes({made});
  stdout_is(made.string() + "\n" + refusal + "\n");
  const Reply r = create({{"startMenu", false}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, Json{made.string()});
  // Neither place asked: nothing to make, nothing missing.
  stdout_is(refusal);
  make_.reset();
  const Reply none = create({{"desktop", false}, {"startMenu", false}});
  ASSERT_TRUE(none.ok) << none.error;
  EXPECT_EQ(none.value, Json::array());
}

// A failing script's output of tens of megabytes is read through but kept bounded, and the reply
// repeats its first 1,000 characters only.
TEST_F(Scripts, AHugeFailureGivesAThousandCharacterText) {
  std::string line = std::string(98, 'a') + "\xC3\xA9";  // 99 characters
  std::string big;
  big.reserve(60u << 20);
  while (big.size() < (60u << 20)) big += line + "\n";
  write_text(canned_, big);
  big.clear();
  out_.emplace("FAKE_PS_STDOUT", canned_.string());
  status_.emplace("FAKE_PS_STATUS", "1");
  // 999 characters: ten lines and their line ends (1,000), less one; then the ellipsis.
  std::string first;
  for (int i = 0; i < 10; ++i) first += line + "\n";
  first = first.substr(0, first.size() - 1) + "\xE2\x80\xA6";
  EXPECT_EQ(test::error_of(create()), "Could not create the shortcut: " + first);
  EXPECT_EQ(test::error_of(call("list_shortcuts")), "Could not list the shortcuts: " + first);
  // The same on standard error.
  out_.reset();
  err_.emplace("FAKE_PS_STDERR", std::string(1500, 'e'));
  EXPECT_EQ(test::error_of(call("register_app")),
            "Could not register Quillmora: " + std::string(999, 'e') + "\xE2\x80\xA6");
}

TEST(ScriptFailureText, IsCutToAThousandCharacters) {
  const std::string e = "\xC3\xA9";
  std::string thousand;
  for (int i = 0; i < 1000; ++i) thousand += e;
  EXPECT_EQ(cut_error_text(thousand), thousand);
  EXPECT_EQ(cut_error_text(thousand + "x"), thousand.substr(0, 999 * e.size()) + "\xE2\x80\xA6");
  EXPECT_EQ(cut_error_text(std::string(1000, 'a')), std::string(1000, 'a'));
  EXPECT_EQ(cut_error_text(std::string(1001, 'a')), std::string(999, 'a') + "\xE2\x80\xA6");
  EXPECT_EQ(cut_error_text(""), "");
  EXPECT_EQ(cut_error_text("Access is denied."), "Access is denied.");
}

TEST_F(Scripts, AFailingScriptFailsTheCommandWithItsText) {
  err_.emplace("FAKE_PS_STDERR", "  Access is denied.\r\n");
  status_.emplace("FAKE_PS_STATUS", "1");
  EXPECT_EQ(test::error_of(create()), "Could not create the shortcut: Access is denied.");
  // The icon file stays.
  EXPECT_EQ(std::distance(fs::directory_iterator(shortcuts()), fs::directory_iterator()), 1);
  EXPECT_EQ(test::error_of(call("register_app")), "Could not register Quillmora: Access is denied.");
  EXPECT_FALSE(fs::exists(home.data() / "registered.txt"));
}

TEST_F(Scripts, AFailingScriptFailsEveryShortcutCommandThatRunsIt) {
  stdout_is(R"([{"path":"C:\\d\\A.lnk","name":"A","where":"Desktop","args":"--launch ab12cd34","icon":""}])");
  err_.emplace("FAKE_PS_STDERR", "Access is denied.\r\n");
  status_.emplace("FAKE_PS_STATUS", "1");
  ok_.emplace("FAKE_PS_OK_NAME", "shortcuts-list.");
  write_text(shortcuts() / "ab12cd34.ico", png_to_ico(test::kPng));
  const auto act = [&](const std::string& action, const std::string& arg) {
    return call("manage_shortcut", {{"path", "C:\\d\\A.lnk"}, {"action", action}, {"arg", arg}});
  };
  EXPECT_EQ(test::error_of(act("account", "acc5")), "Could not change the shortcut: Access is denied.");
  EXPECT_EQ(test::error_of(act("icon", base64_encode(test::kPng))), "Could not change the shortcut: Access is denied.");
  EXPECT_EQ(test::error_of(call("set_taskbar_mode", {{"separate", true}})),
            "Could not change the shortcuts: Access is denied.");
  const std::string failed_icons = "Could not change the shortcut icons: Access is denied.";
  EXPECT_EQ(test::error_of(call("reissue_shortcut_icon", {{"instanceId", "ab12cd34"}})), failed_icons);
  EXPECT_EQ(test::error_of(
                call("refresh_shortcut_icon", {{"instanceId", "ab12cd34"}, {"iconPng", base64_encode(test::kPng)}})),
            failed_icons);
}

// An interpreter that refuses to run scripts (as a system policy does) fails every command that
// lists the shortcuts with its text: no empty list, no mode written, no "not found".
TEST_F(Scripts, ARefusingInterpreterFailsEveryCommandThatListsTheShortcuts) {
  stdout_is("");
  const std::string refusal =
      "File C:\\q\\shortcuts-list.ps1 cannot be loaded because running scripts is disabled on this system.";
  err_.emplace("FAKE_PS_STDERR", refusal + "\r\n");
  status_.emplace("FAKE_PS_STATUS", "1");
  const std::string failed = "Could not list the shortcuts: " + refusal;
  EXPECT_EQ(test::error_of(call("list_shortcuts")), failed);
  EXPECT_EQ(test::error_of(call("manage_shortcut", {{"path", "C:\\d\\A.lnk"}, {"action", "delete"}, {"arg", ""}})),
            failed);
  // The mode file is never written: neither created nor changed.
  EXPECT_EQ(test::error_of(call("set_taskbar_mode", {{"separate", true}})), failed);
  EXPECT_FALSE(fs::exists(home.data() / "taskbar-mode.txt"));
  write_text(home.data() / "taskbar-mode.txt", "together");
  EXPECT_EQ(test::error_of(call("set_taskbar_mode", {{"separate", true}})), failed);
  EXPECT_EQ(read_text(home.data() / "taskbar-mode.txt"), "together");
  EXPECT_EQ(call("get_taskbar_mode").value, "together");
}

// A run that made the desktop link and then failed names what it made and what not beside what
// failed; a printed path with no link there was not made.
TEST_F(Scripts, ACreateThatFailedHalfwayNamesTheLinkItMade) {
  const fs::path made = desktop() / link("My World");
  makes({made});
  stdout_is(made.string() + "\r\n" + (desktop() / link("Gone")).string() + "\r\n");
  err_.emplace("FAKE_PS_STDERR", "Access is denied.\r\n");
  status_.emplace("FAKE_PS_STATUS", "1");
  EXPECT_EQ(test::error_of(create()),
            "Could not create the shortcut: Access is denied. (already made: " + made.string() +
                "; not made: " + (applications() / link("My World")).string() + ")");
}

// Made only when made, per place asked and per run: a job that ends well having made the desktop
// link alone fails naming the place it left, and a link an earlier run left, printed again by a
// job that made nothing, counts for nothing.
TEST_F(Scripts, EveryPlaceAskedIsMadeByThisRun) {
  const fs::path on_desktop = desktop() / link("My World");
  const fs::path in_menu = applications() / link("My World");
  const std::string both = on_desktop.string() + "\n" + in_menu.string() + "\n";
  // An earlier run left the menu's link; this one makes the desktop's and prints both.
  write_text(in_menu, "left by an earlier run");
  makes({on_desktop});
  stdout_is(both);
  EXPECT_EQ(test::error_of(create()),
            "Could not create the shortcut: the script made only some of the shortcuts "
            "(already made: " +
                on_desktop.string() + "; not made: " + in_menu.string() + ")");
  // Both left by earlier runs, printed again, none made now.
  make_.reset();
  EXPECT_EQ(test::error_of(create()), "Could not create the shortcut: the script made no shortcut");
  // A place not asked is not looked for: its link, printed, is only what the script said.
  EXPECT_EQ(test::error_of(create({{"startMenu", false}})), "Could not create the shortcut: " + in_menu.string());
  // Each place made counts once, desktop first.
  makes({in_menu, on_desktop});
  stdout_is(in_menu.string() + "\n" + both + both);
  const Reply r = create();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, (Json{on_desktop.string(), in_menu.string()}));
}

// The list of what a failure made stays within the 1,000-character cut: the reason gives way.
TEST_F(Scripts, WhatAFailureMadeStaysWithinTheCut) {
  const fs::path made = desktop() / link("My World");
  makes({made});
  stdout_is(made.string() + "\n");
  err_.emplace("FAKE_PS_STDERR", std::string(1500, 'e'));
  status_.emplace("FAKE_PS_STATUS", "1");
  const std::string list =
      " (already made: " + made.string() + "; not made: " + (applications() / link("My World")).string() + ")";
  const std::string err = test::error_of(create());
  const std::string prefix = "Could not create the shortcut: ";
  ASSERT_TRUE(err.starts_with(prefix)) << err;
  const std::string text = err.substr(prefix.size());
  EXPECT_EQ(
      static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; })),
      kErrorTextChars)
      << err;
  EXPECT_TRUE(err.ends_with("e\xE2\x80\xA6" + list)) << err;
}

// An interpreter that refuses a script on its standard output, with nothing on standard error:
// the refusal is the command's text, never a link "already made" nor an empty reason; a failure
// that says nothing at all gives its exit code.
TEST_F(Scripts, ARefusalOnStandardOutputIsTheReason) {
  const std::string refusal =
      "File C:\\q\\make-shortcut.ps1 cannot be loaded because running scripts is disabled on this system.";
  stdout_is(refusal + "\r\n");
  status_.emplace("FAKE_PS_STATUS", "1");
  EXPECT_EQ(test::error_of(create()), "Could not create the shortcut: " + refusal);
  EXPECT_EQ(test::error_of(call("list_shortcuts")), "Could not list the shortcuts: " + refusal);
  EXPECT_EQ(test::error_of(call("set_taskbar_mode", {{"separate", true}})), "Could not list the shortcuts: " + refusal);
  EXPECT_EQ(test::error_of(call("register_app")), "Could not register Quillmora: " + refusal);

  // A link made before the refusal is named as made; the refusal stays the reason.
  const fs::path made = desktop() / link("My World");
  makes({made});
  stdout_is(made.string() + "\n" + refusal + "\n");
  EXPECT_EQ(test::error_of(create({{"startMenu", false}})),
            "Could not create the shortcut: " + refusal + " (already made: " + made.string() + ")");
  make_.reset();

  stdout_is("");
  status_.emplace("FAKE_PS_STATUS", "3");
  EXPECT_EQ(test::error_of(call("list_shortcuts")), "Could not list the shortcuts: the script ended with exit code 3");
}

TEST_F(Scripts, AMissingInterpreterIsTheCommandsError) {
  ScopedEnv missing("QM_POWERSHELL", (home.root() / "no-such-powershell").string());
  EXPECT_EQ(test::error_of(create()), "program not found");
  EXPECT_EQ(test::error_of(call("list_shortcuts")), "program not found");
}

TEST_F(Scripts, ListingReadsOnlyAJsonArray) {
  struct Row {
    std::string out;
    Json want;
  };
  const Json one = Json::array(
      {{{"path", "C:\\d\\A.lnk"}, {"name", "A"}, {"where", "Desktop"}, {"args", "--launch ab"}, {"icon", "x,0"}}});
  const std::vector<Row> rows = {
      {"\xEF\xBB\xBF\xEF\xBB\xBF" + one.dump() + "\r\n", one},
      {"  []  ", Json::array()},
      {"", Json::array()},
      {"{\"path\":\"x\"}", Json::array()},
      {"[1,2] trailing", Json::array()},
      {"[1,", Json::array()},
  };
  for (const auto& r : rows) {
    stdout_is(r.out);
    const Reply reply = call("list_shortcuts");
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value, r.want) << r.out;
  }
  // The listing script runs from the data folder.
  EXPECT_EQ(fs::path(argv().back()).parent_path(), home.data());
}

TEST_F(Scripts, TaskbarModeHandsTheListedPathsToTheStampingScript) {
  stdout_is(
      R"([{"path":"C:\\d\\A.lnk","args":"--launch ab"},{"path":"C:\\s\\B.lnk","args":"--launch cd --account x"}])");
  const Reply r = call("set_taskbar_mode", {{"separate", true}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, 2);
  EXPECT_EQ(read_text(home.data() / "taskbar-mode.txt"), "separate");
  EXPECT_EQ(read_text(record_ / "script"), shell_script_text("shortcut-aumid.ps1"));
  // The list of paths travels in one variable, a line feed between them.
  EXPECT_EQ(read_text(record_ / "vars" / "QM_LIST"), "C:\\d\\A.lnk\nC:\\s\\B.lnk");
}

// A restamp that fails leaves the mode file as it was, so the file, the reply and what start-up
// reads agree.
TEST_F(Scripts, AFailedRestampLeavesTheModeAsItWas) {
  stdout_is(R"([{"path":"C:\\d\\A.lnk","args":"--launch ab"}])");
  err_.emplace("FAKE_PS_STDERR", "C:\\d\\A.lnk: Access is denied.\r\n");
  status_.emplace("FAKE_PS_STATUS", "1");
  ok_.emplace("FAKE_PS_OK_NAME", "shortcuts-list.");
  const std::string failed = "Could not change the shortcuts: C:\\d\\A.lnk: Access is denied.";
  write_text(home.data() / "taskbar-mode.txt", "together");
  EXPECT_EQ(test::error_of(call("set_taskbar_mode", {{"separate", true}})), failed);
  EXPECT_EQ(read_text(home.data() / "taskbar-mode.txt"), "together");
  EXPECT_EQ(call("get_taskbar_mode").value, "together");
  fs::remove(home.data() / "taskbar-mode.txt");
  EXPECT_EQ(test::error_of(call("set_taskbar_mode", {{"separate", true}})), failed);
  EXPECT_FALSE(fs::exists(home.data() / "taskbar-mode.txt"));
}

TEST_F(Scripts, ManagerActionsRunTheirScripts) {
  stdout_is(R"([{"path":"C:\\d\\A.lnk","name":"A","where":"Desktop","args":"--launch ab","icon":""}])");
  const auto act = [&](const std::string& action, const std::string& arg) {
    return call("manage_shortcut", {{"path", "C:\\d\\A.lnk"}, {"action", action}, {"arg", arg}});
  };
  ASSERT_EQ(act("account", "acc5").value, "ok");
  EXPECT_EQ(read_text(record_ / "script"), shell_script_text("shortcut-setacc.ps1"));
  auto env = qm_env();
  EXPECT_NE(std::find(env.begin(), env.end(), "QM_ACC=acc5"), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(), "QM_LNK=C:\\d\\A.lnk"), env.end());
  ASSERT_EQ(act("icon", base64_encode(test::kPng)).value, "ok");
  EXPECT_EQ(read_text(record_ / "script"), shell_script_text("shortcut-seticon.ps1"));
  env = qm_env();
  const std::string ico = (shortcuts() / ("shortcut-" + icon_hash(png_to_ico(test::kPng)) + ".ico")).string();
  EXPECT_NE(std::find(env.begin(), env.end(), "QM_ICO=" + ico), env.end());
}

TEST_F(Scripts, RegistrationRunsOnceForTheSameProgramVersionAndIcon) {
  stdout_is("ok\n");
  makes(registration_files());
  write_text(shortcuts() / "quillmora-app-0000000000.ico", "old");
  write_text(shortcuts() / "quillmora-app-0000000000.png", "old");
  write_text(shortcuts() / "Quillmora-app-1111111111.ico", "not ours");
  const Reply first = call("register_app");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.value, true);
  EXPECT_EQ(read_text(record_ / "script"), shell_script_text("register-app.ps1"));
  const auto env = qm_env();
  EXPECT_NE(std::find(env.begin(), env.end(), "QM_VER=0.5.0"), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(), "QM_EXE=" + platform::current_exe()->string()), env.end());
  const std::string marker = read_text(home.data() / "registered.txt");
  EXPECT_TRUE(marker.starts_with(platform::current_exe()->string() + "|0.5.0|")) << marker;
  EXPECT_TRUE(marker.ends_with("|assoc1"));
  EXPECT_FALSE(fs::exists(shortcuts() / "quillmora-app-0000000000.ico"));
  EXPECT_FALSE(fs::exists(shortcuts() / "quillmora-app-0000000000.png"));
  EXPECT_TRUE(fs::exists(shortcuts() / "Quillmora-app-1111111111.ico"));
  const std::string hash = marker.substr(marker.size() - 17, 10);
  EXPECT_TRUE(fs::exists(shortcuts() / ("quillmora-app-" + hash + ".ico")));

  fs::remove_all(record_);
  EXPECT_EQ(call("register_app").value, false);
  EXPECT_FALSE(fs::exists(record_ / "argv"));
  // A moved program (another marker) registers again.
  write_text(home.data() / "registered.txt", "/elsewhere/quillmora|0.5.0|" + hash + "|assoc1");
  EXPECT_EQ(call("register_app").value, true);
}

// A registration whose script ends well is done only when the script made every entry it stands
// for in this run: none made, entries an earlier run left, or one of them made, is a failure that
// names what was not made, and no marker is written.
TEST_F(Scripts, ARegistrationThatMadeNothingIsNoSuccess) {
  stdout_is("ok\n");
  const auto files = registration_files();
  ASSERT_GE(files.size(), 2u);
  std::string all;
  for (const auto& f : files) all += (all.empty() ? "" : ", ") + f.string();
  EXPECT_EQ(test::error_of(call("register_app")), "Could not register Quillmora: the script did not make " + all);
  for (const auto& f : files) write_text(f, "left by an earlier run");
  EXPECT_EQ(test::error_of(call("register_app")), "Could not register Quillmora: the script did not make " + all);
  EXPECT_FALSE(fs::exists(home.data() / "registered.txt"));
  makes({files.front()});
  std::string rest;
  for (std::size_t i = 1; i < files.size(); ++i) rest += (rest.empty() ? "" : ", ") + files[i].string();
  EXPECT_EQ(test::error_of(call("register_app")), "Could not register Quillmora: the script did not make " + rest);
  EXPECT_FALSE(fs::exists(home.data() / "registered.txt"));
  makes(files);
  EXPECT_EQ(call("register_app").value, true);
  EXPECT_TRUE(fs::exists(home.data() / "registered.txt"));
}

}  // namespace
}  // namespace qm
