// Following the launch log, listing, reading and cleaning logs and crash reports, through the
// command table on a temporary data folder.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "platform/paths.hpp"
#include "support/links.hpp"
#include "support/wine.hpp"
#include "unit/instances/logs_support.hpp"

namespace qm {
namespace {

using test::age_file;
using test::append_text;
using test::error_of;
using test::kDay;
using test::pattern;
using test::set_write_time;
using test::write_sparse;
using test::write_text;

constexpr const char* kFffd = "\xEF\xBF\xBD";

class Logs : public test::LogsTest {
 protected:
  Json read(const Json& offset) {
    Json args = {{"instanceId", kId}};
    if (!offset.is_discarded()) args["offset"] = offset;
    const Reply r = call("read_log", args);
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  }
};

TEST_F(Logs, ReadLogChoosesItsSlice) {
  // The pattern ends a line every 61 bytes (at 60, 121, ...).
  struct Row {
    std::uint64_t size;
    Json offset;  // discarded: key absent
    std::uint64_t from, to;
  };
  const Row rows[] = {
      {100'000, nullptr, 34'465, 100'000},                         // the last 65,536 bytes, from a whole line
      {100'000, Json(Json::value_t::discarded), 34'465, 100'000},  // absent is null
      {65'536, nullptr, 0, 65'536},
      {1'000, nullptr, 0, 1'000},          // all of a short log
      {400'000, 50'000, 50'000, 312'137},  // at most 262,144 bytes, to a whole line
      {3'000, 5'000, 0, 3'000},            // a new, shorter log: from its beginning
      {3'000, 3'000, 3'000, 3'000},        // nothing new
      {3'000, 0, 0, 3'000},
      {0, nullptr, 0, 0},
      // More than twice a slice behind: the last slice, from a whole line.
      {1'000'000, 400'000, 737'917, 1'000'000},
      {1'000'000, 475'712, 475'712, 737'856},  // exactly twice a slice behind: read on
  };
  for (const Row& row : rows) {
    write_text(launch_log(), pattern(0, row.size));
    const Json chunk = read(row.offset);
    SCOPED_TRACE(row.size);
    SCOPED_TRACE(row.offset.dump());
    EXPECT_EQ(chunk["start"], row.from);
    EXPECT_EQ(chunk["next"], row.to);
    EXPECT_EQ(chunk["text"], pattern(row.from, row.to));
    EXPECT_EQ(chunk.size(), 3u);
  }
}

TEST_F(Logs, ReadLogWithoutALogIsAnEmptySlice) {
  for (const Json& offset : {Json(nullptr), Json(0), Json(12345)}) {
    const Json chunk = read(offset);
    EXPECT_EQ(chunk, (Json{{"text", ""}, {"next", 0}, {"start", 0}}));
  }
  // A folder under the log's name is no log either.
  fs::create_directories(launch_log());
  EXPECT_EQ(read(nullptr), (Json{{"text", ""}, {"next", 0}, {"start", 0}}));
}

#ifndef _WIN32
// A link under the log's name is never followed out of the instance, and a pipe there never
// makes the reader wait: both read as no log yet.
TEST_F(Logs, ReadLogReadsNoLinkAndNoPipe) {
  const fs::path outside = home.root() / "outside.log";
  write_text(outside, "not the game's log");
  fs::create_directories(launch_log().parent_path());
  test::make_link(outside, launch_log());
  const Json none = {{"text", ""}, {"next", 0}, {"start", 0}};
  EXPECT_EQ(read(nullptr), none);
  fs::remove(launch_log());
  ASSERT_EQ(::mkfifo(launch_log().c_str(), 0644), 0);
  EXPECT_EQ(read(nullptr), none);
  EXPECT_EQ(read(5), none);
}
#endif

TEST_F(Logs, ReadLogFollowsAGrowingLogAndANewLaunch) {
  fs::create_directories(launch_log().parent_path());
  write_text(launch_log(), "[Quillmora] java -jar game.jar\n\n");
  std::atomic<bool> done{false};
  std::string written = "[Quillmora] java -jar game.jar\n\n";
  std::thread game([&] {
    // Lines of many sizes, some longer than one slice, written while the follower polls.
    std::string all;
    for (int i = 0; i < 400; ++i) {
      std::string line = "[12:00:" + std::to_string(i) + "] [Render thread/INFO]: line " + std::to_string(i) + " ";
      line += std::string(static_cast<std::size_t>(i % 7 == 0 ? 70'000 : i * 13), 'x') + "\n";
      append_text(launch_log(), line);
      all += line;
      if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    written += all;
    done = true;
  });
  // Each slice is the log's bytes from where it says it starts; it continues the one before, or,
  // more than twice a slice behind, skips ahead to a whole line of the last slice.
  struct Slice {
    std::uint64_t from, start, next;
    std::string text;
  };
  std::vector<Slice> slices;
  Json offset = 0;
  for (;;) {
    const bool finished = done;
    const Json chunk = read(offset);
    const std::string text = chunk["text"];
    EXPECT_LE(text.size(), 262'144u);
    slices.push_back({offset.get<std::uint64_t>(), chunk["start"], chunk["next"], text});
    offset = chunk["next"];
    if (finished && text.empty()) break;
  }
  game.join();
  EXPECT_GT(slices.size(), 2u);
  for (const Slice& s : slices) {
    ASSERT_EQ(s.next - s.start, s.text.size());
    EXPECT_EQ(s.text, written.substr(s.start, s.text.size()));
    if (s.start != s.from) {
      EXPECT_GT(s.start, s.from);
      EXPECT_EQ(written[s.start - 1], '\n');
    }
  }
  EXPECT_EQ(slices.back().next, written.size());

  // The next launch re-creates the log shorter than the offset reached: read from its beginning.
  write_text(launch_log(), "[Quillmora] second launch\n\n");
  const Json chunk = read(offset);
  EXPECT_EQ(chunk["text"], "[Quillmora] second launch\n\n");
  EXPECT_EQ(chunk["next"], 27);
}

TEST_F(Logs, TextIsLossyUtf8AndSlicesNeverCutACharacter) {
  // A character that the bound would cut ends the slice before it and begins the next one whole.
  const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
  write_text(launch_log(), std::string(262'142, 'a') + chinese + "b");
  Json chunk = read(0);
  EXPECT_EQ(chunk["next"], 262'142);
  EXPECT_EQ(chunk["text"], std::string(262'142, 'a'));
  chunk = read(262'142);
  EXPECT_EQ(chunk["start"], 262'142);
  EXPECT_EQ(chunk["text"], chinese + "b");
  EXPECT_EQ(chunk["next"], 262'149);
  // With a line end in the slice, it ends after the last one.
  write_text(launch_log(), "first line\n" + std::string(262'130, 'a') + chinese);
  chunk = read(0);
  EXPECT_EQ(chunk["text"], "first line\n");
  EXPECT_EQ(read(11)["text"], std::string(262'130, 'a') + chinese);
  // A tail read from inside a line begins at the next whole line, or at a whole character.
  write_text(launch_log(), chinese + std::string(65'534, 'c') + "\nlast");
  EXPECT_EQ(read(nullptr)["text"], "last");
  write_text(launch_log(), chinese + std::string(65'534, 'c'));
  EXPECT_EQ(read(nullptr)["text"], std::string(65'534, 'c'));

  // A character still being written is left for the next read; bad bytes are replaced one by one.
  write_text(launch_log(), "x\xE2\x82");
  chunk = read(nullptr);
  EXPECT_EQ(chunk["text"], "x");
  EXPECT_EQ(chunk["next"], 1);
  append_text(launch_log(), "\xAC!");
  EXPECT_EQ(read(1)["text"], "\xE2\x82\xAC!");
  write_text(launch_log(), "\xE2\x82\xAC ok \xFF\xC0\xAF end \xED\xA0\x80");
  EXPECT_EQ(read(2)["text"], std::string(kFffd) + " ok " + kFffd + kFffd + kFffd + " end " + kFffd + kFffd + kFffd);
  EXPECT_EQ(read(nullptr)["text"],
            std::string("\xE2\x82\xAC ok ") + kFffd + kFffd + kFffd + " end " + kFffd + kFffd + kFffd);

  write_text(inst() / "crash-reports" / "crash.txt", "Caused by \xC3(\xF0\x9F\x98\x80)");
  const Reply r = call("read_log_file", {{"instanceId", kId}, {"kind", "crash"}, {"name", "crash.txt"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, std::string("Caused by ") + kFffd + "(\xF0\x9F\x98\x80)");
}

TEST_F(Logs, HugeSparseLogsAreReadByTheirTailOnly) {
  constexpr std::uint64_t kSize = 6ULL << 30;  // 6 GiB, a hole but for its end
  const std::string end = pattern(0, 400'000) + "the end\n";
  write_sparse(launch_log(), kSize, end);
  write_sparse(inst() / "logs" / "latest.log", kSize, end);

  const auto before = test::bytes_read_so_far();
  const Json chunk = read(nullptr);
  EXPECT_EQ(chunk["next"], kSize);
  const std::string tail = end.substr(end.size() - 65'536);
  EXPECT_EQ(chunk["text"], tail.substr(tail.find('\n') + 1));
  // Far behind, the read takes the log's last slice, from a whole line.
  const Json far = read(1ULL << 32);
  EXPECT_EQ(far["next"], kSize);
  const std::string last = end.substr(end.size() - 262'144);
  EXPECT_EQ(far["text"], last.substr(last.find('\n') + 1));
  const Reply r = call("read_log_file", {{"instanceId", kId}, {"kind", "log"}, {"name", "latest.log"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, end.substr(end.size() - 300'000));
  if (const auto after = test::bytes_read_so_far(); before && after) {
    // 65,536 + 262,144 + 300,000 bytes, and a little for the test's own files.
    EXPECT_LT(*after - *before, 2'000'000u);
  }
}

TEST_F(Logs, ListLogsShowsLogFilesNewestFirst) {
  const fs::path logs = inst() / "logs";
  const fs::path crashes = inst() / "crash-reports";
  write_text(crashes / "crash-2024-01-01_10.00.00-client.txt", std::string(2048, 'c'));
  write_text(logs / "latest.log", "now");
  write_text(logs / "debug.log", "older");
  write_text(logs / ".log", "a name of four bytes");
  write_text(logs / "2024-01-01-1.log.gz", "gz");
  write_text(logs / "upper.LOG", "upper case");
  write_text(logs / "notes.md", "other");
  fs::create_directories(logs / "old.log");
  age_file(crashes / "crash-2024-01-01_10.00.00-client.txt", -2 * kDay);
  age_file(logs / "latest.log", -kDay);
  age_file(logs / "debug.log", -3 * kDay);
  age_file(logs / ".log", -4 * kDay);

  const Reply r = call("list_logs", {{"instanceId", kId}});
  ASSERT_TRUE(r.ok) << r.error;
  std::vector<std::string> names;
  for (const Json& e : r.value) names.push_back(e["kind"].get<std::string>() + ":" + e["name"].get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"log:latest.log", "crash:crash-2024-01-01_10.00.00-client.txt",
                                             "log:debug.log", "log:.log"}));
  const Json& crash = r.value[1];
  EXPECT_EQ(crash["size"], 2048);
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(crash["modified"].get<double>(), static_cast<double>(now - 2 * 86'400), 5);
  EXPECT_EQ(r.value[0].size(), 4u);
  EXPECT_EQ(r.value[0].begin().key(), "kind");
}

// A link counts as the file it points to: same size and time, listed after it (crash reports
// first), and marked so that the page shows it and never shares it; a link to nothing is left out.
// The Logs tab's View reads it there.
TEST_F(Logs, ListLogsTakesALinkAsItsFile) {
  const fs::path logs = inst() / "logs";
  const fs::path crash = inst() / "crash-reports" / "crash-2024-01-01_10.00.00-client.txt";
  write_text(crash, "crash text");
  write_text(logs / "latest.log", "now");
  test::make_link(crash, logs / "linked.txt");
  test::make_link(logs / "missing.log", logs / "broken.log");
  test::make_link(inst() / "crash-reports", logs / "folder.log");
  age_file(crash, -2 * kDay);
  age_file(logs / "latest.log", -kDay);
  const Reply r = call("list_logs", {{"instanceId", kId}});
  ASSERT_TRUE(r.ok) << r.error;
  std::vector<std::string> names;
  for (const Json& e : r.value) {
    names.push_back(e["kind"].get<std::string>() + ":" + e["name"].get<std::string>() +
                    (e.value("link", false) ? " (link)" : ""));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"log:latest.log", "crash:crash-2024-01-01_10.00.00-client.txt",
                                             "log:linked.txt (link)"}));
  ASSERT_EQ(r.value.size(), 3u);
  EXPECT_EQ(r.value[2]["size"], 10);
  EXPECT_EQ(r.value[2]["modified"], r.value[1]["modified"]);
  EXPECT_FALSE(r.value[0].contains("link"));
  const Reply shown = call("read_log_file", {{"instanceId", kId}, {"kind", "log"}, {"name", "linked.txt"}});
  ASSERT_TRUE(shown.ok) << shown.error;
  EXPECT_EQ(shown.value, "crash text");
}

TEST_F(Logs, ListLogsKeepsTheSixtyNewest) {
  for (int i = 0; i < 75; ++i) {
    const fs::path p = inst() / (i % 2 ? "logs" : "crash-reports") / ("f" + std::to_string(i) + ".txt");
    write_text(p, "x");
    age_file(p, -std::chrono::seconds(1000 * i));
  }
  write_text(inst() / "logs" / "ancient.log", "x");
  // Wine keeps a file's own time for a date before 1970: there the file is only old.
  const bool before_1970 = !test::under_wine();
  const std::chrono::sys_days day{std::chrono::year{before_1970 ? 1960 : 1971} / 1 / 1};
  set_write_time(inst() / "logs" / "ancient.log", std::chrono::sys_seconds{day});
  const Reply r = call("list_logs", {{"instanceId", kId}});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.value.size(), 60u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(r.value[i]["name"], "f" + std::to_string(i) + ".txt");

  // Only a few files: the one dated before 1970 reads 0.
  fs::remove_all(inst() / "crash-reports");
  const Reply few = call("list_logs", {{"instanceId", kId}});
  ASSERT_TRUE(few.ok);
  EXPECT_EQ(few.value.back()["name"], "ancient.log");
  if (before_1970) {
    EXPECT_EQ(few.value.back()["modified"], 0);
  }
}

TEST_F(Logs, ListLogsOfAnInstanceWithoutFoldersIsEmpty) {
  const Reply r = call("list_logs", {{"instanceId", kId}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, Json::array());
  EXPECT_EQ(error_of(call("list_logs", {{"instanceId", ".."}})), "invalid name: ..");
}

TEST_F(Logs, ReadLogFileChecksInOrderAndReadsTheEnd) {
  write_text(inst() / "crash-reports" / "big.txt", pattern(0, 1'000'000));
  write_text(inst() / "logs" / "old-1.log.gz", "unlisted but readable");
  fs::create_directories(inst() / "logs" / "folder.log");
  struct Row {
    std::string id, kind, name, expected;  // expected: the text, or "!" and the error
  };
  const Row rows[] = {
      {kId, "crash", "big.txt", pattern(700'000, 1'000'000)},
      {kId, "log", "old-1.log.gz", "unlisted but readable"},
      {kId, "Crash", "big.txt", "!bad log kind"},
      {kId, "crash", "..\\x", "!invalid name: ..\\x"},
      {kId, "Crash", "..\\x", "!invalid name: ..\\x"},
      {"a/b", "Crash", "x.txt", "!bad log kind"},
      {"a/b", "log", "x.txt", "!invalid name: a/b"},
      {kId, "log", "/etc/passwd", "!invalid name: /etc/passwd"},
      {kId, "log", "", "!invalid name: "},
      {kId, "log", "missing.log", "!Could not read that file"},
      {kId, "log", "folder.log", "!Could not read that file"},
      {kId, "crash-reports", "big.txt", "!bad log kind"},
  };
  for (const Row& row : rows) {
    const Reply r = call("read_log_file", {{"instanceId", row.id}, {"kind", row.kind}, {"name", row.name}});
    SCOPED_TRACE(row.kind + " " + row.name);
    if (row.expected.starts_with("!")) {
      EXPECT_EQ(error_of(r), row.expected.substr(1));
    } else {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.value, row.expected);
    }
  }
}

TEST_F(Logs, CleanOldLogsDeletesOnlyOldFilesOfTheTwoFolders) {
  const fs::path logs = inst() / "logs";
  const fs::path crashes = inst() / "crash-reports";
  const fs::path other = home.data() / "instances" / "other001" / "logs";
  std::vector<std::pair<fs::path, std::chrono::seconds>> files = {
      {logs / "latest.log", -30 * kDay},
      {logs / "launcher.log", -30 * kDay},
      {logs / "debug.log", -10 * kDay},
      {crashes / "crash-1.txt", -10 * kDay},
      {logs / "2020-01-01-1.log.gz", -8 * kDay},
      {logs / "fresh.log", -3 * kDay},
      {logs / "future.log", 10 * kDay},
      {logs / "sub" / "deep.log", -30 * kDay},
      {other / "old.txt", -9 * kDay},
  };
  std::vector<std::string> gone = {"debug.log", "2020-01-01-1.log.gz"};
  // The game's log name in other letters is another file (one Windows folder holds only one of them).
  if (!platform::windows_file_names()) {
    files.emplace_back(logs / "LATEST.log", -30 * kDay);
    gone.emplace_back("LATEST.log");
  }
  // The two names in other letters where they are alone: on Windows the same files, so they stay.
  const std::vector<fs::path> other_case = {other / "LATEST.LOG", other / "Launcher.Log"};
  for (const fs::path& p : other_case) files.emplace_back(p, -30 * kDay);
  std::uint64_t expected_bytes = 0;
  for (const auto& [p, age] : files) {
    const std::string body(static_cast<std::size_t>(100 + p.filename().string().size()), 'x');
    write_text(p, body);
    age_file(p, age);
  }
  set_write_time(logs / "sub", std::chrono::system_clock::now() - 30 * kDay);
  for (const std::string& name : gone) expected_bytes += 100 + name.size();
  expected_bytes += 100 + std::string("crash-1.txt").size() + 100 + std::string("old.txt").size();
  std::uint64_t expected_count = gone.size() + 2;
  if (!platform::windows_file_names()) {
    for (const fs::path& p : other_case) expected_bytes += 100 + p.filename().string().size();
    expected_count += other_case.size();
  }

  // Days 0 and day counts no file can reach (also where days times 86,400 overflows) delete nothing.
  for (const std::uint64_t days : {std::uint64_t{0}, std::uint64_t{1'000'000}, std::uint64_t{213'503'982'334'602},
                                   std::numeric_limits<std::uint64_t>::max()}) {
    const Reply r = call("clean_old_logs", {{"days", days}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, Json::array({0, 0})) << days;
  }
  for (const auto& [p, age] : files) EXPECT_TRUE(fs::exists(p)) << p;

  const Reply r = call("clean_old_logs", {{"days", 7}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, Json::array({expected_count, expected_bytes}));
  for (const fs::path& p : other_case) EXPECT_EQ(fs::exists(p), platform::windows_file_names()) << p;
  for (const char* kept : {"latest.log", "launcher.log", "fresh.log", "future.log", "sub/deep.log"}) {
    EXPECT_TRUE(fs::exists(logs / kept)) << kept;
  }
  for (const std::string& name : gone) EXPECT_FALSE(fs::exists(logs / name)) << name;
  EXPECT_FALSE(fs::exists(crashes / "crash-1.txt"));
  EXPECT_FALSE(fs::exists(other / "old.txt"));
}

TEST_F(Logs, CleanOldLogsWithoutInstancesAndBadArguments) {
  const Reply r = call("clean_old_logs", {{"days", 7}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, Json::array({0, 0}));
  EXPECT_EQ(error_of(call("clean_old_logs", {{"days", -1}})),
            "invalid args `days` for command `clean_old_logs`: invalid value: integer `-1`, expected u64");
  EXPECT_EQ(error_of(call("clean_old_logs", {{"days", "7"}})),
            "invalid args `days` for command `clean_old_logs`: invalid type: string \"7\", expected u64");
  EXPECT_EQ(error_of(call("read_log", {{"offset", 1}})), "command read_log missing required key instanceId");
  EXPECT_EQ(error_of(call("read_log", {{"instanceId", kId}, {"offset", 1.5}})),
            "invalid args `offset` for command `read_log`: invalid type: floating point `1.5`, expected u64");
  EXPECT_EQ(error_of(call("read_log", {{"instanceId", "a:b"}})), "invalid name: a:b");
  EXPECT_EQ(error_of(call("read_log_file", {{"instanceId", kId}, {"kind", "log"}})),
            "command read_log_file missing required key name");
}

}  // namespace
}  // namespace qm
