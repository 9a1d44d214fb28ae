/*
 * Runs download_file, download_all and fetch_json against a local fake server, with targets in a
 * temporary home. A test registers its routes, starts the server and only then builds full
 * addresses. It judges the outcome by the server's request counts, the files on disk and the text
 * of the thrown error. For batches, ProgressLog collects the reports and FlushHook steps in just
 * before a file is flushed, which lets a test hold back or break that step.
 */
#include "download/download.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "core/data_dir.hpp"
#include "download/download_pending.hpp"
#include "launch/loader_checksum.hpp"
#include "support/fake_server.hpp"
#include "support/temp_data.hpp"
#include "support/thrown.hpp"

namespace qm {
namespace {

std::string sha1_of(std::string_view data) { return loader_checksum::sha1_hex(data); }

// The lambda takes an unsigned char because std::toupper is undefined for negative values other
// than EOF.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Records every progress report; callable from several workers at once.
struct ProgressLog {
  std::mutex mutex;
  // Holds stage, done, total and text in the order the reports arrived. The texts are copied,
  // since a string_view need not outlive the call that passed it.
  std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t, std::string>> calls;
  // The returned sink keeps a pointer to this log, so the log must outlive the download that
  // reports to it.
  ProgressSink sink() {
    return [this](std::string_view stage, std::uint64_t done, std::uint64_t total, std::string_view text) {
      std::lock_guard lock(mutex);
      calls.emplace_back(std::string(stage), done, total, std::string(text));
    };
  }
  // Gives the counts in arrival order. Workers may report out of turn, so tests that compare the
  // whole list sort it first.
  std::vector<std::uint64_t> done_values() {
    std::lock_guard lock(mutex);
    std::vector<std::uint64_t> out;
    for (const auto& c : calls) out.push_back(std::get<1>(c));
    return out;
  }
};

using test::thrown_text;

// Sets the hook that runs before each downloaded file's flush, for one test.
class FlushHook {
 public:
  explicit FlushHook(std::function<void(const fs::path&)> hook) { set_download_flush_hook(std::move(hook)); }
  // Installing an empty hook here keeps a later download from calling a lambda whose captured
  // locals are gone. Declare the hook after the variables it captures, so that it is destroyed
  // before them.
  ~FlushHook() { set_download_flush_hook({}); }
  // The destructor of a copy would remove the hook while the first object still relies on it.
  FlushHook(const FlushHook&) = delete;
  FlushHook& operator=(const FlushHook&) = delete;
};

// The names in a folder.
std::set<std::string> names_in(const fs::path& dir) {
  // Looks at one level only. A folder that does not exist makes the iterator throw, which fails
  // the test.
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

class Download : public test::TempHomeTest {
 protected:
  // Gives each test a route that answers 404 and one that redirects to it, so a failure can be met
  // directly or after one hop.
  void SetUp() override {
    srv.get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    srv.get("/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/missing"); });
  }
  // Serves `count` distinct small files at /f/<n> and returns their items under `dir`.
  std::vector<DownloadItem> serve_files(int count, const std::string& dir = "files") {
    // The addresses are bare paths such as "/f/7" until start() completes them. The bodies differ
    // by their number, so a file stored under the wrong name shows up as wrong content.
    std::vector<DownloadItem> items;
    for (int i = 0; i < count; ++i) {
      const std::string body = "content of file " + std::to_string(i);
      srv.file("/f/" + std::to_string(i), body);
      items.push_back(DownloadItem{.url = "/f/" + std::to_string(i),
                                   .path = home.root() / dir / ("f" + std::to_string(i) + ".bin"),
                                   .sha1 = sha1_of(body),
                                   .size = body.size()});
    }
    return items;
  }
  // Turns the paths of `items` into full addresses once the server runs.
  void start(std::vector<DownloadItem>& items) {
    srv.start();
    for (auto& item : items) item.url = srv.url(item.url);
  }
  void start() { srv.start(); }

  fs::path target(const std::string& name) const { return home.root() / "dl" / name; }

