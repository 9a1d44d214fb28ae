// Opening links, files and folders: the link allow-list, the inside-the-data-folder guard (".."
// and links included) and what the platform layer was asked to open (its action journal).
#include <gtest/gtest.h>

#include <sstream>

#include "app/open_paths.hpp"
#include "app/open_url.hpp"
#include "core/error.hpp"
#include "support/invoke.hpp"
#include "support/links.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::error_of;
using test::read_text;
using test::ScopedEnv;
using test::write_text;

class OpenCommands : public test::TempHomeTest {
 protected:
  Reply call(const std::string& name, const Json& args) { return test::invoke(app, name, args); }
  // Every call the platform layer journalled, as {"action", "args"} objects.
  std::vector<Json> journal() const {
    std::vector<Json> out;
    std::istringstream in(read_text(journal_path_));
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }
  static Json entry(const std::string& action, const std::vector<std::string>& args) {
    return Json{{"action", action}, {"args", args}};
  }
  std::string canonical(const fs::path& p) const { return fs::canonical(p).string(); }

  fs::path journal_path_ = home.root() / "journal.jsonl";
  ScopedEnv no_open_{"QM_NO_OPEN", "1"};
  ScopedEnv journal_env_{"QM_ACTION_JOURNAL", journal_path_.string()};
  App app;
};

