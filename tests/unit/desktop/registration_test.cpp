// Registration, autostart and uninstall on this system: the menu entries, the ".qminst" MIME
// type, the XDG autostart entry.
#include <gtest/gtest.h>

#include "desktop/shell_jobs.hpp"
#include "desktop_fixture.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

using test::read_text;
using test::write_text;

// Drives registration, the file type's default handler and autostart through the launcher's
// commands, then reads back the files they leave under the fixture's folders. The reply of
// register_app is part of the contract: true when it did the work, false when the marker in
// registered.txt and the files it stands for are already in place. Tests therefore delete the
// marker or one of those files to make it run again. The cleanup command line is compared as plain
// text and never run.
class Registration : public test::DesktopTest {};

TEST_F(Registration, RegistersMenuEntriesAndTheFileType) {
  const std::string exe = platform::current_exe()->string();
  ASSERT_EQ(call("register_app").value, true);
  const std::string main = read_text(applications() / "com.ostrevik.quillmora.desktop");
  // The line feeds at both ends make the search match a whole line, so an Exec with further
  // arguments would fail.
  EXPECT_NE(main.find("\nExec=" + exe + " %f\n"), std::string::npos) << main;
  EXPECT_NE(main.find("\nMimeType=application/x-quillmora-instance;\n"), std::string::npos);
  EXPECT_NE(main.find("\nStartupWMClass=Quillmora.Launcher\n"), std::string::npos);
  EXPECT_NE(
      read_text(applications() / "com.ostrevik.quillmora-uninstall.desktop").find("\nExec=" + exe + " --uninstall\n"),
      std::string::npos);
  const std::string mime = read_text(home.root() / "local" / "mime" / "packages" / "quillmora.xml");
  EXPECT_NE(mime.find("<glob pattern=\"*.qminst\"/>"), std::string::npos);
  // The menu entries name the PNG of the program icon's largest picture.
  const auto icon_at = main.find("\nIcon=");
  ASSERT_NE(icon_at, std::string::npos);
  // "\nIcon=" is 6 characters long, so the value starts at icon_at + 6. With icon_at 100 and the
  // next line feed at 130, the length is 130 - 100 - 6 = 24.
  const fs::path icon = main.substr(icon_at + 6, main.find('\n', icon_at + 6) - icon_at - 6);
  EXPECT_EQ(icon.extension(), ".png");
  const std::string png = read_text(icon);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Width and height are big-endian at bytes 16 to 23, and 0 0 1 0 reads as 1 * 256. The explicit
  // length 8 is needed because the literal starts with a zero byte, where a plain C string would
  // end.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\1\0\0\0\1\0", 8));  // 256 by 256
  EXPECT_EQ(call("register_app").value, false);
}

TEST_F(Registration, InstanceShortcutsNeverTakeTheProgramsOwnEntries) {
  const std::string exe = platform::current_exe()->string();
  const fs::path main = applications() / "com.ostrevik.quillmora.desktop";
  const fs::path remove = applications() / "com.ostrevik.quillmora-uninstall.desktop";
  // An entry of an earlier version gives way; an instance shortcut of that name stays.
  write_text(applications() / "Quillmora.desktop", "[Desktop Entry]\nType=Application\nExec=" + exe + " %f\n");
  ASSERT_EQ(call("register_app").value, true);
  EXPECT_FALSE(fs::exists(applications() / "Quillmora.desktop"));
  const std::string entry = read_text(main);

  // With the desktop turned off, value[0] is the menu link. Deleting it would take the program's
  // own entry along if both shared a file.
  for (const char* name : {"Quillmora", "Uninstall Quillmora"}) {
    const Reply made = create({{"name", name}, {"desktop", false}});
    ASSERT_TRUE(made.ok) << made.error;
    ASSERT_TRUE(call("manage_shortcut", {{"path", made.value[0]}, {"action", "delete"}, {"arg", ""}}).ok);
  }
  EXPECT_EQ(read_text(main), entry);
  EXPECT_TRUE(fs::exists(remove));

  // A rename cannot take an entry's name either, even while the entry is missing.
  const Reply made = create({{"name", "Mine"}, {"desktop", false}});
  ASSERT_TRUE(made.ok);
  // With the file gone, the refusal can only come from the name itself, not from a clash with an
  // existing file. The second name also shows that letter case does not matter.
  fs::remove(main);
  for (const char* name : {"com.ostrevik.quillmora", "COM.ostrevik.Quillmora-uninstall"}) {
    EXPECT_EQ(test::error_of(call("manage_shortcut", {{"path", made.value[0]}, {"action", "rename"}, {"arg", name}})),
              "That name is taken by Quillmora itself. Choose another");
  }
  // Registration finds the missing entry and makes it again, though its marker is unchanged.
  EXPECT_EQ(call("register_app").value, true);
  EXPECT_EQ(read_text(main), entry);
  // The MIME package counts like the menu entry: its loss alone makes registration run again, and
  // the call after that finds nothing to do.
  fs::remove(home.root() / "local" / "mime" / "packages" / "quillmora.xml");
  EXPECT_EQ(call("register_app").value, true);
  EXPECT_EQ(call("register_app").value, false);
}