  test::FakeServer srv;
  // Redirects are followed by default here, which the "/hop" cases need. A test that wants another
  // limit changes this before it builds its client.
  HttpSettings settings{.max_redirects = kFollowRedirects};
};

TEST_F(Download, EmptyBatchSucceedsWithoutProgress) {
  ProgressLog log;
  // Not even the opening report with a count of 0 is made for an empty batch.
  download_all(settings, {}, "libraries", "Downloading libraries", log.sink());
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(Download, ProgressAtStartEveryTwentyAndAtTheEnd) {
  struct Row {
    int items;
    std::vector<std::uint64_t> expected;
  };
  // With 45 items the reports come at 0, 20, 40 and 45. With 40 the last multiple of twenty is
  // also the end and must be reported once, not twice.
  const Row rows[] = {{5, {0, 5}}, {45, {0, 20, 40, 45}}, {40, {0, 20, 40}}};
  auto items = serve_files(45);
  start(items);
  int round = 0;
  for (const auto& row : rows) {
    std::vector<DownloadItem> batch(items.begin(), items.begin() + row.items);
    // Each round gets a folder of its own, so files fetched in one round are not found already
    // present in the next.
    for (auto& item : batch) item.path = home.root() / ("round" + std::to_string(round)) / item.path.filename();
    ++round;
    ProgressLog log;
    download_all(settings, batch, "assets", "Downloading game assets", log.sink());
    auto done = log.done_values();
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.front(), 0u) << "the first report is made before any worker starts";
    // Sorting makes the comparison independent of which worker reports first, while a duplicate or
    // missing report still shows.
    std::sort(done.begin(), done.end());
    EXPECT_EQ(done, row.expected) << row.items << " items";
    for (const auto& [stage, d, total, text] : log.calls) {
      EXPECT_EQ(stage, "assets");
      EXPECT_EQ(total, static_cast<std::uint64_t>(row.items));
      EXPECT_EQ(text, "Downloading game assets");
    }
  }
}

TEST_F(Download, SkipRuleBySize) {
  srv.file("/data", "fresh content");
  start();
  struct Row {
    const char* name;
    std::string on_disk;
    std::optional<std::uint64_t> size;
    bool fetched;
  };
  // Both "stale content" and "fresh content" are 13 bytes long, so the size alone cannot tell them
  // apart. An empty on_disk means that no file is written beforehand.
  const Row rows[] = {
      // Right size: left alone even though its content would fail the SHA-1.
      {"same-size", "stale content", 13, false},
      // No size given: any present file is left alone.
      {"no-size", "x", std::nullopt, false},
      // Another size: fetched again and replaced through its ".part" file.
      {"other-size", "short", 13, true},
      {"absent", "", 13, true},
  };
  // The server's count runs on across the rows, so the expected totals after each row are 0, 0, 1
  // and 2.
  int expected_hits = 0;
  for (const auto& row : rows) {
    const auto path = target(row.name);
    if (!row.on_disk.empty()) test::write_text(path, row.on_disk);
    HttpClient client(settings);
    download_file(client, DownloadItem{srv.url("/data"), path, sha1_of("fresh content"), row.size});
    if (row.fetched) ++expected_hits;
    EXPECT_EQ(srv.hits("/data"), expected_hits) << row.name;
    EXPECT_EQ(test::read_text(path), row.fetched ? "fresh content" : row.on_disk) << row.name;
    EXPECT_FALSE(fs::exists(path.string() + ".part")) << row.name;
  }
}

TEST_F(Download, RetriesThenSucceeds) {
  srv.file("/flaky", "finally");
  // Two refusals are followed by a good answer, so the third and last attempt succeeds and the
  // server counts three requests.
  srv.fail_times("/flaky", 2, 503);
  start();
  HttpClient client(settings);
  download_file(client, DownloadItem{srv.url("/flaky"), target("flaky.txt"), sha1_of("finally"), std::nullopt});
  EXPECT_EQ(srv.hits("/flaky"), 3);
  EXPECT_EQ(test::read_text(target("flaky.txt")), "finally");
}

TEST_F(Download, FailureTextsAfterThreeAttempts) {
  srv.file("/flaky", "never");
  // The three prepared failures are used up by the three attempts of the first row.
  srv.fail_times("/flaky", 3, 503);
  srv.file("/data", "the real content");
  start();
  struct Row {
    const char* name;
    std::string path;
    std::optional<std::string> sha1;
    std::string last_text;
  };
  // The last three rows show that a mismatch is retried like a server error. They also show that
  // the digest is compared at its full length: 39 correct digits are refused, and so are the 40
  // correct ones with a "0" added.
  const Row rows[] = {
      {"server error each time", "/flaky", std::nullopt, srv.url("/flaky") + ": status code 503"},
      {"not found", "/missing", std::nullopt, srv.url("/missing") + ": status code 404"},
      {"redirect to a missing file", "/hop", std::nullopt,
       srv.url("/missing") + ": status code 404 (redirected from " + srv.url("/hop") + ")"},
      {"wrong SHA-1", "/data", sha1_of("other content"), "checksum mismatch"},
      {"SHA-1 of the wrong length", "/data", sha1_of("the real content").substr(0, 39), "checksum mismatch"},
      {"SHA-1 with an extra digit", "/data", sha1_of("the real content") + "0", "checksum mismatch"},
  };
  for (const auto& row : rows) {
    // The total over all routes is taken because the second request of a redirect lands on
    // "/missing". The "/hop" row therefore adds 6 requests and the other rows add 3.
    const auto before = srv.total_hits();
    const auto path = target(std::string(row.name) + ".bin");
    HttpClient client(settings);
    const std::string url = srv.url(row.path);
    // The message wraps the text of the last attempt in the address first asked for. After a
    // redirect the inner text names the address that answered and then the first one.
    EXPECT_EQ(thrown_text([&] {
                download_file(client, DownloadItem{url, path, row.sha1, std::nullopt});
              }),
              "Could not download " + url + " (" + row.last_text + ")")
        << row.name;
    // Three attempts, one request each (a redirect costs a second request).
    const int per_attempt = std::string(row.path) == "/hop" ? 2 : 1;
    EXPECT_EQ(srv.total_hits() - before, 3 * per_attempt) << row.name;
    EXPECT_FALSE(fs::exists(path)) << row.name;
    EXPECT_FALSE(fs::exists(path.string() + ".part")) << row.name;
  }
}

TEST_F(Download, UpperCaseSha1Matches) {
  srv.file("/data", "checked content");
  start();
  HttpClient client(settings);
  // The digest is passed in capitals, and the single request shows that the case difference did
  // not cost a retry.
  download_file(client, DownloadItem{srv.url("/data"), target("a.jar"), upper(sha1_of("checked content")), 15});
  EXPECT_EQ(test::read_text(target("a.jar")), "checked content");
  EXPECT_EQ(srv.hits("/data"), 1);
}

TEST_F(Download, BodyCutShortIsAFailedAttempt) {
  srv.file_cut_short("/cut", std::string(100000, 'c'), 1000);
  start();
  HttpClient client(settings);
  const std::string url = srv.url("/cut");
  // Neither a digest nor a size is given, so the loss has to be noticed by the transfer itself. It
  // counts as a failed attempt and is tried three times.
  const auto text = thrown_text([&] { download_file(client, DownloadItem{url, target("cut.bin"), std::nullopt, {}}); });
  EXPECT_TRUE(text.starts_with("Could not download " + url + " (Network Error: ")) << text;
  EXPECT_EQ(srv.hits("/cut"), 3);
  EXPECT_FALSE(fs::exists(target("cut.bin")));
  EXPECT_FALSE(fs::exists(target("cut.bin.part")));
}

TEST_F(Download, BodyOverTheLimitIsAFailure) {
  srv.file("/big", std::string(5000, 'b'));
  start();
  // The body of 5000 bytes is well over this limit of 1000. The limit is set before the client is
  // made from these settings.
  settings.max_body = 1000;
  HttpClient client(settings);
  const std::string url = srv.url("/big");
  const auto text = thrown_text([&] { download_file(client, DownloadItem{url, target("big.bin"), std::nullopt, {}}); });
  EXPECT_EQ(text, "Could not download " + url + " (Network Error: the reply is larger than 1000 bytes)");
  EXPECT_FALSE(fs::exists(target("big.bin")));
  EXPECT_FALSE(fs::exists(target("big.bin.part")));
}

TEST_F(Download, EmptyBodyMakesAnEmptyFile) {
  srv.file("/empty", "");
  start();
  HttpClient client(settings);
  // A size of 0 is a real expectation and differs from no size at all. An empty reply must still
  // leave a file behind.
  download_file(client, DownloadItem{srv.url("/empty"), target("empty.txt"), sha1_of(""), 0});
  EXPECT_TRUE(fs::exists(target("empty.txt")));
  EXPECT_EQ(fs::file_size(target("empty.txt")), 0u);
}

TEST_F(Download, FolderOrFileFailuresAreReportedAtOnce) {
  srv.file("/data", "content");
  start();
  HttpClient client(settings);
  // The parent folder cannot be made: a file stands in its place. No request is made.
  test::write_text(home.root() / "blocker", "a file");
  auto text = thrown_text([&] {
    download_file(client, DownloadItem{srv.url("/data"), home.root() / "blocker" / "x.bin", {}, {}});
  });
  // Error 20 is ENOTDIR on Linux: a component of the path is a file, not a folder.
  EXPECT_TRUE(text.ends_with("(os error 20)")) << text;
  EXPECT_EQ(srv.hits("/data"), 0);
  // The temporary file cannot be renamed over the target (a folder holds its name): the system's
  // text after one request, no wrapper, and the temporary file is gone.
  fs::create_directories(target("locked.bin") / "inside");
  // The folder does not count as a file already present, so one request is made. The rename then
  // fails with 21, EISDIR on Linux, and is not retried, because another download would not change
  // the outcome.
  text = thrown_text([&] { download_file(client, DownloadItem{srv.url("/data"), target("locked.bin"), {}, 7}); });
  EXPECT_TRUE(text.ends_with("(os error 21)")) << text;
  EXPECT_FALSE(text.starts_with("Could not download")) << text;
  EXPECT_EQ(srv.hits("/data"), 1);
  // Listing the whole folder catches a temporary file under whatever name it had.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(target("locked.bin").parent_path())) {
    left.push_back(e.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"locked.bin"});
}

