// The wiki commands: snippet cleaning, the requests sent, and how answers and failures read.
#include "online/wiki.hpp"

#include <gtest/gtest.h>

#include <map>

#include "core/error.hpp"
#include "core/json.hpp"
#include "net/endpoints.hpp"
#include "support/fake_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_data.hpp"
#include "support/thrown.hpp"

namespace qm {
namespace {

TEST(WikiSnippet, Cleaning) {
  // Tags are cut before entities are decoded, and the entities go in the order &quot;, &amp;,
  // &#039;. So "&amp;#039;" first turns into "&#039;" and then into an apostrophe, while
  // "&amp;quot;" stops at "&quot;" because that step is already over. A tag that is never closed
  // takes the rest of the text with it; a lone ">" is dropped.
  const std::pair<std::string, std::string> rows[] = {
      {R"(a <span class="searchmatch">Minion</span> b)", "a Minion b"},
      {"stray > here", "stray  here"},
      {"cut <span never closed", "cut "},
      {"&amp;#039;", "'"},                             // &amp; is decoded before &#039;
      {"&amp;quot;", "&quot;"},                        // &quot; is decoded before &amp;
      {"&quot;x&quot; &lt;y&gt;", "\"x\" &lt;y&gt;"},  // no other entity
      {"\xee\x80\x80icon\xef\xa3\xbf!", "icon!"},      // U+E000 and U+F8FF dropped
      {"\xef\xa4\x80 stays", "\xef\xa4\x80 stays"},    // U+F900 is not private use
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"", ""},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(clean_snippet(in), want) << in;
}

using test::thrown_text;

class Wiki : public test::TempHomeTest {
 protected:
  // One handler plays the whole wiki: the search text or page name picks the answer, so a test
  // selects a failure by what it asks for. The settings are reloaded last, when both servers run
  // and the address is written.
  void SetUp() override {
    srv.get("/api.php", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on the server's thread. The tests read targets and agent without this
      // lock, which relies on doing so after the call has returned.
      std::lock_guard lock(mutex);
      // The raw target, still percent-encoded, lets the tests compare the query exactly as it was
      // sent.
      targets.push_back(req.target);
      agent = req.get_header_value("User-Agent");
      if (req.get_param_value("action") == "query") {
        const auto q = req.get_param_value("srsearch");
        if (q == "down") {
          res.status = 503;
          return;
        }
        if (q == "notjson") return res.set_content("<html>", "text/html");
        if (q == "none") return res.set_content(R"({"batchcomplete":""})", "application/json");
        // 2 << 20 is 2097152, the search limit, so this is the smallest body that is too large.
        if (q == "huge") return res.set_content(std::string((2U << 20) + 1, ' '), "application/json");
        // An error page well over the search limit, to show which of the two problems is reported.
        if (q == "huge404") {
          res.status = 404;
          return res.set_content(std::string(5U << 20, 'x'), "text/html");
        }
        // Three hits of falling quality: a complete one, one without a title and with a number as
        // snippet, and one that is no object at all.
        res.set_content(
            R"({"query":{"search":[{"title":"Minions","snippet":"<b>Min</b>ions &amp; more"},{"snippet":5},7]}})",
            "application/json");
      } else {
        const auto page = req.get_param_value("page");
        if (page == "Nope") return res.set_content(R"({"error":{"code":"missingtitle"}})", "application/json");
        // 16 << 20 is 16777216; articles have a higher limit than searches, and this body is one
        // byte past it.
        if (page == "Huge") return res.set_content(std::string((16U << 20) + 1, ' '), "application/json");
        if (page == "Huge404") {
          res.status = 404;
          return res.set_content(std::string((16U << 20) + 1, 'x'), "text/html");
        }
        // Members of other kinds than text, and missing ones.
        const std::map<std::string, std::string> odd = {
            {"NumberTitle", R"({"parse":{"title":7,"text":"<p>x</p>"}})"},
            {"ObjectText", R"({"parse":{"title":"ObjectText","text":{"*":"<p>x</p>"}}})"},
            {"ListText", R"({"parse":{"title":"ListText","text":["<p>x</p>"]}})"},
            {"BoolTitle", R"({"parse":{"title":true,"text":"<p>x</p>"}})"},
            {"NullText", R"({"parse":{"title":"NullText","text":null}})"},
            {"Bare", R"({"parse":{}})"},
        };
        if (const auto it = odd.find(page); it != odd.end()) return res.set_content(it->second, "application/json");
        // "Minion" comes back as "Minions", as after a redirect inside the wiki. Other names are
        // echoed, which lets the tests read from the title what name was really asked for.
        res.set_content(Json{{"parse", {{"title", page == "Minion" ? "Minions" : page}, {"text", "<p>hi</p>"}}}}.dump(),
                        "application/json");
      }
    });
    // Another site's article behind a redirect of the wiki's own address.
    srv.get("/moved.php",
            [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(other.url("/api.php")); });
    // Serves a valid article, so a redirect that was followed would succeed and be noticed.
    other.get("/api.php", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"parse":{"title":"Skills","text":"<p>not the wiki</p>"}})", "application/json");
    });
    other.start();
    srv.start();
    const auto file = home.root() / "endpoints.json";
    test::write_text(file, Json{{"wikiApi", srv.url("/api.php")}}.dump());
    env.emplace("QM_ENDPOINTS", file.string());
    reload_endpoints();
  }
  // The variable must be given up before the reload, or the settings would be read from this
  // test's file again.
  void TearDown() override {
    env.reset();
    reload_endpoints();
  }
  test::FakeServer srv;
  test::FakeServer other;
  std::optional<test::ScopedEnv> env;
  std::mutex mutex;
  std::vector<std::string> targets;
  std::string agent;
};

