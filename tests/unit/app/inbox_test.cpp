// The hand-over of an archive path or a start request through the inbox folder, and the
// single-instance check.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "app/inbox.hpp"
#include "app/startup.hpp"
#include "core/data_dir.hpp"
#include "support/temp_data.hpp"
#include "transfer/handover_inbox.hpp"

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

// A copy started to take another's place waits for that one to let go of the lock and hands
// nothing back to it; without the wait it would have handed its start over.
TEST_F(SingleInstanceCheck, ACopyThatTakesOverWaitsForTheLock) {
  const auto data = startup_data_folder();
  auto old_copy = check_single_instance(data, std::nullopt);
  ASSERT_EQ(old_copy.outcome, InstanceCheck::locked);
  std::atomic<bool> waiting{false};
  std::thread ending([&] {
    while (!waiting) std::this_thread::yield();
    // The old copy ends a little after it started the new one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    old_copy.lock.reset();
  });
  waiting = true;
  auto new_copy = check_single_instance(data, start_request_text({}), std::chrono::minutes(5));
  ending.join();
  EXPECT_EQ(new_copy.outcome, InstanceCheck::locked);
  EXPECT_TRUE(new_copy.lock);
  EXPECT_TRUE(names_in(home.data() / "inbox").empty());
}

// The running copy has its own working folder: a relative path is handed over made absolute
// against the second start's folder.
TEST_F(SingleInstanceCheck, RelativeArchivePathIsHandedOverAbsolute) {
  auto holder = check_single_instance(home.data(), std::nullopt);
  ASSERT_EQ(holder.outcome, InstanceCheck::locked);
  const fs::path cwd = fs::current_path();
  fs::create_directories(home.root() / "Downloads");
  fs::current_path(home.root() / "Downloads");
  const auto second = check_single_instance(home.data(), handover_of({"q", "Big Pack.qminst"}));
  fs::current_path(cwd);
  EXPECT_EQ(second.outcome, InstanceCheck::handed_over);
  const auto names = names_in(home.data() / "inbox");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(read_text(home.data() / "inbox" / names[0]), (home.root() / "Downloads" / "Big Pack.qminst").string());
}

// A hand-over that cannot be written is told: the start must not open a second window on the
// storage the running copy owns.
TEST_F(SingleInstanceCheck, AFailedHandOverIsToldAndWritesNothing) {
  auto holder = check_single_instance(home.data(), std::nullopt);
  ASSERT_EQ(holder.outcome, InstanceCheck::locked);
  write_text(home.data() / "inbox", "not a folder");
  EXPECT_EQ(check_single_instance(home.data(), "/tmp/pack.qminst").outcome, InstanceCheck::handover_failed);
  EXPECT_EQ(check_single_instance(home.data(), handover_of({"q"})).outcome, InstanceCheck::handover_failed);
  EXPECT_EQ(read_text(home.data() / "inbox"), "not a folder");
}

