// Sharing logs against a fake log-paste service over TLS on 127.0.0.1.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "core/data_dir.hpp"
#include "core/json.hpp"
#include "instances/log_files.hpp"
#include "instances/log_upload.hpp"
#include "support/fake_server.hpp"
#include "support/links.hpp"
#include "unit/instances/logs_support.hpp"

namespace qm {
namespace {

using test::error_of;
using test::pattern;
using test::write_text;

// The UTF-8 bytes of U+FFFD, which stand in an upload for a log byte that is not valid UTF-8.
constexpr const char* kFffd = "\xEF\xBF\xBD";

// One POST the fake paste service received.
struct Posted {
  // body is the form as it arrived, still percent-encoded; content is its decoded field and stays
  // empty when the body does not begin with "content=".
  std::string path, content_type, user_agent, body, content;
};

// Runs the upload commands against a paste server inside the test process. The route answers on
// the server's threads while the test runs on its own, so status, reply and posted are touched
// only under the mutex: tests set the next answer with answer() and look at the requests through
// seen().
class Upload : public test::LogsTest {
 public:
  static void SetUpTestSuite() { (void)test::test_ca(); }

 protected:
  // The route is registered before the server starts, because the running server reads its handler
  // list from other threads. The endpoints file then points the commands at this server and names
  // paste.example as the host that links may have.
  void SetUp() override {
    // A route that reads the body itself: cpp-httplib refuses form bodies over 8 KiB before
    // ordinary routes see them.
    paste.server().Post(
        "/1/log", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
          std::string body;
          // The reader hands the body over in pieces, so they are joined here; returning true asks
          // for the next piece.
          read([&body](const char* data, std::size_t n) {
            body.append(data, n);
            return true;
          });
          std::string content;
          // Eight characters are the length of "content="; the flag also turns a plus sign into a
          // blank, so "content=a+b%21" gives "a b!".
          if (body.starts_with("content=")) content = httplib::detail::decode_url(body.substr(8), true);
          // Taken only once the whole body is in, and held while status and reply are read, so a
          // call of answer() cannot mix one answer's code with another's text.
          std::lock_guard lock(mutex);
          posted.push_back(
              {req.path, req.get_header_value("Content-Type"), req.get_header_value("User-Agent"), body, content});
          res.status = status;
          res.set_content(reply, "application/json");
        });
    paste.start();
    // The server listens on another thread; without this wait the first request of a test could
    // come before it accepts connections.
    ASSERT_TRUE(test::wait_for([this] { return paste.server().is_running(); }));
    const auto file = home.root() / "endpoints.json";
    // The address is written with a slash at its end, while the tests expect requests and messages
    // with a single slash before "1/log": the commands have to join the two without doubling it.
    write_text(file, Json{{"pasteApi", paste.url() + "/"}, {"linkPaste", "paste.example"}}.dump());
    ::setenv("QM_ENDPOINTS", path_to_string(file).c_str(), 1);
    ::setenv("QM_CA_FILE", test::test_ca().ca_file.c_str(), 1);
  }
  // The environment belongs to the whole process, so the variables are removed, or later tests
  // would still be sent to this fixture's server and certificate.
  void TearDown() override {
    ::unsetenv("QM_ENDPOINTS");
    ::unsetenv("QM_CA_FILE");
  }

  // The answer holds for every later request until the next call, not just for one.
  void answer(int code, std::string body) {
    std::lock_guard lock(mutex);
    status = code;
    reply = std::move(body);
  }
  // Returns a copy, so a test can walk the list without the lock even if another request arrives
  // meanwhile.
  std::vector<Posted> seen() {
    std::lock_guard lock(mutex);
    return posted;
  }
  Reply share_file(const std::string& kind, const std::string& name) {
    return call("upload_log_file", {{"instanceId", kId}, {"kind", kind}, {"name", name}});
  }

