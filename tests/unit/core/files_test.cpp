// The one file discipline: private temporary names, exclusive creation, no writes through links,
// the bounded reader, and a full disk.
#include "core/files.hpp"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "platform/folder_entries.hpp"
#include "support/links.hpp"
#ifndef _WIN32
#include "support/small_disk.hpp"
#endif
#include "support/temp_data.hpp"
#include "support/thrown.hpp"

namespace qm {
namespace {

using test::read_text;
using test::TempHomeTest;
using test::write_text;

using test::thrown_text;

// Making a temporary name records its writer in the data folder: a home of the test's own.
class TemporaryNames : public TempHomeTest {};

TEST_F(TemporaryNames, AreUniqueRecognisedAndShortEnough) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string name = temporary_path_for("dir/options.txt").filename().string();
    EXPECT_TRUE(seen.insert(name).second) << name;
    EXPECT_TRUE(is_temporary_name(name)) << name;
    EXPECT_EQ(temporary_name_writer(name), writer_tag());
  }
  EXPECT_TRUE(writer_part_suffix().ends_with(".part"));
  // A player's own file named like the old fixed names is never taken for one of ours.
  for (const char* name :
       {"clash.qminst.part", "y.json.part", "state.tmp", "a.qm-1-zz-2.part", "a.qm-12-0123abcd.part"}) {
    EXPECT_FALSE(is_temporary_name(name)) << name;
  }
  const std::string longest(255, 'x');
  EXPECT_LE(temporary_path_for(longest).filename().string().size(), 255u);
}

TEST_F(TempHomeTest, WritesNeverGoThroughPlantedLinks) {
  const fs::path dir = home.root() / "inst";
  const fs::path outside = home.root() / "outside.txt";
  write_text(outside, "private");
  fs::create_directories(dir);
  // The old fixed temporary names and the target itself as links out.
  test::make_link(outside, dir / "options.txt.part");
  test::make_link(outside, dir / "options.txt.quillmora-old");
  test::make_link(outside, dir / "options.txt");

  if (platform::can_make_links()) {
    keep_old_copy(dir / "options.txt");
    EXPECT_TRUE(test::is_link(dir / "options.txt.quillmora-old"));  // kept as the link it was
  } else {
    // Windows lets no program make a link (and its C++ library reads none): the link is refused by
    // name, never followed.
    EXPECT_EQ(thrown_text([&] { keep_old_copy(dir / "options.txt"); }),
              path_to_string(dir / "options.txt") +
                  " is a link to another place: Quillmora does not follow it, and this system does not let it copy a "
                  "link");
    EXPECT_EQ(read_text(outside), "private");
  }
  write_file_replacing(dir / "options.txt", "new");
  EXPECT_FALSE(test::is_link(dir / "options.txt"));
  EXPECT_EQ(read_text(dir / "options.txt"), "new");

  write_text(dir / "a.txt", "old a");
  test::make_link(outside, dir / "a.txt.quillmora-old");
  keep_old_copy(dir / "a.txt");
  EXPECT_FALSE(test::is_link(dir / "a.txt.quillmora-old"));
  EXPECT_EQ(read_text(dir / "a.txt.quillmora-old"), "old a");

  copy_file_safely(dir / "a.txt", dir / "options.txt.part", Links::never);
  EXPECT_FALSE(test::is_link(dir / "options.txt.part"));
  EXPECT_EQ(read_text(outside), "private");

  // A new file never replaces anything, a link included: the name is refused (in the system's own
  // words) and the file keeps its bytes.
  EXPECT_TRUE(thrown_text([&] { write_new_file(dir / "options.txt.part", "x"); })
                  .starts_with(path_to_string(dir / "options.txt.part") + ": "));
  EXPECT_EQ(read_text(dir / "options.txt.part"), "old a");
  EXPECT_EQ(read_text(outside), "private");
  for (fs::directory_iterator it(dir), end; it != end; ++it) {
    EXPECT_FALSE(is_temporary_name(it->path().filename().string())) << it->path();
  }
}

TEST_F(TempHomeTest, ThreadsWritingOneFileLeaveOneWholeVersion) {
  const fs::path target = home.root() / "state.json";
  std::vector<std::string> versions;
  for (int i = 0; i < 6; ++i) versions.push_back(std::string(200000 + i * 1000, static_cast<char>('a' + i)));
  std::vector<std::jthread> writers;
  for (const auto& v : versions) {
    writers.emplace_back([&target, &v] {
      for (int round = 0; round < 20; ++round) write_file_replacing(target, v);
    });
  }
  for (int i = 0; i < 200; ++i) {
    if (const auto now = read_file(target, Links::follow)) {
      EXPECT_NE(std::find(versions.begin(), versions.end(), *now), versions.end());
    }
  }
  writers.clear();
  EXPECT_NE(std::find(versions.begin(), versions.end(), read_text(target)), versions.end());
  for (fs::directory_iterator it(home.root()), end; it != end; ++it) {
    EXPECT_FALSE(is_temporary_name(it->path().filename().string())) << it->path();
  }
}