TEST(LinkAllowList, Rows) {
  const struct {
    std::string url;
    bool allowed;
  } rows[] = {
      {"https://modrinth.com/mod/sodium", true},
      {"https://MODRINTH.com/mod/sodium", false},  // host compared with letter case
      {"HTTPS://modrinth.com/", false},
      {"https://modrinth.com", false},                // the "/" after the host is part of every prefix
      {"https://modrinth.com.evil.example/", false},  // host continued
      {"https://modrinth.computer/", false},
      {"https://modrinth.com@evil.example/", false},
      {"http://modrinth.com/", false},  // scheme fixed per site
      {"https://www.microsoft.com/link", true},
      {"https://www.microsoft.com/link?otc=ABCD", true},
      {"https://microsoft.com/link", true},
      {"https://microsoft.com/linkage", true},  // any path beginning "/link"
      {"https://microsoft.com/", false},
      {"https://www.microsoft.com/en-us/", false},
      {"https://login.live.com/oauth20_remoteconnect.srf", true},
      {"https://www.minecraft.net/en-us", true},
      {"https://minecraft.net/en-us", false},
      {"https://mclo.gs/abc", true},
      {"https://quillmora.net/profile", true},
      {"http://localhost:8788/dev", true},
      {"https://localhost:8788/dev", false},
      {"http://localhost:8789/", false},
      {"https://wiki.hypixel.net/Main_Page", true},
      {"https://github.com/owner/repo/releases", true},
      {"https://discord.com/developers/applications", true},
      {"https://discord.com/app", false},
      {"https://hypixel.net/threads/1", true},
      {"https://sky.shiiyu.moe/stats/x", true},
      {"https://elitebot.dev/@x", true},
      {"https://bazaartracker.com/product/x", true},
      {"https://status.hypixel.net/", true},
      {"https://modrinth.com/search?q=a|b", false},
      {"https://modrinth.com/search?q=\"x\"", false},
      {"https://modrinth.com/<script>", false},
      {"https://modrinth.com/a>b", false},
      {"https://modrinth.com/a^b", false},
      {"", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& row : rows) EXPECT_EQ(link_allowed(row.url), row.allowed) << row.url;
  EXPECT_EQ(allowed_link_prefixes().size(), 16u);
  for (auto prefix : allowed_link_prefixes()) {
    // Scheme, host, then a path that starts with "/".
    const auto host_start = prefix.find("://");
    ASSERT_NE(host_start, std::string_view::npos) << prefix;
    EXPECT_NE(prefix.find('/', host_start + 3), std::string_view::npos) << prefix;
  }
}

TEST_F(OpenCommands, LinkHostsAreServiceAddresses) {
  const auto file = home.root() / "endpoints.json";
  write_text(file, R"({"linkModrinth": "mirror.test", "linkDeviceLogin": "www.login.test"})");
  ScopedEnv endpoints("QM_ENDPOINTS", file.string());
  EXPECT_FALSE(link_allowed("https://modrinth.com/mod/x"));
  EXPECT_TRUE(link_allowed("https://mirror.test/mod/x"));
  EXPECT_TRUE(link_allowed("https://www.login.test/link"));
  EXPECT_TRUE(link_allowed("https://login.test/link?otc=1"));
  EXPECT_FALSE(link_allowed("https://www.microsoft.com/link"));
}

TEST_F(OpenCommands, OpenUrl) {
  const Reply ok = call("open_url", {{"url", "https://modrinth.com/mod/sodium"}});
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_TRUE(ok.value.is_null());
  EXPECT_EQ(error_of(call("open_url", {{"url", "https://evil.example/"}})), "Address not allowed");
  EXPECT_EQ(error_of(call("open_url", {{"url", "https://github.com/a|b"}})), "Address not allowed");
  EXPECT_EQ(error_of(call("open_url", Json::object())), "command open_url missing required key url");
  EXPECT_EQ(journal(), std::vector<Json>{entry("open", {"https://modrinth.com/mod/sodium"})});
}

TEST_F(OpenCommands, OpenUrlWithoutAnOpener) {
  ScopedEnv opens("QM_NO_OPEN", std::nullopt);
  ScopedEnv path("PATH", home.root().string());  // no xdg-open to be found
  EXPECT_EQ(error_of(call("open_url", {{"url", "https://github.com/"}})), "Windows could not open the link (code 31)");
}

TEST_F(OpenCommands, OpenFileInsideTheDataFolder) {
  write_text(home.data() / "instances" / "a1" / "logs" / "latest.log", "x");
  const Reply r = call("open_file", {{"path", (home.data() / "instances" / "a1" / "logs" / "latest.log").string()}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());
  // Written with ".." that stays inside, and the data folder itself.
  ASSERT_TRUE(call("open_file", {{"path", (home.data() / "instances" / ".." / "instances" / "a1").string()}}).ok);
  ASSERT_TRUE(call("open_file", {{"path", home.data().string()}}).ok);
  EXPECT_EQ(journal(), (std::vector<Json>{
                           entry("explorer", {canonical(home.data() / "instances" / "a1" / "logs" / "latest.log")}),
                           entry("explorer", {canonical(home.data() / "instances" / "a1")}),
                           entry("explorer", {canonical(home.data())}),
                       }));
}

TEST_F(OpenCommands, GuardRefusesEverythingOutside) {
  const fs::path outside = home.root() / "outside.txt";
  write_text(outside, "secret");
  fs::create_directories(home.data() / "instances");
  // A sibling whose name only begins like the data folder's.
  const fs::path sibling = home.data().parent_path() / "com.ostrevik.quillmora-other" / "f.txt";
  write_text(sibling, "x");

  const struct {
    std::string path;
    std::string error;
  } rows[] = {
      {outside.string(), "Not allowed"},
      {"/etc/hostname", "Not allowed"},
      {(home.data() / ".." / ".." / "outside.txt").string(), "Not allowed"},
      {(home.data() / "instances" / ".." / ".." / ".." / "outside.txt").string(), "Not allowed"},
      {sibling.string(), "Not allowed"},
      {(home.data() / "missing.txt").string(), "File not found"},
      {(home.root() / "missing.txt").string(), "File not found"},
      {(home.data() / "missing" / ".." / ".." / "outside.txt").string(), "File not found"},
      {"", "File not found"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(error_of(call("open_file", {{"path", row.path}})), row.error) << row.path;
    EXPECT_EQ(error_of(call("reveal_path", {{"path", row.path}})), row.error) << row.path;
  }
  EXPECT_TRUE(journal().empty());
}

// Links inside the data folder that point out of it.
TEST_F(OpenCommands, GuardRefusesLinksOutOfTheDataFolder) {
  const fs::path outside = home.root() / "outside.txt";
  write_text(outside, "secret");
  fs::create_directories(home.data());
  test::make_link(outside, home.data() / "link-to-file");
  test::make_link(home.root(), home.data() / "link-to-dir");
  for (const fs::path& path : {home.data() / "link-to-file", home.data() / "link-to-dir" / "outside.txt"}) {
    EXPECT_EQ(error_of(call("open_file", {{"path", path.string()}})), "Not allowed") << path;
    EXPECT_EQ(error_of(call("reveal_path", {{"path", path.string()}})), "Not allowed") << path;
  }
  EXPECT_TRUE(journal().empty());
}

// A folder the player linked inside an instance (screenshots kept elsewhere), and a picture or log
// linked there one by one, is where its files live: they open and show in the file manager, and
// the folder shows in it. Only what the pages show there opens; a link found inside the linked
// folder, and every other way out, stays refused.
TEST_F(OpenCommands, FilesOfAFolderLinkedInsideAnInstance) {
  const fs::path shots = home.root() / "kept shots";
  write_text(shots / "shot.png", "png");
  write_text(shots / "tool.exe", "program");
  write_text(shots / "notes.txt", "text");
  write_text(home.root() / "outside.txt", "secret");
  write_text(home.root() / "away.png", "png");
  write_text(home.root() / ".ssh" / "id_ed25519.txt", "private key");
  // Where a step back from the linked folder leads on a system that resolves ".." after the link.
  write_text(home.root() / "screenshots" / "shot.png", "png");
  test::make_link(home.root() / "outside.txt", shots / "link.png");
  test::make_link(home.root() / ".ssh" / "id_ed25519.txt", shots / "key.txt");
  test::make_link(home.root() / ".ssh", shots / "dotssh");
  fs::create_directories(home.data() / "instances" / "a1");
  test::make_link(shots, home.data() / "instances" / "a1" / "screenshots");
  const fs::path inside = home.data() / "instances" / "a1" / "screenshots";
  // A picture and a log linked one by one into an instance's own folders.
  const fs::path own = home.data() / "instances" / "a2";
  fs::create_directories(own / "screenshots");
  fs::create_directories(own / "logs");
  test::make_link(home.root() / "away.png", own / "screenshots" / "away.png");
  test::make_link(home.root() / ".ssh" / "id_ed25519.txt", own / "screenshots" / "key.png");
  test::make_link(home.root() / "outside.txt", own / "logs" / "outside.txt");
  test::make_link(shots / "tool.exe", own / "logs" / "tool.log");
  ASSERT_TRUE(call("open_file", {{"path", (inside / "shot.png").string()}}).ok);
  ASSERT_TRUE(call("reveal_path", {{"path", (inside / "shot.png").string()}}).ok);
  ASSERT_TRUE(call("reveal_path", {{"path", inside.string()}}).ok);
  ASSERT_TRUE(call("open_file", {{"path", (own / "screenshots" / "away.png").string()}}).ok);
  ASSERT_TRUE(call("open_file", {{"path", (own / "logs" / "outside.txt").string()}}).ok);
  EXPECT_EQ(journal(), (std::vector<Json>{
                           entry("explorer", {canonical(shots / "shot.png")}),
                           entry("explorer", {"/select," + canonical(shots / "shot.png")}),
                           entry("explorer", {"/select," + canonical(shots)}),
                           entry("explorer", {canonical(home.root() / "away.png")}),
                           entry("explorer", {canonical(home.root() / "outside.txt")}),
                       }));
  for (const fs::path& path : {
           shots / "shot.png",                          // given directly, not through the instance
           inside / "link.png",                         // links found inside the linked folder
           inside / "key.txt",                          //
           inside / "dotssh" / "id_ed25519.txt",        //
           inside / "tool.exe",                         // what the pages never show there
           inside / "notes.txt",                        //
           own / "screenshots" / "key.png",             // a picture's name on a text
           own / "logs" / "tool.log",                   // a log's name on a program
           inside / ".." / "screenshots" / "shot.png",  // a step back
       }) {
    EXPECT_EQ(error_of(call("open_file", {{"path", path.string()}})), "Not allowed") << path;
    EXPECT_EQ(error_of(call("reveal_path", {{"path", path.string()}})), "Not allowed") << path;
  }
  // The folder itself is shown in the file manager, never opened as a file.
  EXPECT_EQ(error_of(call("open_file", {{"path", inside.string()}})), "Not allowed");
  // A name holding a NUL is refused, not cut short to the file before it.
  write_text(home.data() / "instances" / "a3" / "screenshots" / "a.png", "png");
  for (const fs::path& cut : {inside / "shot.png", home.data() / "instances" / "a3" / "screenshots" / "a.png"}) {
    const std::string path = cut.string() + std::string(1, '\0') + ".txt";
    EXPECT_EQ(error_of(call("open_file", {{"path", path}})), "invalid path");
    EXPECT_EQ(error_of(call("reveal_path", {{"path", path}})), "invalid path");
    EXPECT_THROW(open_file(path), Error);
    EXPECT_THROW(reveal_path(path), Error);
  }
  // (nor taken for a shortcut file by the name after it)
  const std::string shortcut = (home.root() / "outside.txt").string() + std::string(1, '\0') + ".lnk";
  EXPECT_EQ(error_of(call("reveal_path", {{"path", shortcut}})), "invalid path");
  EXPECT_THROW(reveal_path(shortcut), Error);
  EXPECT_EQ(journal().size(), 5u);
}

TEST_F(OpenCommands, GuardReportsAnUnusableDataFolder) {
  const fs::path roaming = home.root() / "roaming-file";
  write_text(roaming, "not a folder");
  ScopedEnv appdata("APPDATA", roaming.string());
  const std::string err = error_of(call("open_file", {{"path", roaming.string()}}));
  EXPECT_NE(err.find(" (os error "), std::string::npos) << err;
}

TEST_F(OpenCommands, RevealPath) {
  write_text(home.data() / "instances" / "a1" / "screenshots" / "shot.png", "png");
  // Shortcut files may lie outside the data folder.
  const fs::path desktop_link = home.root() / "profile" / "Desktop" / "My Game.lnk";
  write_text(desktop_link, "shortcut");
  const fs::path upper_link = home.root() / "profile" / "Desktop" / "Other.LNK";
  write_text(upper_link, "shortcut");
  const fs::path only_ext = home.root() / "profile" / ".lnk";
  write_text(only_ext, "no extension");

  ASSERT_TRUE(
      call("reveal_path", {{"path", (home.data() / "instances" / "a1" / "screenshots" / "shot.png").string()}}).ok);
  ASSERT_TRUE(call("reveal_path", {{"path", desktop_link.string()}}).ok);
  ASSERT_TRUE(call("reveal_path", {{"path", upper_link.string()}}).ok);
  // A missing shortcut falls back to the guard; a name that is only ".lnk" is no shortcut.
  EXPECT_EQ(error_of(call("reveal_path", {{"path", (home.root() / "profile" / "Gone.lnk").string()}})),
            "File not found");
  EXPECT_EQ(error_of(call("reveal_path", {{"path", only_ext.string()}})), "Not allowed");
  EXPECT_EQ(
      journal(),
      (std::vector<Json>{
          entry("explorer", {"/select," + canonical(home.data() / "instances" / "a1" / "screenshots" / "shot.png")}),
          entry("explorer", {"/select," + desktop_link.string()}),
          entry("explorer", {"/select," + upper_link.string()}),
      }));
}

TEST_F(OpenCommands, OpenFolder) {
  // Null, and a missing key, mean the data folder; it is created when needed.
  const Reply data = call("open_folder", {{"instanceId", nullptr}});
  ASSERT_TRUE(data.ok) << data.error;
  EXPECT_EQ(data.value, Json(home.data().string()));
  EXPECT_TRUE(fs::is_directory(home.data()));
  EXPECT_EQ(call("open_folder", Json::object()).value, Json(home.data().string()));

  const Reply inst = call("open_folder", {{"instanceId", "ab12cd34"}});
  ASSERT_TRUE(inst.ok) << inst.error;
  EXPECT_EQ(inst.value, Json((home.data() / "instances" / "ab12cd34").string()));
  EXPECT_TRUE(fs::is_directory(home.data() / "instances" / "ab12cd34"));

  for (const std::string bad : {"a/b", "..", "", "c:x", "a\\b"}) {
    EXPECT_EQ(error_of(call("open_folder", {{"instanceId", bad}})), "invalid name: " + bad);
  }
  EXPECT_FALSE(fs::exists(home.data() / "instances" / "a"));

  write_text(home.data() / "instances" / "file", "in the way");
  const std::string err = error_of(call("open_folder", {{"instanceId", "file"}}));
  EXPECT_NE(err.find(" (os error "), std::string::npos) << err;

  EXPECT_EQ(journal(), (std::vector<Json>{
                           entry("explorer", {home.data().string()}),
                           entry("explorer", {home.data().string()}),
                           entry("explorer", {(home.data() / "instances" / "ab12cd34").string()}),
                       }));
}

TEST_F(OpenCommands, FileManagerThatCannotBeStarted) {
  write_text(home.data() / "f.txt", "x");
  ScopedEnv opens("QM_NO_OPEN", std::nullopt);
  ScopedEnv path("PATH", home.root().string());
  const std::string err = error_of(call("open_file", {{"path", (home.data() / "f.txt").string()}}));
  EXPECT_NE(err.find(" (os error "), std::string::npos) << err;
  EXPECT_NE(error_of(call("open_folder", {{"instanceId", nullptr}})), "");
}

}  // namespace
}  // namespace qm