  test::FakeServer paste{true};
  std::mutex mutex;
  // Together with reply, the answer for tests that never call answer(): a success whose link is on
  // the host named in the endpoints file.
  int status = 200;
  std::string reply = R"({"success":true,"id":"abc","url":"https://paste.example/abc"})";
  std::vector<Posted> posted;
};

TEST_F(Upload, SharesTheEndOfALogAndRepliesTheLink) {
  // The file is 32 + 1,000,000 bytes long. Its last 400,000 therefore begin at pattern position
  // 600,000, and the command line at the top is not part of what is sent.
  write_text(launch_log(), "[Quillmora] java -jar game.jar\n\n" + pattern(0, 1'000'000));
  write_text(inst() / "crash-reports" / "crash.txt", pattern(0, 1'000'000));

  Reply r = call("upload_log", {{"instanceId", kId}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "https://paste.example/abc");
  r = share_file("crash", "crash.txt");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "https://paste.example/abc");

  // The calls run one after the other, so the first entry is the launch log and the second the
  // crash report.
  const auto s = seen();
  ASSERT_EQ(s.size(), 2u);
  for (const Posted& p : s) {
    EXPECT_EQ(p.path, "/1/log");
    EXPECT_EQ(p.content_type, "application/x-www-form-urlencoded");
    EXPECT_TRUE(p.body.starts_with("content=")) << p.body.substr(0, 40);
    // A raw ampersand would begin a second form field; one that belongs to the text has to arrive
    // percent-encoded.
    EXPECT_EQ(p.body.find('&'), std::string::npos);  // one field only
  }
  EXPECT_EQ(s[0].user_agent, "Quillmora/0.5.0");
  EXPECT_EQ(s[0].content, pattern(600'000, 1'000'000));
  EXPECT_EQ(s[0].content.size(), 400'000u);
  // The two commands differ in more than the file: each has its own user agent, and this one sends
  // 300,000 bytes where upload_log sends 400,000.
  EXPECT_EQ(s[1].user_agent, "Quillmora-Launcher/0.14");
  EXPECT_EQ(s[1].content, pattern(700'000, 1'000'000));
}

// An empty log exists and is uploaded as an empty field, unlike a missing one, which is refused
// with "There is no log yet".
TEST_F(Upload, AnEmptyLaunchLogIsSent) {
  write_text(launch_log(), "");
  const Reply r = call("upload_log", {{"instanceId", kId}});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(seen().size(), 1u);
  EXPECT_EQ(seen()[0].body, "content=");
}

TEST_F(Upload, RepliesOfTheServiceTable) {
  write_text(inst() / "logs" / "latest.log", "log text");
  const std::string address = paste.url() + "/1/log";
  struct Row {
    int status;
    std::string body, expected;  // expected: the link, or "!" and the error
  };
  // The status is judged before the body: the 500 row carries the reason "boom", yet the error
  // names the address and the code. With a 2xx status, only a success that is a true boolean
  // together with an acceptable link gives a link. Otherwise the service's own reason is shown
  // once cleaned, or plain "Upload failed" when nothing of it is left, as with a lone U+202E.
  const Row rows[] = {
      {200, R"({"success":true,"url":"https://paste.example/x"})", "https://paste.example/x"},
      {201, R"({"url":"https://paste.example/y","success":true} )", "https://paste.example/y"},
      {200, R"({"success":true})", "!Upload failed"},  // stored, but no link to share
      {200, R"({"success":true,"url":""})", "!Upload failed"},
      {200, R"({"success":true,"url":7})", "!Upload failed"},
      {200, R"({"success":false,"error":"Content too large."})", "!Content too large."},
      {200, R"({"success":false,"error":""})", "!Upload failed"},  // no reason given
      {200, R"({"success":false})", "!Upload failed"},
      {200, R"({"success":"true","url":"https://paste.example/z"})", "!Upload failed"},
      {200, R"({"error":"busy"})", "!busy"},
      {200, R"([true])", "!Upload failed"},
      {200, R"(null)", "!Upload failed"},
      {500, R"({"success":false,"error":"boom"})", "!Upload failed: " + address + ": status code 500"},
      {404, "", "!Upload failed: " + address + ": status code 404"},
      // Redirects are not followed, and said so.
      {302, "", "!Upload failed: the log-paste service sent the upload elsewhere (status 302)"},
      // Only an https link on the service's own link host is handed on.
      {200, R"j({"success":true,"url":"javascript:alert(1)"})j",
       "!Upload failed: the log-paste service answered with a link that is not its own"},
      {200, R"({"success":true,"url":"http://paste.example/x"})",
       "!Upload failed: the log-paste service answered with a link that is not its own"},
      {200, R"({"success":true,"url":"https://paste.example.evil/x"})",
       "!Upload failed: the log-paste service answered with a link that is not its own"},
      {200, R"({"success":true,"url":"https://paste.example/x\"><b>"})",
       "!Upload failed: the log-paste service answered with a link that is not its own"},
      {200, R"({"success":true,"url":"https://paste.example/"})",
       "!Upload failed: the log-paste service answered with a link that is not its own"},
      // A long reason is cut; control characters become blanks.
      {200, Json{{"success", false}, {"error", std::string(100'000, 'e')}}.dump(), "!" + std::string(200, 'e') + "..."},
      {200, R"({"success":false,"error":"bad\r\nline"})", "!bad  line"},
      // Direction controls cannot turn the message around (an override, an isolate, a mark).
      {200, R"({"success":false,"error":"fil\u202egpj.exe \u2067x\u2069\u200f!"})", "!filgpj.exe x!"},
      {200, R"({"success":false,"error":"\u202e"})", "!Upload failed"},
  };
  for (const Row& row : rows) {
    // Set before each upload, since the route reads the answer when the request comes in; the log
    // itself stays the same for every row.
    answer(row.status, row.body);
    const Reply r = share_file("log", "latest.log");
    SCOPED_TRACE(row.body);
    if (row.expected.starts_with("!")) {
      ASSERT_FALSE(r.ok);
      if (row.expected.starts_with("!Failed to read JSON: ")) {
        EXPECT_TRUE(r.error.starts_with(row.expected.substr(1))) << r.error;
      } else {
        EXPECT_EQ(r.error, row.expected.substr(1));
      }
    } else {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.value, row.expected);
    }
  }
  // This body is not JSON, but the first call never gets to see it: without a launch log the
  // command stops earlier. Once the log is written, the same answer ends in a parse error, of
  // which only the beginning is compared because the rest is the parser's wording.
  answer(200, "<html>busy</html>");
  const Reply r = call("upload_log", {{"instanceId", kId}});
  EXPECT_EQ(error_of(r), "There is no log yet");
  write_text(launch_log(), "x");
  EXPECT_TRUE(error_of(call("upload_log", {{"instanceId", kId}})).starts_with("Failed to read JSON: "));
}

// Logs and crash reports kept in a folder the player linked from another place are the ones the
// Logs tab lists and shows: they are shared, and copied into the bug report, from there. A log that
// is itself a link to a file elsewhere is refused by name before any request.
TEST_F(Upload, LogsOfALinkedFolderAreSharedButALinkedLogIsNot) {
  const fs::path shared = home.root() / "shared-logs";
  write_text(shared / "logs" / "launcher.log", "launch text");
  write_text(shared / "logs" / "latest.log", "latest text");
  write_text(shared / "crash-reports" / "crash.txt", "crash text");
  write_text(home.root() / "private" / "notes.txt", "private");
  // Only the instance folder is made. Its logs and crash-reports must not exist yet, as the links
  // take those names.
  fs::create_directories(inst());
  test::make_link(shared / "logs", inst() / "logs");
  test::make_link(shared / "crash-reports", inst() / "crash-reports");
  // This link lies inside the linked folder, so its path passes two links: the folder's is
  // followed, and the one at the file itself is refused.
  test::make_link(home.root() / "private" / "notes.txt", shared / "crash-reports" / "linked.txt");

  Reply r = call("upload_log", {{"instanceId", kId}});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(share_file("log", "latest.log").ok);
  ASSERT_TRUE(share_file("crash", "crash.txt").ok);
  const auto s = seen();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].content, "launch text");
  EXPECT_EQ(s[1].content, "latest text");
  EXPECT_EQ(s[2].content, "crash text");
  r = call("read_log_file_masked", {{"instanceId", kId}, {"kind", "crash"}, {"name", "crash.txt"}});
  ASSERT_TRUE(r.ok) << r.error;
  // cut is false because the whole report fits into the reply.
  EXPECT_EQ(r.value, (Json{{"text", "crash text"}, {"cut", false}}));

  const std::string refused = "linked.txt is a link to another place: Quillmora does not follow it";
  EXPECT_EQ(error_of(share_file("crash", "linked.txt")), refused);
  EXPECT_EQ(error_of(call("read_log_file_masked", {{"instanceId", kId}, {"kind", "crash"}, {"name", "linked.txt"}})),
            refused);
  // The real log has to go first so that a link can take its name. The refusal for the launch log
  // names the folder too, while the one for a chosen file gives just the file name.
  fs::remove(shared / "logs" / "launcher.log");
  test::make_link(home.root() / "private" / "notes.txt", shared / "logs" / "launcher.log");
  EXPECT_EQ(error_of(call("upload_log", {{"instanceId", kId}})),
            "logs/launcher.log is a link to another place: Quillmora does not follow it");
  // Still the three uploads from before: none of the refused calls reached the service.
  EXPECT_EQ(seen().size(), 3u);
}

TEST_F(Upload, RefusalsBeforeAnyRequest) {
  // A folder with a log's name: it exists, but cannot be read as a file.
  fs::create_directories(inst() / "logs" / "dir.log");
  EXPECT_EQ(error_of(call("upload_log", {{"instanceId", kId}})), "There is no log yet");
  EXPECT_EQ(error_of(call("upload_log", {{"instanceId", "../x"}})), "invalid name: ../x");
  EXPECT_EQ(error_of(share_file("Crash", "crash.txt")), "bad log kind");
  EXPECT_EQ(error_of(share_file("crash", "..")), "invalid name: ..");
  EXPECT_EQ(error_of(share_file("log", "missing.log")), "Could not read that file");
  EXPECT_EQ(error_of(share_file("log", "dir.log")), "Could not read that file");
  // From here the launch log's own name is a folder, which counts as having no log, just like the
  // missing file above.
  fs::create_directories(launch_log());
  EXPECT_EQ(error_of(call("upload_log", {{"instanceId", kId}})), "There is no log yet");
  // Checked last, so it covers all the refusals above at once.
  EXPECT_EQ(paste.total_hits(), 0);
}

TEST_F(Upload, TokensInTheLogAreMaskedInTheRequestBody) {
  // The first two of its three parts both begin with "eyJ", so the search for those letters below
  // finds either of them if it is left over.
  const std::string jwt =
      "eyJraWQiOiJhYzg0YSIsImFsZyI6IkhTMjU2In0.eyJ4dWlkIjoiMjUzNTQ0MDQ0MzE3NjY1OCIsImFnZyI6IkFkdWx0In0."
      "Xk3yqF0i8t6-Pz1kQ_Yd9wM2nR4sT7uV0bE5cJ8hL1a";
  // One log with three ways a token is written: a command-line option, a JSON field and an
  // Authorization header. The player name and the uuid beside them have to stay, and the byte FF
  // has to come out as U+FFFD.
  const std::string log =
      "[Quillmora] java -Xmx2G net.minecraft.client.main.Main --username Alex --accessToken " + jwt +
      " --uuid 0123456789abcdef0123456789abcdef\n\n" + "[12:00:00] [main/INFO]: Setting user: Alex\n" +
      "[12:00:01] [main/DEBUG]: session {\"accessToken\":\"a1b2c3d4e5f6\",\"name\":\"Alex\"}\n" +
      "[12:00:02] [main/INFO]: Authorization: Bearer opaque-value-123\n" + "Loaded 42 mods \xFF done\n";
  write_text(launch_log(), log);
  write_text(inst() / "logs" / "latest.log", log);
  ASSERT_TRUE(call("upload_log", {{"instanceId", kId}}).ok);
  ASSERT_TRUE(share_file("log", "latest.log").ok);
  const std::string expected =
      "[Quillmora] java -Xmx2G net.minecraft.client.main.Main --username Alex --accessToken *** "
      "--uuid 0123456789abcdef0123456789abcdef\n\n"
      "[12:00:00] [main/INFO]: Setting user: Alex\n"
      "[12:00:01] [main/DEBUG]: session {\"accessToken\":\"***\",\"name\":\"Alex\"}\n"
      "[12:00:02] [main/INFO]: Authorization: Bearer ***\n"
      "Loaded 42 mods " +
      std::string(kFffd) + " done\n";
  const auto s = seen();
  ASSERT_EQ(s.size(), 2u);
  for (const Posted& p : s) {
    EXPECT_EQ(p.content, expected);
    // Searched in the body as it was sent, so a secret outside the decoded field would be found
    // too.
    for (const char* secret : {"eyJ", "a1b2c3d4e5f6", "opaque-value"}) {
      EXPECT_EQ(p.body.find(secret), std::string::npos) << secret;
    }
  }
}

// The tokens the launcher holds (here an account's, as the pages store them) are hidden whatever
// their shape and however they are written.
TEST_F(Upload, TokensTheLauncherHoldsAreHidden) {
  // Neither value has the shape of a web token, and in the log no telling key stands before them,
  // so they can be found only by comparing with the stored tokens.
  const Json tokens = {{"acc1", {{"access", "opaque.Game~77"}, {"refresh", "ref!resh*88$zz"}}}};
  ASSERT_TRUE(call("save_account_tokens", {{"tokens", tokens}}).ok);
  // The refresh token appears percent-encoded, with "!" as %21, "*" as %2A and "$" as %24, and
  // again as plain text inside JSON.
  write_text(launch_log(), "a opaque.Game~77 b ref%21resh%2A88%24zz c {\"r\":\"ref!resh*88$zz\"}\n");
  ASSERT_TRUE(call("upload_log", {{"instanceId", kId}}).ok);
  ASSERT_EQ(seen().size(), 1u);
  EXPECT_EQ(seen()[0].content, "a *** b *** c {\"r\":\"***\"}\n");
}

// A tail that starts inside a secret: the secret is masked in the whole text before the tail is
// cut, so not even its last bytes, too few for any rule to know, are sent.
TEST_F(Upload, TheTailIsCutAfterMasking) {
  const std::string secret = "cut~Inside.Secret!77zz";
  ASSERT_TRUE(
      call("save_account_tokens", {{"tokens", {{"acc1", {{"access", secret}, {"refresh", "r-unused-123"}}}}}}).ok);
  // The piece "et!77zz", exactly what a cut made before masking would leave at the start of the
  // tail.
  const std::string last7 = secret.substr(secret.size() - 7);
  struct Row {
    fs::path file;
    std::uint64_t tail;
    std::function<Reply()> upload;
  };
  const Row rows[] = {
      {launch_log(), kLaunchLogUploadTail,
       [&] {
         return call("upload_log", {{"instanceId", kId}});
       }},
      {inst() / "logs" / "latest.log", kLogFileTail, [&] { return share_file("log", "latest.log"); }},
  };
  for (const Row& row : rows) {
    // The fixed words take 14 bytes, so this text is 7 bytes shorter than the tail, and the file's
    // last row.tail bytes begin inside the secret. Masking turns the 22 bytes of the secret into
    // three, so the tail then reaches back over "hhh ***", again 7 bytes.
    const std::string after = " and the rest\n" + std::string(row.tail - 7 - 14, 'x');
    write_text(row.file, std::string(100, 'h') + " " + secret + after);
    ASSERT_TRUE(row.upload().ok);
    // The last entry belongs to this row, as earlier rows' requests stay in the list.
    const std::string sent = seen().back().content;
    EXPECT_EQ(sent.size(), row.tail);
    EXPECT_EQ(sent.find(last7), std::string::npos) << sent.substr(0, 40);
    EXPECT_NE(sent.find("h *** and the rest\n"), std::string::npos) << sent.substr(0, 140);
    EXPECT_TRUE(sent.ends_with(after));
  }
}

TEST_F(Upload, HugeSparseLaunchLogSendsItsTailOnly) {
  const std::string end = pattern(0, 500'000);
  test::write_sparse(launch_log(), 5ULL << 30, end);
  const auto before = test::bytes_read_so_far();
  const Reply r = call("upload_log", {{"instanceId", kId}});
  ASSERT_TRUE(r.ok) << r.error;
  // Compared only where the system tells the count. The limit leaves room for more than the tail
  // but is far below the 5 GiB of the file, so reading it from the beginning would fail here.
  if (const auto after = test::bytes_read_so_far(); before && after) {
    EXPECT_LT(*after - *before, 4'000'000u);
  }
  ASSERT_EQ(seen().size(), 1u);
  // The end holds 500,000 bytes and 400,000 are sent, so the first 100,000 are left out.
  EXPECT_EQ(seen()[0].content, end.substr(100'000));
}

TEST_F(Upload, TimeOutsAndTransportFailures) {
  // The commands set both time-outs and follow no redirect.
  for (const auto agent : {kUploadLogAgent, kUploadLogFileAgent}) {
    const HttpSettings s = paste_http_settings(agent);
    EXPECT_EQ(s.user_agent, agent);
    EXPECT_GT(s.connect_timeout.count(), 0);
    ASSERT_TRUE(s.total_timeout.has_value());
    EXPECT_LE(s.total_timeout->count(), 120);
    // With no redirect allowed, a 302 comes back as the answer itself, which the table of replies
    // above relies on.
    EXPECT_EQ(s.max_redirects, 0);
  }
  // A service that never answers in time: the whole-request deadline ends the upload.
  paste.delay_all(std::chrono::milliseconds(3000));
  // The upload function is called directly because the commands choose their own settings; here a
  // deadline of one second meets an answer held back for three.
  HttpSettings quick = paste_http_settings(kUploadLogFileAgent);
  quick.total_timeout = std::chrono::seconds(1);
  try {
    (void)post_log_to_paste("text", quick);
    // Reached only when the upload returns normally, which would mean the deadline did not end it.
    ADD_FAILURE() << "no time-out";
  } catch (const Error& e) {
    const std::string text = e.what();
    EXPECT_TRUE(text.starts_with("Upload failed: " + paste.url() + "/1/log: ")) << text;
    // Without its first letter the phrase matches both "Timed out" and "timed out".
    EXPECT_NE(text.find("imed out"), std::string::npos) << text;
  }
  paste.delay_all(std::chrono::milliseconds(0));

  // Nothing listening at the address.
  paste.stop();
  // The log must exist, or the command would stop at reading the file and never try to connect.
  write_text(inst() / "logs" / "latest.log", "x");
  const std::string err = error_of(share_file("log", "latest.log"));
  EXPECT_TRUE(err.starts_with("Upload failed: " + paste.url() + "/1/log: Connection Failed")) << err;
}

}  // namespace
}  // namespace qm