// Another copy of the program fetched the same file at the same time and renamed it into place
// first, and it is still held open (on Windows a rename over an open file is refused): the file
// wanted is there, so the download has succeeded.
TEST_F(Download, TargetPlacedMeanwhileAndHeldOpenIsTheFileWanted) {
  const std::string body = "the finished file";
  const fs::path path = target("placed.bin");
  // Declared outside the handler so that the file stays open after the reply is sent and through
  // the rename that follows.
  std::ifstream held;
  // The handler writes the target while the request is running. That is after the check for a file
  // already present and before the rename, which is the moment another copy would get in between.
  srv.get("/placed", [&](const httplib::Request&, httplib::Response& res) {
    test::write_text(path, body);
    held.open(path, std::ios::binary);
    res.set_content(body, "application/octet-stream");
  });
  start();
  HttpClient client(settings);
  EXPECT_EQ(thrown_text([&] {
              download_file(client, DownloadItem{srv.url("/placed"), path, sha1_of(body), body.size()});
            }),
            "");
  EXPECT_TRUE(held.is_open());
  held.close();
  EXPECT_EQ(test::read_text(path), body);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(path.parent_path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"placed.bin"});
}

TEST_F(Download, DuplicateTargetsAreFetchedOnce) {
  auto items = serve_files(3);
  DownloadItem again = items[1];
  // Spells the same target as "files/./f1.bin", so comparing the paths as plain text would miss
  // the duplicate.
  again.path = again.path.parent_path() / "." / again.path.filename();
  items.push_back(again);
  items.push_back(items[0]);
  // The duplicates are added before this call, so their paths are turned into full addresses as
  // well.
  start(items);
  ProgressLog log;
  download_all(settings, items, "pack", "Downloading mods", log.sink());
  EXPECT_EQ(srv.hits("/f/0"), 1);
  EXPECT_EQ(srv.hits("/f/1"), 1);
  auto done = log.done_values();
  std::sort(done.begin(), done.end());
  // Five items name three different targets, and the total counts the targets: the reports are 0
  // and 3, not 0 and 5.
  EXPECT_EQ(done, (std::vector<std::uint64_t>{0, 3}));
  EXPECT_EQ(test::read_text(items[1].path), "content of file 1");
}

