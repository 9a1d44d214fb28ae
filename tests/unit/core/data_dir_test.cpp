/*
 * Pins down how names, paths, sizes and copies in the data folder are handled, down to the text of
 * the errors. Pure conversions are checked against fixed values. Tests that touch the disk build a
 * small tree in a temporary home, call one function and read the tree back, so they do not depend
 * on each other's files. Failures are expected to name the path first and end with the system's
 * error number. Links, pipes and held files differ by platform, so those tests branch or stop
 * early where the system has no such thing.
 */
#include "core/data_dir.hpp"
#include "core/utf8_text.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/files.hpp"
#include "platform/folder_entries.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "support/held_file.hpp"
#include "support/links.hpp"
#include "support/temp_data.hpp"
#include "support/thrown.hpp"

namespace qm {
namespace {

using test::TempHomeTest;
using test::write_text;

// An empty result means the name was accepted, so one string comparison covers both outcomes.
std::string name_error(std::string_view name) {
  try {
    validate_name(name);
    return "";
  } catch (const Error& e) {
    return e.what();
  }
}

TEST(ValidateName, RefusesAndAccepts) {
  // Two dots are refused anywhere in a name, while one leading dot is fine: compare "my..world"
  // with ".hidden". The bytes c2 85 are a single control character, U+0085, which a search for
  // bytes below 0x20 would miss.
  const struct {
    // Built with an explicit length where needed, so "a\0b" keeps its three bytes; a plain char
    // pointer would end at "a".
    std::string name;
    bool ok;
  } rows[] = {
      {"", false},
      {"saves/x", false},
      {"a\\b", false},
      {"C:x", false},
      {"..", false},
      {"my..world", false},
      {".", false},
      {std::string("a\0b", 3), false},
      {"tab\there", false},
      {"del\x7f", false},
      {"c1\xc2\x85", false},
      {std::string("1.21\0\n", 6), false},
      {"1.21.4", true},
      {"New World (2)", true},
      {"abc12345", true},
      {".hidden", true},
      {"welt \xc3\xa4\xc3\xb6", true},
  };
  for (const auto& row : rows) {
    const std::string err = name_error(row.name);
    if (row.ok) {
      EXPECT_EQ(err, "") << row.name;
    } else {
      // Control characters are not repeated in the message (a NUL would cut it short).
      EXPECT_EQ(err, "invalid name: " + printable_text(row.name)) << row.name;
    }
  }
}

TEST(ValidateName, ALongNameIsCutInItsError) {
  const std::string hundred(100, 'n');
  // The name is 102 bytes and is refused for its two dots. The three dots expected here are the
  // mark of the cut after byte 100, not the end of the name.
  EXPECT_EQ(name_error(hundred + ".."), "invalid name: " + hundred + "...");
  EXPECT_EQ(name_error(std::string(10 << 20, 'z') + "/"), "invalid name: " + std::string(100, 'z') + "...");
  // Never inside a character: "é" is two bytes, and the cut at byte 100 would split the 50th.
  std::string accents;
  for (int i = 0; i < 60; ++i) accents += "\xc3\xa9";
  // The "x" takes byte 1, so the 50th accent would take bytes 100 and 101. It is dropped whole,
  // which leaves 49 accents, or 98 bytes, after the "x".
  EXPECT_EQ(name_error("x" + accents + ":"), "invalid name: x" + accents.substr(0, 98) + "...");
}

TEST(CheckContentFolder, OnlyTheThreeFolders) {
  EXPECT_EQ(check_content_folder("mods"), "mods");
  EXPECT_EQ(check_content_folder("resourcepacks"), "resourcepacks");
  EXPECT_EQ(check_content_folder("shaderpacks"), "shaderpacks");
  for (const char* bad : {"Mods", "config", "", "mods/"}) {
    // The inner catch checks the text and throws again, because EXPECT_THROW sees only the type,
    // and only if the exception leaves the block.
    EXPECT_THROW(
        {
          try {
            (void)check_content_folder(bad);
          } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "invalid folder");
            throw;
          }
        },
        Error);
  }
}

TEST_F(TempHomeTest, DataDirIsCreatedUnderRoaming) {
  // Must be checked before the call, or the test could not show that data_dir() itself creates the
  // folder.
  EXPECT_FALSE(fs::exists(home.data()));
  EXPECT_EQ(data_dir(), home.data());
  EXPECT_TRUE(fs::is_directory(home.data()));
}

TEST_F(TempHomeTest, InstanceDirChecksTheIdBeforeTouchingTheDataFolder) {
  EXPECT_THROW((void)instance_dir("a\\b"), Error);
  // The refused id left no data folder behind, so the check has to come before any call that
  // creates it.
  EXPECT_FALSE(fs::exists(home.data()));
  EXPECT_EQ(instance_dir("abc123"), home.data() / "instances" / "abc123");
  // A valid id yields only a path. The folder for instances is not made by asking for it.
  EXPECT_FALSE(fs::exists(home.data() / "instances"));
}