TEST_F(Wiki, SearchSendsItsParametersAndCleansHits) {
  const auto hits = wiki_search("  min & ions ");
  // Damaged hits are kept with a null title and an empty snippet instead of failing the search, so
  // the list keeps its length of three.
  EXPECT_EQ(hits, Json::parse(R"([{"title":"Minions","snippet":"Minions & more"},{"title":null,"snippet":""},
                                  {"title":null,"snippet":""}])"));
  EXPECT_EQ(targets.back(),
            "/api.php?action=query&list=search&srsearch=min%20%26%20ions&srlimit=15&srprop=snippet&format=json");
  EXPECT_EQ(agent, "Quillmora-Launcher/0.5 (Minecraft launcher by Pelloran / OSTREVIK)");
  // An answer without a "query" member means no hits, not an error.
  EXPECT_EQ(wiki_search("none"), Json::array());
  // 80 characters is the longest query accepted.
  EXPECT_EQ(wiki_search(std::string(80, 'a')).size(), 3U);

  EXPECT_EQ(thrown_text([] { (void)wiki_search("   "); }), "Type something to search");
  // No-break and ideographic spaces are blanks too, around a query and as the whole of one.
  const int asked = srv.total_hits();
  EXPECT_EQ(thrown_text([] { (void)wiki_search("\u00a0\u00a0\u3000"); }), "Type something to search");
  // The unchanged counter proves that the query was refused before a request went out.
  EXPECT_EQ(srv.total_hits(), asked);
  (void)wiki_search("\u00a0min\u2003");
  EXPECT_EQ(targets.back(), "/api.php?action=query&list=search&srsearch=min&srlimit=15&srprop=snippet&format=json");
  // An over-long query, also a huge one, gets the empty query's message, and nothing is asked.
  const int before_long = srv.total_hits();
  EXPECT_EQ(thrown_text([] { (void)wiki_search(std::string(81, 'a')); }), "Type something to search");
  EXPECT_EQ(thrown_text([] { (void)wiki_search(std::string(10U << 20, 'a')); }), "Type something to search");
  // Blanks are trimmed before the length is checked: 82 characters typed leave 80. The empty text
  // from thrown_text stands for nothing thrown.
  EXPECT_EQ(thrown_text([] { (void)wiki_search(" " + std::string(80, 'a') + " "); }), "");
  // Of the three calls above, just the trimmed one reached the server.
  EXPECT_EQ(srv.total_hits(), before_long + 1);
  EXPECT_TRUE(thrown_text([] { (void)wiki_search("down"); }).starts_with("Could not reach the wiki: "));
  // A reply over its limit reached us: it is not a failure to reach the wiki.
  EXPECT_EQ(thrown_text([] { (void)wiki_search("huge"); }), "The wiki's reply is larger than 2097152 bytes");
  // An error page over the limit is still an error status, not a reply too large.
  const auto missing = thrown_text([] { (void)wiki_search("huge404"); });
  // The status is judged before the size; otherwise the 5 MiB page would give the message about a
  // reply too large.
  EXPECT_TRUE(missing.starts_with("Could not reach the wiki: ") && missing.ends_with("status code 404")) << missing;
  // The request succeeded with status 200, so the fault is named as unreadable JSON and not as an
  // unreachable wiki.
  EXPECT_TRUE(thrown_text([] { (void)wiki_search("notjson"); }).starts_with("Failed to read JSON: "));
}