TEST_F(Download, TwelveWorkersAtOnceEachReusingItsConnection) {
  auto items = serve_files(60);
  srv.keep_connections();
  // The first 12 requests are held until 12 are waiting together: only 12 parallel workers pass.
  srv.gather(12);
  start(items);
  download_all(settings, items, "libraries", "Downloading libraries", {});
  EXPECT_EQ(srv.max_in_flight(), 12);
  std::set<std::string> peers;
  // Client address and port together identify one connection. Sixty requests from at most 12 such
  // pairs mean that the connections were used again.
  for (const auto& req : srv.requests()) peers.insert(req.remote_addr + ":" + std::to_string(req.remote_port));
  EXPECT_LE(peers.size(), 12u) << "one connection per worker";
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(srv.hits("/f/" + std::to_string(i)), 1);
    EXPECT_EQ(test::read_text(items[static_cast<std::size_t>(i)].path), "content of file " + std::to_string(i));
  }
}

TEST_F(Download, FailedBatchKeepsFinishedFilesAndTheNextFetchesOnlyTheRest) {
  auto items = serve_files(40);
  // Stands sixth of 41 items, so other files are in progress or done when it fails. It has no
  // size, which is why the check of finished files below passes over it.
  items.insert(items.begin() + 5, DownloadItem{.url = "/late", .path = home.root() / "files" / "late.bin"});
  // Three failures use up all attempts of the first batch. The next request for this file, made by
  // the second batch, gets the real content.
  srv.fail_times("/late", 3, 500);
  srv.file("/late", "late content");
  start(items);
  ProgressLog log;
  const auto text =
      thrown_text([&] { download_all(settings, items, "libraries", "Downloading libraries", log.sink()); });
  EXPECT_EQ(text, "Could not download " + srv.url("/late") + " (" + srv.url("/late") + ": status code 500)");
  for (auto d : log.done_values()) EXPECT_LT(d, items.size()) << "no final report after a failure";
  // Every file that is there is complete and verified.
  for (const auto& item : items) {
    if (fs::exists(item.path) && item.size) {
      EXPECT_EQ(fs::file_size(item.path), *item.size);
    }
    EXPECT_FALSE(fs::exists(item.path.string() + ".part"));
  }
  download_all(settings, items, "libraries", "Downloading libraries", {});
  // A count of 1 covers both cases: fetched by the first batch and skipped by the second, or left
  // over by the first and fetched by the second.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(srv.hits("/f/" + std::to_string(i)), 1) << "fetched once over both calls";
  EXPECT_EQ(test::read_text(home.root() / "files" / "late.bin"), "late content");
}