// What each kind of start hands over: the archive path, else a shortcut's instance with the
// account and join values its own start would read, else "show the window".
TEST(StartHandOver, EachStartHandsOverWhatItAsks) {
  struct Row {
    CommandLine args;
    std::optional<std::string> archive;
    std::string instance;
    std::optional<std::string> account;
    std::optional<std::string> join;
    bool unknown = false;
  };
  // An absolute path of this system, handed over as it is.
  const std::string pack = path_to_string(fs::temp_directory_path() / "Pack.QMINST");
  const std::vector<Row> rows = {
      {{"q"}, std::nullopt, "", std::nullopt, std::nullopt},
      {{"q", "--join", "play.example.net"}, std::nullopt, "", std::nullopt, std::nullopt},
      {{"q", "--launch"}, std::nullopt, "", std::nullopt, std::nullopt},
      {{"q", "--launch", ""}, std::nullopt, "", std::nullopt, std::nullopt},
      {{"q", "--launch", "abc12345"}, std::nullopt, "abc12345", std::nullopt, std::nullopt},
      {{"q", "--launch", "abc12345", "--account", "acc00002", "--join", "play.example.net:25570"},
       std::nullopt,
       "abc12345",
       "acc00002",
       "play.example.net:25570"},
      // Every form the server list takes: an IPv6 address in brackets with its port.
      {{"q", "--launch", "abc12345", "--join", "[::1]:25570"}, std::nullopt, "abc12345", std::nullopt, "[::1]:25570"},
      // Values their rules refuse are left out, as the start screen leaves them out.
      {{"q", "--launch", "abc12345", "--account", "acc_2", "--join", "a b"},
       std::nullopt,
       "abc12345",
       std::nullopt,
       std::nullopt},
      {{"q", "--launch", "abc12345", "--join", ""}, std::nullopt, "abc12345", std::nullopt, std::nullopt},
      // An odd id is handed over as it is: the running copy does not know it and says so.
      {{"q", "--launch", "{\"x\":1}.qminst\"}"}, std::nullopt, "{\"x\":1}.qminst\"}", std::nullopt, std::nullopt},
      // One that no instance can have (a blank, a control character, too long) is handed over as
      // unknown, and said so too.
      {{"q", "--launch", "not an id", "--account", "acc00002"}, std::nullopt, "", std::nullopt, std::nullopt, true},
      {{"q", "--launch", "a\tb"}, std::nullopt, "", std::nullopt, std::nullopt, true},
      {{"q", "--launch", std::string(257, 'a')}, std::nullopt, "", std::nullopt, std::nullopt, true},
      {{"q", "--launch", std::string(256, 'a')}, std::nullopt, std::string(256, 'a'), std::nullopt, std::nullopt},
      {{"q", "--launch", "abc12345", pack}, pack, "", std::nullopt, std::nullopt},
  };
  for (const auto& r : rows) {
    const std::string text = handover_of(r.args);
    const auto request = parse_start_request(text);
    if (r.archive) {
      EXPECT_EQ(text, *r.archive);
      EXPECT_FALSE(request) << text;
      continue;
    }
    ASSERT_TRUE(request) << text;
    EXPECT_FALSE(text.ends_with(".qminst")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(request->instance, r.instance) << text;
    EXPECT_EQ(request->account, r.account) << text;
    EXPECT_EQ(request->join, r.join) << text;
    EXPECT_EQ(request->unknown, r.unknown) << text;
  }
  // A join its rule refuses is handed over as refused, so that the running copy says so.
  const auto refused = [](const CommandLine& args) { return parse_start_request(handover_of(args))->join_refused; };
  EXPECT_TRUE(refused({"q", "--launch", "abc12345", "--join", "a b"}));
  EXPECT_TRUE(refused({"q", "--launch", "abc12345", "--join", "-x"}));
  EXPECT_TRUE(refused({"q", "--launch", "abc12345", "--join", "[::1]:0"}));
  EXPECT_FALSE(refused({"q", "--launch", "abc12345", "--join", "[::1]:25570"}));
  EXPECT_FALSE(refused({"q", "--launch", "abc12345", "--join", ""}));
  EXPECT_FALSE(refused({"q", "--launch", "abc12345"}));
  EXPECT_FALSE(
      parse_start_request("{\"quillmoraStart\":\"launch\",\"instance\":\"ab\",\"joinRefused\":1}")->join_refused);
}

// Only a request's own form is read as one; an archive path never is, whatever it looks like.
TEST(StartHandOver, OnlyTheRequestFormIsARequest) {
  const std::vector<std::string> not_requests = {
      "/home/me/pack.qminst",
      "{\"quillmoraStart\":\"show\"}.qminst",
      "{\"quillmoraStart\":\"show\"} /x.QMINST",
      "{\"quillmoraStart\":\"open\"}",
      "{\"quillmoraStart\":\"launch\"}",
      "{\"quillmoraStart\":\"launch\",\"instance\":\"\"}",
      "{\"quillmoraStart\":\"launch\",\"instance\":\"a\\nb\"}",
      "{\"quillmoraStart\":\"launch\",\"instance\":7}",
      "{\"quillmoraStart\":\"launch\",\"instance\":\"" + std::string(257, 'a') + "\"}",
      "{\"quillmoraStart\":\"launch\",\"unknown\":\"yes\"}",
      "{\"quillmoraStart\":\"launch\",\"unknown\":false}",
      "[\"quillmoraStart\"]",
      "{\"quillmoraStart\":",
      "{" + std::string(100000, '['),
      "show",
      "",
  };
  for (const auto& text : not_requests) EXPECT_FALSE(parse_start_request(text)) << text.substr(0, 80);
  const auto odd = parse_start_request("{\"quillmoraStart\":\"launch\",\"instance\":\"ab\",\"account\":\"" +
                                       std::string(41, 'a') + "\",\"join\":\"x\\u0000y\",\"more\":1}");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->instance, "ab");
  EXPECT_FALSE(odd->account);
  EXPECT_FALSE(odd->join);
}

