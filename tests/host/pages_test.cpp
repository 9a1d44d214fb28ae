// What both hosts serve: the pages at their paths, the bridge only in the start page.
#include <gtest/gtest.h>

#include "../support/links.hpp"
#include "../support/temp_data.hpp"
#include "auth/token_store.hpp"
#include "shell/pages.hpp"

namespace qm::shell {
namespace {

TEST(Pages, TheBridgeGoesIntoTheStartOfTheHead) {
  struct Row {
    std::string html;
    std::string out;
  };
  const std::vector<Row> rows = {
      {"<html><head><title>x</title></head></html>", "<html><head><script>S</script><title>x</title></head></html>"},
      {"<HTML><HEAD lang=\"en\">t</HEAD>", "<HTML><HEAD lang=\"en\"><script>S</script>t</HEAD>"},
      {"<header>no head</header>", "<script>S</script><header>no head</header>"},
      {"", "<script>S</script>"},
  };
  for (const auto& r : rows) EXPECT_EQ(inject_script(r.html, "S"), r.out) << r.html;
}

TEST(Pages, TheBridgeConfigurationCannotEndItsScript) {
  const std::string script = bridge_script("http", "ab</script>cd", Json{{"api", "https://x/</script>"}});
  EXPECT_EQ(script.find("</script"), std::string::npos);
  EXPECT_NE(script.find(R"("key":"ab\u003c/script>cd")"), std::string::npos);
  EXPECT_NE(script.find(R"("transport":"http")"), std::string::npos);
  EXPECT_EQ(script.find("QM_BRIDGE_CONFIG"), std::string::npos);
}

TEST(Pages, OnlyTheStartPageCarriesTheKey) {
  const auto root = find_page("/", "http", "KEY-1234567890123456");
  const auto index = find_page("/index.html", "http", "KEY-1234567890123456");
  ASSERT_TRUE(root && index);
  EXPECT_EQ(root->body, index->body);
  EXPECT_NE(index->body.find("KEY-1234567890123456"), std::string::npos);
  EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
  for (const char* path : {"/app.js", "/features.js", "/i18n.js", "/styles.css", "/assets/logo.svg"}) {
    const auto page = find_page(path, "http", "KEY-1234567890123456");
    ASSERT_TRUE(page) << path;
    EXPECT_FALSE(page->body.empty()) << path;
    EXPECT_EQ(page->body.find("KEY-1234567890123456"), std::string::npos) << path;
  }
  EXPECT_EQ(find_page("/styles.css", "http", "k")->content_type, "text/css; charset=utf-8");
  EXPECT_FALSE(find_page("/missing.js", "http", "k"));
  EXPECT_FALSE(find_page("index.html", "http", "k"));
  EXPECT_FALSE(find_page("/../index.html", "http", "k"));
}

TEST(Pages, TheWindowsPageBridgeHoldsNoKey) {
  // The window keeps the key in its command channel, never in the page's own bridge.
  const std::string page = bridge_script("webkit", "", Json::object());
  EXPECT_EQ(page.find(R"("key")"), std::string::npos);
  EXPECT_NE(page.find(R"("transport":"webkit")"), std::string::npos);
  const std::string channel = bridge_world_script("ab</script>cd");
  EXPECT_NE(channel.find(R"("ab\u003c/script>cd")"), std::string::npos);
  EXPECT_EQ(channel.find("QM_BRIDGE_KEY"), std::string::npos);
  // Neither bridge offers the key as a property for page script to read.
  EXPECT_EQ(page.find("key: cfg.key"), std::string::npos);
}

class LocalFiles : public test::TempHomeTest {};

// Data-folder files reach the pages as pictures or plain text only: never as a page, a script or
// an SVG picture (which runs script at the app's origin), and never a token store.
TEST_F(LocalFiles, OnlyPicturesAndTextsAreServed) {
  struct Row {
    std::string name;
    std::optional<std::string> type;
  };
  const std::vector<Row> rows = {
      {"shot.png", "image/png"},
      {"SHOT.PNG", "image/png"},
      {"photo.jpg", "image/jpeg"},
      {"photo.jpeg", "image/jpeg"},
      {"anim.gif", "image/gif"},
      {"skin.webp", "image/webp"},
      {"old.bmp", "image/bmp"},
      {"icon.ico", "image/x-icon"},
      {"latest.log", "text/plain; charset=utf-8"},
      {"notes.txt", "text/plain; charset=utf-8"},
      {"page.html", std::nullopt},
      {"PAGE.HTM", std::nullopt},
      {"page.xhtml", std::nullopt},
      {"picture.svg", std::nullopt},
      {"picture.SVG", std::nullopt},
      {"script.js", std::nullopt},
      {"module.mjs", std::nullopt},
      {"style.css", std::nullopt},
      {"data.json", std::nullopt},
      {"feed.xml", std::nullopt},
      {"shot.png.html", std::nullopt},
      {".png", std::nullopt},
      {"README", std::nullopt},
  };
  const fs::path dir = home.data() / "instances" / "a1" / "files";
  for (const auto& r : rows) {
    test::write_text(dir / r.name, "x");
    const auto file = allowed_local_file((dir / r.name).string());
    EXPECT_EQ(file.has_value(), r.type.has_value()) << r.name;
    if (file && r.type) {
      EXPECT_EQ(file->content_type, *r.type) << r.name;
    }
    EXPECT_EQ(local_file_type(r.name), r.type) << r.name;
  }

  // The token stores, their kept copies, and links to them under a picture's name.
  test::write_text(account_tokens_file(), "{}");
  test::write_text(network_token_file(), "{}");
  test::write_text(home.data() / "account-tokens.json.damaged-1700000000.txt", "{}");
  test::make_link(account_tokens_file(), dir / "tokens.png");
  test::make_link(dir / "page.html", dir / "page-linked.png");
  fs::create_hard_link(account_tokens_file(), dir / "tokens-hard.png");
  fs::create_hard_link(network_token_file(), dir / "network-hard.txt");
  for (const fs::path& p :
       {account_tokens_file(), network_token_file(), home.data() / "account-tokens.json.damaged-1700000000.txt",
        dir / "tokens.png", dir / "page-linked.png", dir / "tokens-hard.png", dir / "network-hard.txt"}) {
    EXPECT_FALSE(allowed_local_file(p.string())) << p;
  }
  // A picture linked under another name is served as the picture it is.
  test::make_link(dir / "shot.png", dir / "shot-linked.html");
  const auto linked = allowed_local_file((dir / "shot-linked.html").string());
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->content_type, "image/png");
}

// The one rule both hosts serve by: out of the data folder, only through the player's own link at
// its place in an instance (the instance's folder, its "screenshots", "logs", "crash-reports" or
// "saves", and a picture, log or world there that is itself a link), and only what the pages show
// there (screenshots and a world's icon as pictures, logs and texts in "logs"); never through a
// link found inside a folder the player linked, nor below a world; any other link out of the data
// folder, a path out given directly, a path holding a NUL and every token store (by name, or under
// another name as a second hard link) are refused.
TEST_F(LocalFiles, OnlyWhatThePagesShowIsReadThroughThePlayersOwnLinks) {
  const fs::path data = home.data();
  const fs::path inst = data / "instances";
  const fs::path away = home.root() / "elsewhere";
  const fs::path ssh = home.root() / ".ssh";
  test::write_text(away / "pics" / "shot.png", "picture");
  test::write_text(away / "pics" / "notes.txt", "text");
  test::write_text(away / "pics" / "page.html", "<script>alert(1)</script>");
  test::write_text(away / "pics" / "sub" / "deep.png", "picture");
  test::write_text(away / "inst" / "screenshots" / "own.png", "picture");
  test::write_text(away / "inst" / "notes.txt", "text");
  test::write_text(away / "worlds" / "World" / "icon.png", "picture");
  test::write_text(away / "worlds" / "World" / "level.txt", "text");
  test::write_text(away / "worlds" / "World" / "data" / "map.png", "picture");
  test::write_text(away / "secret.png", "picture");
  test::write_text(away / "kept.log", "log");
  test::write_text(away / "photo.jpg", "picture");
  test::write_text(ssh / "id_ed25519.txt", "private key");
  test::write_text(ssh / "shot.png", "picture");
  fs::create_directories(inst / "a1");
  test::make_link(away / "pics", inst / "a1" / "screenshots");
  // Links found inside the folder the player linked: to text out of it, to a folder, to a picture.
  test::make_link(ssh / "id_ed25519.txt", away / "pics" / "key.txt");
  test::make_link(ssh / "id_ed25519.txt", away / "pics" / "key.png");
  test::make_link(ssh / "shot.png", away / "pics" / "other.png");
  test::make_link(ssh, away / "pics" / "dotssh");
  test::make_link(away / "inst", inst / "a2");
  fs::create_directories(inst / "a3");
  test::make_link(data, inst / "a3" / "screenshots");
  test::make_link(away, data / "escape");
  // Pictures, logs and worlds linked one by one into the instance's own folders.
  for (const char* folder : {"screenshots", "logs", "saves"}) fs::create_directories(inst / "a4" / folder);
  test::make_link(away / "secret.png", inst / "a4" / "screenshots" / "linked-file.png");
  test::make_link(ssh / "id_ed25519.txt", inst / "a4" / "screenshots" / "key.png");
  test::make_link(away / "photo.jpg", inst / "a4" / "screenshots" / "photo.png");
  test::make_link(away / "kept.log", inst / "a4" / "logs" / "kept.log");
  test::make_link(away / "worlds" / "World", inst / "a4" / "saves" / "Linked World");
  test::make_link(home.root(), inst / "a4" / "saves" / "Root");
  test::make_link(away / "pics", inst / "a4" / "mods");
  fs::create_directories(inst / "a5");
  test::make_link(away / "worlds", inst / "a5" / "saves");
  fs::create_directories(inst / "a7");
  test::make_link(away / "missing", inst / "a7" / "screenshots");
  // A damaged store set aside, under picture names: a second hard link inside an instance and in a
  // linked folder, and copies named as pictures.
  test::write_text(account_tokens_file(), "{}");
  const fs::path damaged = data / "account-tokens.json.damaged-1700000000";
  test::write_text(damaged, R"({"id": {"access": "a", "refresh": "r"}})");
  fs::create_directories(inst / "a6");
  fs::create_hard_link(damaged, inst / "a6" / "x.png");
  fs::create_hard_link(damaged, away / "pics" / "tokens.png");
  test::write_text(data / "account-tokens.json.damaged-1700000001.png", "{}");
  test::write_text(data / "Network-Token.JSON.qm-1-0badf00d-1.png", "{}");

  const std::string png = "image/png";
  const std::string text = "text/plain; charset=utf-8";
  struct Row {
    fs::path path;
    std::optional<std::string> type;
  };
  const std::vector<Row> rows = {
      // Read through the player's own links at their places.
      {inst / "a1" / "screenshots" / "shot.png", png},
      {inst / "a2" / "screenshots" / "own.png", png},
      {inst / "a5" / "saves" / "World" / "icon.png", png},
      {inst / "a4" / "screenshots" / "linked-file.png", png},
      {inst / "a4" / "logs" / "kept.log", text},
      {inst / "a4" / "saves" / "Linked World" / "icon.png", png},
      // Only what the pages show there.
      {inst / "a1" / "screenshots" / "notes.txt", std::nullopt},
      {inst / "a1" / "screenshots" / "page.html", std::nullopt},
      {inst / "a1" / "screenshots" / "sub" / "deep.png", std::nullopt},
      {inst / "a2" / "notes.txt", std::nullopt},
      {inst / "a5" / "saves" / "World" / "level.txt", std::nullopt},
      {inst / "a5" / "saves" / "World" / "data" / "map.png", std::nullopt},
      {inst / "a4" / "mods" / "shot.png", std::nullopt},
      {inst / "a4" / "screenshots" / "photo.png", std::nullopt},
      {inst / "a4" / "screenshots" / "key.png", std::nullopt},
      {inst / "a4" / "saves" / "Root" / ".ssh" / "shot.png", std::nullopt},
      {inst / "a4" / "saves" / "Root" / "elsewhere" / "kept.log", std::nullopt},
      // Never through a link found inside a folder the player linked.
      {inst / "a1" / "screenshots" / "key.txt", std::nullopt},
      {inst / "a1" / "screenshots" / "key.png", std::nullopt},
      {inst / "a1" / "screenshots" / "other.png", std::nullopt},
      {inst / "a1" / "screenshots" / "dotssh" / "shot.png", std::nullopt},
      {inst / "a1" / "screenshots" / "dotssh" / "id_ed25519.txt", std::nullopt},
      // A path outside given directly, or reached by ".." or any other link.
      {away / "secret.png", std::nullopt},
      {data / ".." / "elsewhere" / "secret.png", std::nullopt},
      {inst / "a1" / "screenshots" / ".." / "secret.png", std::nullopt},
      {data / "escape" / "secret.png", std::nullopt},
      {inst / "a7" / "screenshots" / "shot.png", std::nullopt},
      {inst / "a1", std::nullopt},
      {inst / "a1" / "screenshots", std::nullopt},
      // The token stores and their copies, however named or linked.
      {inst / "a3" / "screenshots" / "account-tokens.json", std::nullopt},
      {inst / "a3" / "screenshots" / "account-tokens.json.damaged-1700000001.png", std::nullopt},
      {inst / "a6" / "x.png", std::nullopt},
      {inst / "a1" / "screenshots" / "tokens.png", std::nullopt},
      {data / "account-tokens.json.damaged-1700000001.png", std::nullopt},
      {data / "Network-Token.JSON.qm-1-0badf00d-1.png", std::nullopt},
  };
  for (const auto& r : rows) {
    const auto file = allowed_local_file(r.path.string());
    EXPECT_EQ(file ? std::optional<std::string>(file->content_type) : std::nullopt, r.type) << r.path;
  }
  // What is served is read where it lives.
  const auto shot = allowed_local_file((inst / "a1" / "screenshots" / "shot.png").string());
  ASSERT_TRUE(shot);
  EXPECT_TRUE(fs::equivalent(shot->path, away / "pics" / "shot.png"));

  // A name holding a NUL is refused, not cut short to the picture before it.
  test::write_text(inst / "a8" / "screenshots" / "a.png", "picture");
  test::write_text(inst / "a8" / "screenshots" / "a.png.txt", "text");
  const std::string cut = (inst / "a8" / "screenshots" / "a.png").string() + std::string(1, '\0') + ".txt";
  EXPECT_FALSE(allowed_local_file(cut));
  EXPECT_FALSE(allowed_local_file((inst / "a1" / "screenshots" / "shot.png").string() + std::string(1, '\0')));
  EXPECT_TRUE(allowed_local_file((inst / "a8" / "screenshots" / "a.png").string()));
}

TEST(Pages, JoinedFilesKeepTheirListedOrder) {
  const auto app = find_page("/app.js", "http", "k");
  ASSERT_TRUE(app);
  const auto helpers = app->body.find("function invoke(");
  const auto start = app->body.find("function qmStartPage(");
  ASSERT_NE(helpers, std::string::npos);
  ASSERT_NE(start, std::string::npos);
  EXPECT_LT(helpers, start);
}

}  // namespace
}  // namespace qm::shell

