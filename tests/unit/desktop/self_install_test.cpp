// The first-start installation: the program copied into the install folder, links repointed, the
// installed copy started; no second installation from the installed place.
#include <gtest/gtest.h>

#include "desktop/registration.hpp"
#include "desktop/self_install.hpp"
#include "desktop_fixture.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

using test::read_text;
using test::write_text;

class SelfInstall : public test::DesktopTest {
 protected:
  // A small program standing in for the downloaded launcher: it writes a mark when it runs.
  fs::path downloaded() {
    const fs::path p = home.root() / "Downloads" / "quillmora";
    write_text(p, "#!/bin/sh\necho started > \"$QM_MARK\"\n");
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }
  fs::path local() const { return home.root() / "local"; }
  fs::path mark_ = home.root() / "mark";
  test::ScopedEnv mark_env_{"QM_MARK", mark_.string()};
};

TEST_F(SelfInstall, InstallsRepointsAndStartsTheCopy) {
  const fs::path program = downloaded();
  write_text(desktop() / "Play.desktop", "[Desktop Entry]\nType=Application\nExec=" + program.string() +
                                             " --launch ab12\nPath=/old\nIcon=/pic.png\n");
  write_text(desktop() / "Firefox.desktop", "[Desktop Entry]\nType=Application\nExec=/usr/bin/firefox\n");
  // A link whose picture is the old program file gets the new one's.
  write_text(desktop() / "Menu.desktop",
             "[Desktop Entry]\nType=Application\nExec=" + program.string() + "\nIcon=" + program.string() + "\n");
  ASSERT_TRUE(self_install(program, local()));
  const fs::path installed = local() / "Programs" / "Quillmora" / "quillmora";
  EXPECT_EQ(read_text(installed), read_text(program));
  EXPECT_NE(fs::status(installed).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_TRUE(test::wait_for([&] { return read_text(mark_) == "started\n"; }));
  const std::string link = read_text(desktop() / "Play.desktop");
  EXPECT_NE(link.find("Exec=" + installed.string() + " --launch ab12\n"), std::string::npos) << link;
  EXPECT_NE(link.find("Path=" + installed.parent_path().string() + "\n"), std::string::npos);
  EXPECT_NE(link.find("StartupWMClass=Quillmora.ab12\n"), std::string::npos);
  EXPECT_NE(link.find("Icon=/pic.png\n"), std::string::npos) << link;
  const std::string menu = read_text(desktop() / "Menu.desktop");
  EXPECT_NE(menu.find("Icon=" + installed.string() + "\n"), std::string::npos) << menu;
  EXPECT_EQ(read_text(desktop() / "Firefox.desktop"), "[Desktop Entry]\nType=Application\nExec=/usr/bin/firefox\n");
  // No script or temporary file is left in the install folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(installed.parent_path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"quillmora", "quillmora.version"}));
}

TEST_F(SelfInstall, AProgramLargerThanTheFileReadersTakeIsCopiedWhole) {
  const fs::path program = home.root() / "Downloads" / "quillmora";
  write_text(program, "#!/bin/sh\necho started > \"$QM_MARK\"\nexit 0\n");
  fs::resize_file(program, (96ull << 20) + 3);  // the rest reads as zero bytes
  fs::permissions(program, fs::perms::owner_all);
  ASSERT_TRUE(self_install(program, local()));
  const fs::path installed = local() / "Programs" / "Quillmora" / "quillmora";
  EXPECT_EQ(fs::file_size(installed), (96ull << 20) + 3);
  EXPECT_TRUE(test::wait_for([&] { return read_text(mark_) == "started\n"; }));
}

TEST_F(SelfInstall, TheInstalledCopyAndAMissingFolderDoNotInstall) {
  const fs::path installed = local() / "Programs" / "Quillmora" / "quillmora";
  write_text(installed, "x");
  EXPECT_FALSE(self_install(installed, local()));
  // Where names are compared without letter case, another case of the same path is the same place.
  if (platform::windows_file_names()) {
    EXPECT_FALSE(self_install(local() / "PROGRAMS" / "quillmora" / "Quillmora", local()));
  }
  EXPECT_FALSE(self_install(downloaded(), std::nullopt));
  EXPECT_EQ(read_text(installed), "x");
}

// The system names the running program by its resolved path; the local data folder may be reached
// through a link or written with "//" or "/./". The installed copy started from any of these
// spellings runs, instead of installing itself again (and again, for ever).
TEST_F(SelfInstall, TheInstalledCopyIsFoundUnderAnySpellingOfTheFolder) {
  const fs::path real = home.root() / "real-local";
  const fs::path installed = real / "Programs" / "Quillmora" / "quillmora";
  write_text(installed, "#!/bin/sh\necho started > \"$QM_MARK\"\n");
  fs::permissions(installed, fs::perms::owner_all);
  const fs::path linked = home.root() / "linked-local";
  fs::create_directory_symlink(real, linked);
  const std::string text = real.string();
  for (const fs::path& spelling : {linked, fs::path(text.substr(0, text.rfind('/')) + "//real-local"),
                                   fs::path(text + "/./"), fs::path(text + "/../real-local")}) {
    SCOPED_TRACE(spelling.string());
    EXPECT_FALSE(self_install(installed, spelling));
  }
  EXPECT_FALSE(fs::exists(mark_));
}

// A copy of the installed program that runs is ended before the file is replaced, whatever
// spelling of its folder the installation uses.
TEST_F(SelfInstall, RunningCopiesAreFoundThroughALink) {
  const fs::path real = home.root() / "real-local";
  const fs::path installed = real / "Programs" / "Quillmora" / "quillmora";
  fs::create_directories(installed.parent_path());
  fs::copy_file("/bin/sleep", installed);
  const fs::path linked = home.root() / "linked-local";
  fs::create_directory_symlink(real, linked);
  for (const fs::path& spelling : {linked / "Programs" / "Quillmora" / "quillmora",
                                   fs::path(real.string() + "/.//Programs/Quillmora/quillmora")}) {
    SCOPED_TRACE(spelling.string());
    platform::SpawnOptions o;
    o.program = installed;
    o.args = {"30"};
    const auto p = platform::spawn(o);
    platform::stop_installed_copies(spelling);
    EXPECT_TRUE(test::wait_for([&] { return !fs::exists("/proc/" + std::to_string(p.pid) + "/exe"); }));
    (void)platform::wait_process(p.pid);
  }
}

TEST_F(SelfInstall, ANewerInstalledVersionIsNotReplaced) {
  const fs::path installed = local() / "Programs" / "Quillmora" / "quillmora";
  write_text(installed, "newer");
  write_text(installed.parent_path() / "quillmora.version", "0.10.0");
  EXPECT_FALSE(self_install(downloaded(), local()));
  EXPECT_EQ(read_text(installed), "newer");
  // Left for the pages to ask about; the player's yes installs over it.
  EXPECT_EQ(newer_installed(), std::optional<std::string>("0.10.0"));
  EXPECT_TRUE(self_install(downloaded(), local(), true));
  EXPECT_EQ(read_text(installed), read_text(downloaded()));
  EXPECT_EQ(read_text(installed.parent_path() / "quillmora.version"), std::string(kProgramVersion));
  EXPECT_TRUE(test::wait_for([&] { return read_text(mark_) == "started\n"; }));
  fs::remove(mark_);
  write_text(installed, "newer");
  write_text(installed.parent_path() / "quillmora.version", "0.4.9");
  fs::remove(mark_);
  EXPECT_TRUE(self_install(downloaded(), local()));
  EXPECT_NE(read_text(installed), "newer");
  EXPECT_TRUE(test::wait_for([&] { return read_text(mark_) == "started\n"; }));
}

TEST_F(SelfInstall, AVersionFileWithoutTheProgramNamesNothingInstalled) {
  // What an uninstall of an earlier version left: the version, no program.
  const fs::path folder = local() / "Programs" / "Quillmora";
  write_text(folder / "quillmora.version", "0.10.0");
  ASSERT_TRUE(self_install(downloaded(), local()));
  EXPECT_EQ(read_text(folder / "quillmora.version"), std::string(kProgramVersion));
  EXPECT_TRUE(test::wait_for([&] { return read_text(mark_) == "started\n"; }));
}

}  // namespace
}  // namespace qm