#ifndef _WIN32  // a FIFO and a link to a Linux device
// Every synchronous reader refuses what is no regular file, without waiting, and stops at its cap.
TEST_F(TempHomeTest, BoundedReaderRefusesSpecialFilesAndOversize) {
  const fs::path dir = home.root();
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_directories(dir / "folder");
  fs::create_directory_symlink(dir / "folder", dir / "folderlink");
  write_text(dir / "big", std::string(2000, 'x'));
  write_text(dir / "ok", "fine");
  fs::create_symlink(dir / "ok", dir / "oklink");

  const struct {
    const char* name;
    const char* expect;
  } rows[] = {
      {"fifo", " is not a regular file"},    {"zero", " is not a regular file"},
      {"folder", " is not a regular file"},  {"folderlink", " is not a regular file"},
      {"big", " is bigger than 1000 bytes"}, {"missing", "No such file or directory (os error 2)"},
  };
  for (const auto& row : rows) {
    const std::string text = thrown_text([&] { (void)read_file_bounded(dir / row.name, 1000, Links::follow); });
    EXPECT_NE(text.find(row.expect), std::string::npos) << row.name << ": " << text;
    EXPECT_FALSE(read_file(dir / row.name, Links::follow) && std::string(row.name) != "big") << row.name;
    EXPECT_FALSE(read_file_head(dir / row.name, 10, Links::follow) && std::string(row.name) != "big") << row.name;
  }
  EXPECT_EQ(read_file_bounded(dir / "oklink", 1000, Links::follow), "fine");
  EXPECT_NE(
      thrown_text([&] { (void)read_file_bounded(dir / "oklink", 1000, Links::never); }).find("not a regular file"),
      std::string::npos);
  EXPECT_EQ(read_file_head(dir / "big", 5, Links::never).value_or(""), "xxxxx");
  // The copy refuses the same things and leaves nothing behind.
  for (const char* name : {"fifo", "zero", "folder"}) {
    EXPECT_FALSE(thrown_text([&] { copy_file_safely(dir / name, dir / "copy", Links::follow); }).empty()) << name;
    EXPECT_FALSE(fs::exists(dir / "copy"));
  }
}

// A socket is refused as a pipe is, not as a device that is not there.
TEST_F(TempHomeTest, BoundedReaderRefusesASocketAsAPipe) {
  const fs::path sock = home.root() / "s";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.native().size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.native().size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  const std::string text = thrown_text([&] { (void)read_file_bounded(sock, 1000, Links::never); });
  ::close(fd);
  EXPECT_EQ(text, path_to_string(sock) + " is not a regular file");
}
#endif

TEST(PagePaths, NulIsRefused) {
  EXPECT_EQ(thrown_text([] { refuse_nul(std::string("secret.txt\0/innocent.jar", 24)); }), "invalid path");
  EXPECT_EQ(thrown_text([] { refuse_nul("plain/path"); }), "");
}

#ifndef _WIN32  // a small tmpfs
// A full disk: a small tmpfs when this test may mount one.
class FullDiskTest : public TempHomeTest {
 protected:
  void SetUp() override {
    if (!disk_.mounted()) GTEST_SKIP() << "no small file system can be mounted here";
  }
  fs::path mount_ = home.root() / "small";
  test::SmallDisk disk_{mount_};
};

TEST_F(FullDiskTest, ReportsNoSpaceAndKeepsTheOldFiles) {
  const fs::path file = mount_ / "options.txt";
  write_file_replacing(file, std::string(15000, 'a'));
  keep_old_copy(file);
  const std::string big(100000, 'b');
  const std::string text = thrown_text([&] { write_file_replacing(file, big); });
  EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
  EXPECT_EQ(read_text(file), std::string(15000, 'a'));
  // The old copy is never cut short by a failed refresh.
  write_text(home.root() / "huge", std::string(50000, 'c'));
  write_file_replacing(file, std::string(28000, 'd'));
  const std::string copy_text = thrown_text([&] { keep_old_copy(file); });
  EXPECT_NE(copy_text.find("No space left on device"), std::string::npos) << copy_text;
  EXPECT_EQ(read_text(mount_ / "options.txt.quillmora-old"), std::string(15000, 'a'));
  const std::string copy_err = thrown_text([&] { copy_file_safely(home.root() / "huge", mount_ / "x", Links::never); });
  EXPECT_NE(copy_err.find("No space left on device"), std::string::npos) << copy_err;
  for (fs::directory_iterator it(mount_), end; it != end; ++it) {
    EXPECT_FALSE(is_temporary_name(it->path().filename().string())) << it->path();
  }
}
#endif

}  // namespace
}  // namespace qm