// Archives and requests share the inbox: each reader takes its own and leaves the other's, a
// request left for a copy that has ended since is dropped, and the rest come oldest first.
TEST_F(Inbox, ArchivesAndRequestsEachGoToTheirReader) {
  const auto request = [](std::string instance) {
    return start_request_text(StartRequest{std::move(instance), {}, {}});
  };
  write_text(inbox() / "500.txt", request("old"));
  write_text(inbox() / "1200.txt", request("second"));
  write_text(inbox() / "1100.txt", request(""));
  write_text(inbox() / "1300.txt", "/home/me/pack.qminst");
  write_text(inbox() / "1400.tmp", request("unfinished"));
  write_text(inbox() / "1500.txt", "neither");

  EXPECT_EQ(take_inbox(inbox()), std::vector<std::string>{"/home/me/pack.qminst"});
  EXPECT_EQ(names_in(inbox()), (std::vector<std::string>{"1100.txt", "1200.txt", "1400.tmp", "500.txt"}));
  const auto taken = take_start_requests(inbox(), 1000);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].instance, "");
  EXPECT_EQ(taken[1].instance, "second");
  EXPECT_EQ(names_in(inbox()), (std::vector<std::string>{"1400.tmp"}));

  write_text(inbox() / "1600.txt", "/home/me/other.qminst");
  EXPECT_TRUE(take_start_requests(inbox(), 1000).empty());
  EXPECT_EQ(take_inbox(inbox()), std::vector<std::string>{"/home/me/other.qminst"});
}

// A request stamped ahead of this copy's clock was written by no start at its own time: it is
// dropped, not kept for whichever copy runs when its time comes; a clock a little ahead is fine.
TEST_F(Inbox, ARequestFromTheFutureIsDropped) {
  const auto request = [](std::string instance) {
    return start_request_text(StartRequest{std::move(instance), {}, {}});
  };
  const std::uint64_t now = inbox_stamp_now();
  const std::uint64_t second = 1'000'000'000ULL;
  write_text(inbox() / (std::to_string(now + 3600 * second) + ".txt"), request("later"));
  write_text(inbox() / (std::to_string(now + 5 * second) + ".txt"), request("ahead"));
  write_text(inbox() / (std::to_string(now) + ".txt"), request("now"));
  const auto taken = take_start_requests(inbox(), now - second);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].instance, "now");
  EXPECT_EQ(taken[1].instance, "ahead");
  EXPECT_TRUE(names_in(inbox()).empty());
}

TEST_F(SingleInstanceCheck, NoDataFolderMeansNoLockAndNoHandOver) {
  EXPECT_EQ(check_single_instance(std::nullopt, "/tmp/pack.qminst").outcome, InstanceCheck::no_data_folder);
  EXPECT_FALSE(fs::exists(home.data()));
}

}  // namespace
}  // namespace qm