TEST_F(Wiki, PageFollowsRedirectsAndReportsMissingPages) {
  // The title is the one in the answer, not the name asked for, and the article's "text" is handed
  // on as "html".
  EXPECT_EQ(wiki_page(" Minion "), (Json{{"title", "Minions"}, {"html", "<p>hi</p>"}}));
  EXPECT_EQ(targets.back(),
            "/api.php?action=parse&page=Minion&prop=text&redirects=1&disableeditsection=1&disabletoc=1&format=json&"
            "formatversion=2");
  // 120 characters is the longest name accepted; one more is refused in the next check.
  EXPECT_EQ(wiki_page(std::string(120, 'T'))["title"], std::string(120, 'T'));
  EXPECT_EQ(thrown_text([] { (void)wiki_page(std::string(121, 'T')); }), "Bad page name");
  EXPECT_EQ(thrown_text([] { (void)wiki_page(""); }), "Bad page name");
  EXPECT_EQ(thrown_text([] { (void)wiki_page("\u00a0\u00a0"); }), "Bad page name");
  EXPECT_EQ(wiki_page("\u00a0Skills\u00a0")["title"], "Skills");
  // The server answers with status 200 here; it is the "error" member in the body that marks a
  // missing page.
  EXPECT_EQ(thrown_text([] { (void)wiki_page("Nope"); }), "That page does not exist");
  EXPECT_EQ(thrown_text([] { (void)wiki_page("Huge"); }), "The wiki's reply is larger than 16777216 bytes");
  const auto missing = thrown_text([] { (void)wiki_page("Huge404"); });
  EXPECT_TRUE(missing.starts_with("Could not reach the wiki: ") && missing.ends_with("status code 404")) << missing;
  // The title and the article are texts or null; any other kind fails.
  for (const char* odd : {"NumberTitle", "ObjectText", "ListText", "BoolTitle"}) {
    EXPECT_EQ(thrown_text([odd] { (void)wiki_page(odd); }), "The wiki's answer is not an article") << odd;
  }
  // Null and missing members both come out as null, unlike the wrong kinds above, which fail.
  EXPECT_EQ(wiki_page("NullText"), (Json{{"title", "NullText"}, {"html", nullptr}}));
  EXPECT_EQ(wiki_page("Bare"), (Json{{"title", nullptr}, {"html", nullptr}}));
  // Comes last, since no request in this test can succeed after it. A refused connection gets the
  // same opening words as an error status.
  srv.stop();
  EXPECT_TRUE(thrown_text([] { (void)wiki_page("Skills"); }).starts_with("Could not reach the wiki: "));
}

// A redirect of the wiki's address is not followed: no article of another origin comes back.
TEST_F(Wiki, RedirectsAreNotFollowed) {
  const auto file = home.root() / "endpoints.json";
  // Overwrites the file that QM_ENDPOINTS already names, so a reload is enough and the variable
  // stays as it is.
  test::write_text(file, Json{{"wikiApi", srv.url("/moved.php")}}.dump());
  reload_endpoints();
  const auto text = thrown_text([] { (void)wiki_page("Skills"); });
  EXPECT_TRUE(text.starts_with("Could not reach the wiki: ")) << text;
  // The redirect's own status is reported as the failure, like any other status that is not a
  // success.
  EXPECT_NE(text.find("status code 302"), std::string::npos) << text;
  // Decides the matter: the other site was not even asked, so its article was not fetched and then
  // thrown away.
  EXPECT_EQ(other.total_hits(), 0);
}

}  // namespace
}  // namespace qm
