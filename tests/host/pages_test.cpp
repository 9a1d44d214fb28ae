// What both hosts serve: the pages at their paths, the bridge only in the start page.
#include <gtest/gtest.h>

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