TEST(DataDir, UnknownWithoutAnyHome) {
  test::TempHome home;
  const char* vars[] = {"APPDATA", "XDG_CONFIG_HOME", "HOME"};
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* v : vars) {
    // The value is copied into a string before unsetenv, which may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv(v)) saved.emplace_back(v, old);
    ::unsetenv(v);
  }
  try {
    (void)data_dir();
    // Records the failure without leaving the function, so the variables are still restored below.
    ADD_FAILURE() << "expected a failure";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "unknown path");
  }
  // Later tests in this process share the environment. The temporary home was declared first, so
  // it is torn down only after this loop.
  for (const auto& [k, v] : saved) ::setenv(k.c_str(), v.c_str(), 1);
}

TEST_F(TempHomeTest, DirSizeCountsFiles) {
  const fs::path d = home.root() / "sized";
  // Nothing has created the folder yet: a missing one counts as zero instead of failing.
  EXPECT_EQ(dir_size(d), 0u);
  write_text(d / "ten.bin", "0123456789");
  fs::create_directories(d / "empty");
  EXPECT_EQ(dir_size(d), 10u);
  write_text(d / "sub" / "three.txt", "abc");
  EXPECT_EQ(dir_size(d), 13u);
}

TEST_F(TempHomeTest, DirSizeCountsNoLinkedFolder) {
  const fs::path d = home.root() / "sized";
  write_text(d / "ten.bin", "0123456789");
  write_text(d / "sub" / "three.txt", "abc");
  // A link is not followed into the 13 bytes it points at, and its own length is no content.
  test::make_link(d / "sub", d / "link");
  test::make_link(d / "ten.bin", d / "file-link");
  // 10 + 3 bytes. Following both links as well would give 13 + 3 + 10 = 26.
  EXPECT_EQ(dir_size(d), 13u);
}

TEST_F(TempHomeTest, CopyDirRecursiveReplacesAndKeeps) {
  const fs::path src = home.root() / "src";
  const fs::path dst = home.root() / "dst";
  write_text(src / "a.txt", "new");
  write_text(src / "deep" / "b.txt", "b");
  write_text(dst / "a.txt", "old");
  write_text(dst / "keep.txt", "keep");
  // The copy merges into the target: a file of the same name is replaced, and one that exists only
  // in the target stays.
  copy_dir_recursive(src, dst);
  EXPECT_EQ(test::read_text(dst / "a.txt"), "new");
  EXPECT_EQ(test::read_text(dst / "deep" / "b.txt"), "b");
  EXPECT_EQ(test::read_text(dst / "keep.txt"), "keep");
}

// Links are decided by the platform's listing: copied as links where a program may make one, left
// out elsewhere (Windows), never followed; pipes and devices are left out.
TEST_F(TempHomeTest, CopyDirRecursiveFollowsNoLinkAndSkipsSpecialFiles) {
  const fs::path src = home.root() / "src";
  const fs::path outside = home.root() / "secret.txt";
  write_text(outside, "private");
  write_text(home.root() / "secret" / "key.txt", "key");
  write_text(src / "real.txt", "content");
  write_text(src / "folder" / "inner.txt", "inner");
  test::make_link(src / "real.txt", src / "link.txt");
  test::make_link(outside, src / "out.txt");
  test::make_link(src / "folder", src / "folderlink");
  test::make_link(home.root() / "secret", src / "outfolder");
  std::vector<std::string> links = {"link.txt", "out.txt", "folderlink", "outfolder"};
#ifndef _WIN32
  // Reading this device never reaches an end, so a copy that followed the link would not finish.
  fs::create_symlink("/dev/zero", src / "zero");
  links.emplace_back("zero");
  // Opening a pipe to read blocks until a writer comes, so the copy must recognise it without
  // opening it.
  ASSERT_EQ(::mkfifo((src / "pipe").c_str(), 0644), 0);
  // A planted link at the target is replaced, never written through.
  fs::create_directories(home.root() / "out");
  fs::create_symlink(outside, home.root() / "out" / "real.txt");
#endif

  copy_dir_recursive(src, home.root() / "out");
  const fs::path out = home.root() / "out";
  EXPECT_EQ(test::read_text(out / "real.txt"), "content");
  EXPECT_EQ(test::read_text(out / "folder" / "inner.txt"), "inner");
  EXPECT_FALSE(platform::entry_info(out / "real.txt")->is_link);
  EXPECT_EQ(test::read_text(outside), "private");
  for (const auto& link : links) {
    // Asks about the entry itself; fs::exists would follow the link and answer for its target.
    const auto info = platform::entry_info(out / link);
    if (!platform::can_make_links()) {
      EXPECT_FALSE(info) << link;
      continue;
    }
    ASSERT_TRUE(info) << link;
    EXPECT_TRUE(info->is_link) << link;
    // The stored target is carried over unchanged, so a copied link still points where the source
    // link did, not into the copied tree.
    EXPECT_EQ(fs::read_symlink(out / link), fs::read_symlink(src / link)) << link;
  }
  EXPECT_FALSE(platform::entry_info(out / "pipe"));
}