// Files are flushed and renamed off the download workers: while every flush is held back, the
// workers still make every request; the batch reports its end and returns only once every file
// is flushed and under its name, and nothing stands under a target name before its flush.
TEST_F(Download, DownloadsGoOnWhileFlushesWait) {
  constexpr int kFiles = 30;
  auto items = serve_files(kFiles);
  start(items);
  // These counters are atomic because the hook and the progress sink can run on threads other than
  // the test's.
  std::atomic<int> flushes{0};
  std::atomic<bool> requests_went_on{true};
  std::atomic<int> placed_before_flush{0};
  const FlushHook hook([&](const fs::path& part) {
    // Held until every request was made: no worker waits for a flush.
    if (!test::wait_for([&] { return srv.total_hits() == kFiles; }, std::chrono::seconds(60))) {
      requests_went_on = false;
    }
    // Recovers the target from the temporary name by cutting at ".qm-", so a name that starts
    // "f3.bin.qm-" gives "f3.bin". The two files share a folder, so the parent stays the same.
    const fs::path target =
        part.parent_path() / part.filename().string().substr(0, part.filename().string().find(".qm-"));
    if (fs::exists(target)) ++placed_before_flush;
    ++flushes;
  });
  std::atomic<int> final_reports{0};
  std::atomic<int> final_report_missing_files{0};
  const ProgressSink progress = [&](std::string_view, std::uint64_t done, std::uint64_t total, std::string_view) {
    // Earlier reports may come while flushes are still held back, so only the report that
    // announces the end is checked.
    if (done != total) return;
    ++final_reports;
    // Checked inside the report itself: after download_all returns, a report made too early could
    // no longer be told from a timely one.
    if (flushes != kFiles) ++final_report_missing_files;
    for (const auto& item : items) {
      if (!fs::exists(item.path)) ++final_report_missing_files;
    }
  };
  download_all(settings, items, "assets", "Downloading game assets", progress);
  EXPECT_TRUE(requests_went_on) << "the downloads waited for a flush";
  EXPECT_EQ(flushes, kFiles);
  EXPECT_EQ(placed_before_flush, 0);
  EXPECT_EQ(final_reports, 1);
  EXPECT_EQ(final_report_missing_files, 0) << "the last report came before every file was in place";
  std::set<std::string> expected;
  for (int i = 0; i < kFiles; ++i) {
    const auto& item = items[static_cast<std::size_t>(i)];
    EXPECT_EQ(test::read_text(item.path), "content of file " + std::to_string(i));
    expected.insert(item.path.filename().string());
  }
  EXPECT_EQ(names_in(items[0].path.parent_path()), expected) << "no temporary file is left";
}

