// The hand-over of an archive path through the inbox folder, and the single-instance check.
#include <gtest/gtest.h>

#include <regex>

#include "app/inbox.hpp"
#include "app/startup.hpp"
#include "core/data_dir.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::read_text;
using test::write_text;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Inbox : public test::TempHomeTest {
 protected:
  fs::path inbox() const { return home.data() / "inbox"; }
};

TEST_F(Inbox, WritesThePathExactlyUnderTheTimeOfWriting) {
  const std::string path = "D:\\Spiele\\Überpack.QMINST";
  const auto before = inbox_stamp_now();
  ASSERT_TRUE(write_inbox_file(inbox(), path));
  const auto after = inbox_stamp_now();
  const auto names = names_in(inbox());
  ASSERT_EQ(names.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(names[0], m, std::regex(R"((\d+)\.txt)"))) << names[0];
  const auto stamp = std::stoull(m[1]);
  EXPECT_EQ(stamp % 100, 0u);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_EQ(read_text(inbox() / names[0]), path);
}

TEST_F(Inbox, ANameInUseTakesTheNextNumber) {
  // A finished file and another writer's unfinished file both hold their numbers.
  write_text(inbox() / "1000.txt", "first");
  write_text(inbox() / "1100.tmp", "");
  ASSERT_TRUE(write_inbox_file(inbox(), "second.qminst", 1000));
  ASSERT_TRUE(write_inbox_file(inbox(), "third.qminst", 1000));
  EXPECT_EQ(names_in(inbox()), (std::vector<std::string>{"1000.txt", "1100.tmp", "1200.txt", "1300.txt"}));
  EXPECT_EQ(read_text(inbox() / "1000.txt"), "first");
  EXPECT_EQ(read_text(inbox() / "1200.txt"), "second.qminst");
  EXPECT_EQ(read_text(inbox() / "1300.txt"), "third.qminst");
}

TEST_F(Inbox, AFailedWriteLeavesNothingAndSaysSo) {
  write_text(inbox(), "a file where the folder should be");
  EXPECT_FALSE(write_inbox_file(inbox(), "x.qminst"));
  EXPECT_EQ(read_text(inbox()), "a file where the folder should be");
}

class SingleInstanceCheck : public test::TempHomeTest {};

TEST_F(SingleInstanceCheck, FirstTakesTheLockOthersRunOnOrHandOver) {
  const auto data = startup_data_folder();
  ASSERT_EQ(data, home.data());

  auto first = check_single_instance(data, std::nullopt);
  EXPECT_EQ(first.outcome, InstanceCheck::locked);
  EXPECT_TRUE(first.lock);
  EXPECT_TRUE(fs::exists(home.data() / "main.lock"));

  auto plain = check_single_instance(data, std::nullopt);
  EXPECT_EQ(plain.outcome, InstanceCheck::second_copy);
  EXPECT_FALSE(plain.lock);
  EXPECT_TRUE(names_in(home.data() / "inbox").empty());

  // An absolute path of this system, handed over as it is.
  const std::string pack = path_to_string(home.root() / "pack.qminst");
  auto archive = check_single_instance(data, pack);
  EXPECT_EQ(archive.outcome, InstanceCheck::handed_over);
  const auto names = names_in(home.data() / "inbox");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(read_text(home.data() / "inbox" / names[0]), pack);

  // Once the holder ends, the next start gets the lock and writes no hand-over.
  first.lock.reset();
  auto next = check_single_instance(data, path_to_string(home.root() / "other.qminst"));
  EXPECT_EQ(next.outcome, InstanceCheck::locked);
  EXPECT_EQ(names_in(home.data() / "inbox").size(), 1u);
}

// The running copy has its own working folder: a relative path is handed over made absolute
// against the second start's folder.
TEST_F(SingleInstanceCheck, RelativeArchivePathIsHandedOverAbsolute) {
  auto holder = check_single_instance(home.data(), std::nullopt);
  ASSERT_EQ(holder.outcome, InstanceCheck::locked);
  const fs::path cwd = fs::current_path();
  fs::create_directories(home.root() / "Downloads");
  fs::current_path(home.root() / "Downloads");
  const auto second = check_single_instance(home.data(), "Big Pack.qminst");
  fs::current_path(cwd);
  EXPECT_EQ(second.outcome, InstanceCheck::handed_over);
  const auto names = names_in(home.data() / "inbox");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(read_text(home.data() / "inbox" / names[0]), (home.root() / "Downloads" / "Big Pack.qminst").string());
}

TEST_F(SingleInstanceCheck, AFailedHandOverOpensAWindowInstead) {
  auto holder = check_single_instance(home.data(), std::nullopt);
  ASSERT_EQ(holder.outcome, InstanceCheck::locked);
  write_text(home.data() / "inbox", "not a folder");
  EXPECT_EQ(check_single_instance(home.data(), "/tmp/pack.qminst").outcome, InstanceCheck::second_copy);
}

TEST_F(SingleInstanceCheck, NoDataFolderMeansNoLockAndNoHandOver) {
  EXPECT_EQ(check_single_instance(std::nullopt, "/tmp/pack.qminst").outcome, InstanceCheck::no_data_folder);
  EXPECT_FALSE(fs::exists(home.data()));
}

}  // namespace
}  // namespace qm