TEST_F(TempHomeTest, CopyDirRecursiveMissingSourceFailsWithOsTextAndItsName) {
  try {
    copy_dir_recursive(home.root() / "missing", home.root() / "out");
    ADD_FAILURE();
  } catch (const Error& e) {
    const std::string text = e.what();
    EXPECT_TRUE(text.starts_with(path_to_string(home.root() / "missing") + ": ")) << text;
    // Windows answers a missing folder's listing with "path not found" (3), Wine with "file not found".
    EXPECT_TRUE(text.ends_with("(os error 2)") || (platform::windows_file_names() && text.ends_with("(os error 3)")))
        << text;
  }
}

TEST(FiletimeToUnix, Boundaries) {
  // The function takes the low 32 bits first, then the high ones.
  const auto ft = [](std::uint64_t t) {
    return filetime_to_unix(static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(t >> 32));
  };
  // Times before 1970 give 0 instead of wrapping round to a huge unsigned number.
  EXPECT_EQ(ft(0), 0u);
  EXPECT_EQ(ft(116444736000000000ULL), 0u);
  EXPECT_EQ(ft(116444736010000000ULL), 1u);
  // Ten million ticks make a second and the rest is dropped: 19,999,999 ticks past the epoch are
  // still second 1.
  EXPECT_EQ(ft(116444736019999999ULL), 1u);
  EXPECT_EQ(ft(116444736000000000ULL + 17'000'000'000'000'000ULL), 1'700'000'000u);
}

TEST(PathToString, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(path_to_string(utf8_path("/a/b c/\xc3\xa4.txt")), "/a/b c/\xc3\xa4.txt");
  // Bytes that are not UTF-8 in a name: Linux names only (Windows names are UTF-16).
  if (platform::windows_file_names()) return;
  EXPECT_EQ(path_to_string(fs::path("x\xff"
                                    "y")),
            "x\xEF\xBF\xBDy");
  // An encoded surrogate is not valid UTF-8, and each of its three bytes gets its own replacement
  // character.
  EXPECT_EQ(path_to_string(fs::path("\xed\xa0\x80")), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(ErrorText, OsForm) {
  EXPECT_EQ(error_text(std::error_code(2, std::generic_category())), "No such file or directory (os error 2)");
}

using FilesTest = test::TempHomeTest;

TEST_F(FilesTest, ReadFileOfAFolderIsNothing) {
  EXPECT_EQ(read_file(home.root(), Links::follow), std::nullopt);
  // The same folder that gives an empty optional above must raise an error here.
  EXPECT_THROW((void)read_file_or_throw(home.root(), Links::follow), Error);
  EXPECT_EQ(read_file(home.root() / "missing", Links::follow), std::nullopt);
}

TEST_F(FilesTest, WriteFileReplacingLeavesNoPart) {
  const fs::path f = home.root() / "deep" / "state.json";
  // The folder "deep" does not exist yet, so the first write also has to create it.
  write_file_replacing(f, "one", ".tmp");
  write_file_replacing(f, "two", ".tmp");
  EXPECT_EQ(test::read_text(f), "two");
  EXPECT_FALSE(fs::exists(home.root() / "deep" / "state.json.tmp"));
  // A target that is a folder cannot be replaced: the error names the OS failure, nothing stays beside it.
  fs::create_directories(home.root() / "dir");
  EXPECT_THROW(write_file_replacing(home.root() / "dir", "x"), Error);
  EXPECT_FALSE(fs::exists(home.root() / "dir.part"));
}

using test::thrown_text;

// A file that cannot be opened is named in the error, copied alone or with its folder, and no
// copy of it is left.
TEST_F(FilesTest, CopyFailuresNameTheFile) {
  const fs::path src = home.root() / "src";
  const fs::path missing = src / "missing.txt";
  // Makes the source folder exist, so the error below can only be about the missing file.
  write_text(src / "a.txt", "a");
  for (const bool fresh : {false, true}) {
    const std::string err = thrown_text([&] {
      if (fresh) {
        copy_file_fresh(missing, home.root() / "copy.txt", Links::never);
      } else {
        copy_file_safely(missing, home.root() / "copy.txt", Links::never);
      }
    });
    EXPECT_TRUE(err.starts_with(path_to_string(missing) + ": ")) << err;
    EXPECT_TRUE(err.ends_with("(os error 2)")) << err;
    EXPECT_FALSE(platform::entry_info(home.root() / "copy.txt"));
  }

  // Held open by another program (Windows): the sharing violation names the file.
  const fs::path held_file = src / "deep" / "held.txt";
  write_text(held_file, "held");
  // Has to stay alive through the loop below, as the file is meant to be held during both copies.
  const test::HeldFile held(held_file);
  if (!held.held()) return;
  for (const bool fresh : {false, true}) {
    // Each round gets its own target, so the second cannot find leftovers of the first.
    const fs::path out = home.root() / (fresh ? "fresh" : "over");
    const std::string err = thrown_text([&] { copy_dir_recursive(src, out, {}, fresh); });
    EXPECT_TRUE(err.starts_with(path_to_string(held_file) + ": ")) << err;
    EXPECT_TRUE(err.ends_with("(os error 32)")) << err;
    EXPECT_FALSE(platform::entry_info(out / "deep" / "held.txt"));
  }
}

}  // namespace
}  // namespace qm