// A flush or a rename that fails off the download workers is the batch's failure, with the
// system's text naming the target; the other files are put in place and nothing is left behind.
TEST_F(Download, FailedFlushOrRenameFailsTheBatch) {
  struct Row {
    const char* name;
    bool block_rename;  // a folder holds the target's name, else the flush fails
    const char* os_error;
  };
  const Row rows[] = {
      // The temporary file is gone when its flush comes.
      {"flush", false, "(os error 2)"},
      {"rename", true, "(os error 21)"},
  };
  auto items = serve_files(25);
  start(items);
  for (const auto& row : rows) {
    // Works on a copy with a folder for each row. Otherwise the files placed by the first row
    // would be skipped in the second and never reach a flush.
    std::vector<DownloadItem> batch = items;
    const fs::path dir = home.root() / row.name;
    for (auto& item : batch) item.path = dir / item.path.filename();
    const fs::path bad = batch[7].path;
    // The folder has content, so it cannot be replaced by a file of the same name.
    if (row.block_rename) fs::create_directories(bad / "inside");
    const FlushHook hook([&](const fs::path& part) {
      // For item 7 the prefix is "f7.bin.", which matches its temporary file and none of the other
      // 24, such as the one for "f17.bin". Removing the file here makes the flush that follows
      // fail with 2, ENOENT on Linux.
      if (!row.block_rename && part.filename().string().starts_with(bad.filename().string() + ".")) {
        fs::remove(part);
      }
    });
    ProgressLog log;
    const auto text =
        thrown_text([&] { download_all(settings, batch, "libraries", "Downloading libraries", log.sink()); });
    // Unlike a failed transfer, the message starts with the target's path and has no "Could not
    // download" around it.
    EXPECT_TRUE(text.starts_with(path_to_string(bad) + ": ")) << row.name << ": " << text;
    EXPECT_TRUE(text.ends_with(row.os_error)) << row.name << ": " << text;
    for (auto d : log.done_values()) EXPECT_LT(d, batch.size()) << row.name << ": no final report after a failure";
    // Starts with all names found in the folder and loses those of the good targets. What remains
    // is the blocking folder in the "rename" row and nothing in the "flush" row.
    std::set<std::string> left = names_in(dir);
    for (const auto& item : batch) {
      if (item.path == bad) continue;
      // Files handed on are finished after the failure too; one not yet taken stays absent.
      if (fs::exists(item.path)) {
        EXPECT_EQ(fs::file_size(item.path), *item.size) << row.name;
      }
      left.erase(item.path.filename().string());
    }
    EXPECT_EQ(left, row.block_rename ? std::set<std::string>{bad.filename().string()} : std::set<std::string>{})
        << row.name << ": no temporary file is left";
  }
}