namespace qm::shell {
namespace {

TEST(Pages, OnlyCallsWithTheRunsKeyAreAccepted) {
  const std::string key = "0123456789abcdefghij";
  struct Row {
    std::string message;
    bool accepted;
  };
  const std::vector<Row> rows = {
      {R"({"key":"0123456789abcdefghij","cmd":"win_close","args":{}})", true},
      {R"({"key":"0123456789abcdefghij","cmd":"win_close"})", true},
      {R"({"key":"0123456789abcdefghiJ","cmd":"win_close","args":{}})", false},
      {R"({"key":"0123456789abcdefghi","cmd":"win_close","args":{}})", false},
      {R"({"cmd":"win_close","args":{}})", false},
      {R"({"key":null,"cmd":"win_close"})", false},
      {R"({"key":"0123456789abcdefghij","args":{}})", false},
      {R"({"key":"0123456789abcdefghij","cmd":7})", false},
      {R"({"key":"0123456789abcdefghij","cmd":"set_zoom","args":[1]})", false},
      {R"(["0123456789abcdefghij","win_close"])", false},
      {"not json", false},
  };
  for (const auto& r : rows) EXPECT_EQ(accept_page_call(r.message, key).has_value(), r.accepted) << r.message;
  const auto call = accept_page_call(R"({"key":"0123456789abcdefghij","cmd":"set_zoom","args":{"factor":2}})", key);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->cmd, "set_zoom");
  EXPECT_EQ(call->args, Json({{"factor", 2}}));
  EXPECT_TRUE(call->duplicate_keys.empty());

  // Repeated argument members reach the command layer; a repeated member of the call, or a text
  // nested past the reader's limit, never does.
  const auto repeated = accept_page_call(
      R"({"key":"0123456789abcdefghij","cmd":"launch_game","args":{"params":{"loader":"A","loader":"B"}}})", key);
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->duplicate_keys, std::vector<std::string>{"/params/loader"});
  EXPECT_FALSE(accept_page_call(R"({"key":"0123456789abcdefghij","cmd":"set_zoom","cmd":"win_close"})", key));
  EXPECT_FALSE(accept_page_call(R"({"key":"0123456789abcdefghij","cmd":"set_zoom","args":{"f":)" +
                                    std::string(50000, '[') + std::string(50000, ']') + "}}",
                                key));
}

}  // namespace
}  // namespace qm::shell