TEST_F(Registration, TheProgramIsTheDefaultApplicationOfItsFileType) {
  const fs::path list = home.root() / "roaming" / "mimeapps.list";
  const std::string exe = platform::current_exe()->string();
  const std::string mine = "application/x-quillmora-instance=com.ostrevik.quillmora.desktop;\n";
  // Without a list the program starts one; the player's other choices stay.
  ASSERT_EQ(call("register_app").value, true);
  EXPECT_EQ(read_text(list), "[Default Applications]\n" + mine);
  const std::string others =
      "[Default Applications]\ntext/plain=editor.desktop;\n\n[Added Associations]\nimage/png=v.desktop;\n";
  write_text(list, others);
  // Without its marker registration runs again, this time against a list that holds other choices.
  fs::remove(home.data() / "registered.txt");
  ASSERT_EQ(call("register_app").value, true);
  // The new line goes at the end of its own section, before the blank line. At the end of the file
  // it would fall under Added Associations.
  EXPECT_EQ(read_text(list), "[Default Applications]\ntext/plain=editor.desktop;\n" + mine +
                                 "\n[Added Associations]\nimage/png=v.desktop;\n");
  // Unregistering takes only this program's entry away.
  const auto run = run_script_natively("unregister-app.ps1", {{"QM_EXE", exe}});
  EXPECT_EQ(run.status, 0) << run.error_output;
  EXPECT_EQ(read_text(list), others);
  EXPECT_FALSE(fs::exists(applications() / "com.ostrevik.quillmora.desktop"));
  // A handler the player chose stays.
  write_text(list, "[Default Applications]\napplication/x-quillmora-instance=other.desktop;\n");
  // The menu entry is already gone here, and a second unregistration still ends with status 0.
  EXPECT_EQ(run_script_natively("unregister-app.ps1", {{"QM_EXE", exe}}).status, 0);
  EXPECT_EQ(read_text(list), "[Default Applications]\napplication/x-quillmora-instance=other.desktop;\n");
}

TEST_F(Registration, AutostartOnAndOff) {
  const fs::path entry = home.root() / "roaming" / "autostart" / "quillmora.desktop";
  EXPECT_EQ(autostart_entry_path(), entry);
  EXPECT_EQ(call("get_autostart").value, false);
  EXPECT_TRUE(call("set_autostart", {{"on", false}}).ok);  // nothing to remove: no failure
  ASSERT_TRUE(call("set_autostart", {{"on", true}}).ok);
  EXPECT_EQ(call("get_autostart").value, true);
  const std::string text = read_text(entry);
  EXPECT_NE(text.find("\nExec=" + platform::current_exe()->string() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nX-GNOME-Autostart-enabled=true\n"), std::string::npos);
  ASSERT_TRUE(call("set_autostart", {{"on", false}}).ok);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(call("get_autostart").value, false);
  // A place that cannot hold the entry is the fixed refusal, naming this system's place.
  fs::remove_all(home.root() / "roaming" / "autostart");
  // A plain file in the folder's place blocks the entry even for root, whom permission bits would
  // not stop.
  write_text(home.root() / "roaming" / "autostart", "a file where the folder belongs");
  EXPECT_EQ(test::error_of(call("set_autostart", {{"on", true}})), "Could not change the startup entry");
  EXPECT_EQ(call("get_autostart").value, false);
}

TEST(CleanupLine, PathsTravelOnlyInTheEnvironment) {
#ifdef _WIN32
  // Three pings about a second apart wait roughly two seconds, as the sleep does below.
  EXPECT_EQ(
      platform::cleanup_command_line(true, true),
      "ping 127.0.0.1 -n 3 >nul & rmdir /S /Q \"%QM_DATA%\" & rmdir /S /Q \"%QM_LOCAL%\" & del /F /Q \"%QM_EXE%\"");
  return;
#endif
  // The line holds only variable names. The shell expands them inside double quotes, so blanks or
  // quotes in a path do not split it, and "--" keeps a leading dash from being read as an option.
  EXPECT_EQ(platform::cleanup_command_line(true, true),
            "sleep 2; rm -rf -- \"$QM_DATA\"; rm -rf -- \"$QM_LOCAL\"; rm -f -- \"$QM_EXE\"");
  EXPECT_EQ(platform::cleanup_command_line(false, false), "sleep 2; rm -f -- \"$QM_EXE\"");
}

}  // namespace
}  // namespace qm