TEST_F(Download, TwoBatchesOnTheSameTargetsAtOnce) {
  std::string big(300000, 'z');
  // Changes every seventh byte, for example byte 7 to 'h', so that pieces written at the wrong
  // place are likely to alter the digest.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  srv.file("/shared", big);
  // Slows the answers so that the two batches overlap instead of running one after the other.
  srv.delay_all(std::chrono::milliseconds(20));
  start();
  const DownloadItem item{srv.url("/shared"), target("client.jar"), sha1_of(big), big.size()};
  std::string first_error;
  std::string second_error;
  // The error is brought back as text because an exception that leaves a thread's function ends
  // the whole program. Each thread writes a string of its own, read only after both are joined.
  std::thread first([&] { first_error = thrown_text([&] { download_all(settings, {item}, "libraries", "", {}); }); });
  std::thread second([&] { second_error = thrown_text([&] { download_all(settings, {item}, "libraries", "", {}); }); });
  first.join();
  second.join();
  EXPECT_EQ(first_error, "");
  EXPECT_EQ(second_error, "");
  EXPECT_EQ(test::read_text(target("client.jar")), big);
  EXPECT_FALSE(fs::exists(target("client.jar.part")));
  // Whichever came second waited for the first and then found the file complete.
  EXPECT_EQ(srv.hits("/shared"), 1);
}

TEST_F(Download, OverTls) {
  // A second server of this test's own speaks TLS; the fixture's server is not started here.
  test::FakeServer tls(true);
  tls.file("/secure.bin", "secret bytes");
  tls.start();
  ::setenv("QM_CA_FILE", test::test_ca().ca_file.c_str(), 1);
  // The client is made and used while QM_CA_FILE points at the test authority, which signs the
  // server's certificate. The variable is removed afterwards so that later tests in this process
  // do not inherit it.
  HttpClient client(settings);
  download_file(client, DownloadItem{tls.url("/secure.bin"), target("secure.bin"), sha1_of("secret bytes"), 12});
  ::unsetenv("QM_CA_FILE");
  EXPECT_EQ(test::read_text(target("secure.bin")), "secret bytes");
}

TEST_F(Download, FetchJson) {
  srv.file("/doc.json", R"({"id": "1.21.4"})", "application/json");
  srv.file("/bad.json", "{nope", "application/json");
  start();
  HttpClient client(settings);
  // A document is tried once, unlike a file with its three attempts, and its failure text has
  // another wrapper that names the address asked for.
  EXPECT_EQ(fetch_json(client, srv.url("/doc.json")).at("id"), "1.21.4");
  EXPECT_EQ(thrown_text([&] { (void)fetch_json(client, srv.url("/missing")); }),
            "Download failed (" + srv.url("/missing") + "): " + srv.url("/missing") + ": status code 404");
  // Through a redirect: the address that answered, and the first one.
  EXPECT_EQ(thrown_text([&] { (void)fetch_json(client, srv.url("/hop")); }),
            "Download failed (" + srv.url("/hop") + "): " + srv.url("/missing") +
                ": status code 404 (redirected from " + srv.url("/hop") + ")");
  // The transfer succeeds here and the parser fails, so the text has a prefix of its own and does
  // not claim a failed download.
  EXPECT_TRUE(
      thrown_text([&] { (void)fetch_json(client, srv.url("/bad.json")); }).starts_with("Failed to read JSON: "));
  EXPECT_EQ(srv.hits("/missing"), 2) << "one attempt each, straight and through the redirect";
  // Nothing is expected to listen on port 1 of the local machine, so the connection is refused
  // before any reply and there is no status code to report.
  const std::string closed = "http://127.0.0.1:1/x.json";
  EXPECT_TRUE(thrown_text([&] {
                (void)fetch_json(client, closed);
              }).starts_with("Download failed (" + closed + "): Connection Failed"));
}

}  // namespace
}  // namespace qm
