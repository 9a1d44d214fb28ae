// fetch_skin: the cache, the game's player lookup, session profile and texture server, the stale
// copy and the public skin-image service, all through the dispatcher.
#include <gtest/gtest.h>

#include <thread>

#include "auth/skin_data.hpp"
#include "auth/texture_base64.hpp"
#include "net/endpoints.hpp"
#include "unit/auth/auth_fakes.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::error_of;
using test::png_of;
using test::read_text;
using test::write_text;

// The id has 32 hex digits in both letter cases. The first test expects the session path to hold
// it unchanged, so changing its case on the way would fail there.
constexpr const char* kId = "0123456789abcdef0123456789ABCDEF";
// Expected both when the player lookup answers 429 and when the session service does.
constexpr const char* kRateText = "Mojang is limiting requests right now - wait a minute and try again";

// Each test sets replies on the fakes `game`, `textures` and `fallback`, may plant a cache file,
// then calls fetch_skin and checks the reply, the requests seen and the file left behind. Pictures
// are served by default, but player data is not: a test that needs a known player calls
// serve_player or game.get first.
class SkinLookup : public test::AuthFakes {
 protected:
  // The base set-up comes first because the lines below use its fakes. The pictures differ in size
  // and fill letter, so comparing base64 text shows which of them was answered.
  void SetUp() override {
    AuthFakes::SetUp();
    skin = png_of(400, 's');
    cape = png_of(120, 'c');
    backup = png_of(300, 'b');
    textures.get("/texture/skin", 200, skin);
    textures.get("/texture/cape", 200, cape);
    fallback.get("/skin/Notch", 200, backup);
  }

  // The lookup reply for `typed`, and the session profile with `textures` as its property.
  void serve_player(const std::string& typed, const Json& tex, const std::string& spelled = "Notch") {
    // `typed` is what the request path must carry, and `spelled` is the name the service gives
    // back. The session reply below has no name, so the "Notch" answered for "NOTCH" comes from
    // this reply.
    game.get("/users/profiles/minecraft/" + typed, 200, Json{{"id", kId}, {"name", spelled}}.dump());
    // The property value is JSON wrapped in base64 inside the outer JSON, so fetch_skin has to
    // decode and parse a second time to reach the picture addresses.
    const std::string value = base64_encode(Json{{"profileId", kId}, {"textures", tex}}.dump());
    game.get(std::string("/session/minecraft/profile/") + kId, 200,
             Json{{"id", kId}, {"properties", {{{"name", "textures"}, {"value", value}}}}}.dump());
  }
  // With `slim` false the metadata is left out altogether; SkinWithoutSlimMarkOrCape covers
  // metadata that names another model.
  [[nodiscard]] Json skin_and_cape(bool slim = true) const {
    Json s = {{"url", texture_link("skin")}};
    if (slim) s["metadata"] = {{"model", "slim"}};
    return {{"SKIN", s}, {"CAPE", {{"url", texture_link("cape")}}}};
  }
  // The caller passes the name already in lower case; nothing is converted here.
  [[nodiscard]] fs::path cache_file(const std::string& lower) const {
    return home.data() / "skincache" / (lower + ".json");
  }
  // A cache file written `age` ago (negative: in the future).
  void write_cache(const std::string& lower, const std::string& text, std::chrono::seconds age) {
    // The text is written before the time is set, because writing renews the file's modification
    // time. An age of 7h gives now minus 7h, and -1h gives an hour from now.
    write_text(cache_file(lower), text);
    fs::last_write_time(cache_file(lower), fs::file_time_type::clock::now() - age);
  }
  Reply fetch(const std::string& name) { return call("fetch_skin", {{"name", name}}); }

  // This skin text matches none of the fixture's pictures, so a reply that carries it came from
  // the planted file. The reply text differs only in `source`, and since tests compare dumped
  // text, key order counts too.
  const std::string cached_text = R"({"name":"Notch","skin":"T0xE","slim":false,"cape":null,"source":"mojang"})";
  const std::string cached_reply = R"({"name":"Notch","skin":"T0xE","slim":false,"cape":null,"source":"cache"})";
  std::string skin, cape, backup;
};

TEST_F(SkinLookup, FreshAnswerFromTheGameServicesIsCached) {
  serve_player("NOTCH", skin_and_cape(), "Notch");
  // Outer spaces and the tab must be gone from the request, while the capitals stay: the lookup
  // path is expected to end in NOTCH although the file is named notch.json.
  const Reply r = fetch("  NOTCH\t");
  ASSERT_TRUE(r.ok) << r.error;
  const std::string expected = Json{
      {"name", "Notch"},
      {"skin", base64_encode(skin)},
      {"slim", true},
      {"cape", base64_encode(cape)},
      {"source", "mojang"}}.dump();
  EXPECT_EQ(r.value.dump(), expected);
  // One file per lower-case name, exactly the compact answer, nothing left beside it.
  EXPECT_EQ(read_text(cache_file("notch")), expected);
  // A leftover working file in the folder would make this count 2.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(home.data() / "skincache")) ++files;
  EXPECT_EQ(files, 1u);

  const auto g = game.seen();
  // The lookup has to come first, because the id it returns is part of the session path.
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].path, "/users/profiles/minecraft/NOTCH");
  EXPECT_EQ(g[1].path, std::string("/session/minecraft/profile/") + kId);
  EXPECT_EQ(g[1].query, "unsigned=true");
  for (const auto& s : g) EXPECT_EQ(s.user_agent, "Quillmora/0.5.0");
  const auto t = textures.seen();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].path, "/texture/cape");
  EXPECT_EQ(t[1].path, "/texture/skin");
  EXPECT_EQ(fallback.count(), 0u);

  // Another letter case shares the file and is answered from it.
  const Reply again = fetch("notch");
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.value["source"], "cache");
  EXPECT_EQ(again.value["skin"], base64_encode(skin));
  // The count is still the 2 from the first fetch, so the second one asked the game services
  // nothing.
  EXPECT_EQ(game.count(), 2u);
}

TEST_F(SkinLookup, SkinWithoutSlimMarkOrCape) {
  // The metadata is present but its model is not "slim", which must give false rather than null.
  // Null is kept for the backup source, where the model is unknown.
  serve_player("Notch", {{"SKIN", {{"url", texture_link("skin")}, {"metadata", {{"model", "wide"}}}}}}, "Notch");
  const Reply r = fetch("Notch");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["slim"], false);
  EXPECT_EQ(r.value["cape"], nullptr);
  EXPECT_EQ(r.value["source"], "mojang");
}

TEST_F(SkinLookup, CapePictureFailureLeavesCapeNull) {
  // This replaces the 200 reply from SetUp. Only the skin is essential: a lost cape gives null,
  // and the answer still counts as "mojang".
  textures.get("/texture/cape", 503);
  serve_player("Notch", skin_and_cape(false));
  const Reply r = fetch("Notch");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["cape"], nullptr);
  EXPECT_EQ(r.value["slim"], false);
  EXPECT_EQ(r.value["source"], "mojang");
}

TEST_F(SkinLookup, RefusesBadNamesBeforeAnything) {
  // Accepted names have 3 to 16 characters, so 2 and 17 are refused. The others hold a character
  // that could alter a path or query, an inner space, a hyphen or a non-ASCII letter, and three
  // spaces are empty once trimmed.
  for (const std::string& name : std::vector<std::string>{"", "   ", "ab", std::string(17, 'a'), "a-b-c", "ab cd",
                                                          "../../etc", "abc%2f", "abc\xc3\xa4", "abc?x=1"}) {
    EXPECT_EQ(error_of(fetch(name)), "Enter a valid Minecraft username") << name;
  }
  EXPECT_EQ(game.count() + fallback.count(), 0u);
  // The file name is built from the player name, so the check has to come before any use of the
  // folder, even its creation.
  EXPECT_FALSE(fs::exists(home.data() / "skincache"));
  // A missing key gets a different message from an empty name.
  EXPECT_EQ(error_of(call("fetch_skin", Json::object())), "command fetch_skin missing required key name");
  // The edges pass the check (and are then unknown to the fake).
  EXPECT_EQ(error_of(fetch("abc")), "Player not found");
  EXPECT_EQ(error_of(fetch(std::string(16, 'Z'))), "Player not found");
}

TEST_F(SkinLookup, CacheFreshness) {
  serve_player("Notch", skin_and_cape());
  // A copy is fresh for under six hours. In the 6h row a little more time has passed when the age
  // is read, so it tests just beyond the limit, not exact equality.
  const struct {
    std::chrono::seconds age;
    bool asks;
  } rows[] = {{5h + 59min, false},
              {0s, false},
              {6h, true},
              {30h, true},
              // A date in the future is a wrong clock, not a fresh file.
              {-1h, true}};
  for (const auto& row : rows) {
    // The file is planted again for each row, since a row that asks the services leaves a new
    // answer in it.
    write_cache("notch", cached_text, row.age);
    const auto before = game.count();
    const Reply r = fetch("Notch");
    ASSERT_TRUE(r.ok) << r.error;
    if (row.asks) {
      // Requests add up over the rows, so the count is compared with `before`; the 2 are one
      // lookup and one session request.
      EXPECT_EQ(game.count(), before + 2) << row.age.count();
      EXPECT_EQ(r.value["source"], "mojang");
      EXPECT_EQ(r.value["skin"], base64_encode(skin));
    } else {
      EXPECT_EQ(game.count(), before) << row.age.count();
      EXPECT_EQ(r.value.dump(), cached_reply);
    }
  }
}

TEST_F(SkinLookup, UnusableCacheFilesAreNoCopy) {
  // The services fail; without a usable copy the fallback answers.
  game.get("/users/profiles/minecraft/Notch", 500);
  const std::string backup_reply = Json{
      {"name", "Notch"},
      {"skin", base64_encode(backup)},
      {"slim", nullptr},
      {"cape", nullptr},
      {"source", "backup"}}.dump();
  // Unusable rows: broken JSON, no `source`, a repeated `source` key, and text after the closing
  // brace. The last row is usable despite its other key order, extra key and missing `cape`: the
  // reply drops the extra, puts the keys in the usual order and gives `cape` as null.
  const struct {
    std::string text;
    std::string reply;
  } rows[] = {
      {"{not json", backup_reply},
      {R"({"name":"Notch","skin":"T0xE","slim":false,"cape":null})", backup_reply},
      {R"({"name":"Notch","skin":"T0xE","source":"mojang","source":"mojang"})", backup_reply},
      {cached_text + "]", backup_reply},
      {R"({"source":"mojang","skin":"T0xE","name":"Notch","slim":false,"extra":[1]})", cached_reply},
  };
  for (const auto& row : rows) {
    // Seven hours is past the freshness limit, so the game is asked first and its 500 is what
    // makes the old copy matter.
    write_cache("notch", row.text, 7h);
    const Reply r = fetch("Notch");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value.dump(), row.reply) << row.text;
    // The fallback answer never replaces the file.
    EXPECT_EQ(read_text(cache_file("notch")), row.text);
  }
}

TEST_F(SkinLookup, ServiceFailuresUseStaleCopyThenFallback) {
  const std::string lookup = "/users/profiles/minecraft/Notch";
  const std::string session = std::string("/session/minecraft/profile/") + kId;
  // Valid texture data with a cape but no SKIN entry, which is how a default skin shows up here.
  const std::string value_no_skin = base64_encode(R"({"textures":{"CAPE":{"url":"x"}}})");
  // `serve` is run inside the loop and not while the table is built, because all rows share the
  // same fakes and would overwrite each other's replies.
  struct Row {
    std::string what;
    std::function<void()> serve;
    std::string text;  // reply when neither a stale copy nor the fallback helps
  };
  // Rows that fail after the lookup call serve_player first, which also undoes an earlier row's
  // failing lookup, and then replace one reply. "skin elsewhere" points to a real picture on the
  // fallback server, so only its address can be the reason for refusal. The size row uses 2097153,
  // one more than the limit of 2097152.
  const std::vector<Row> rows = {
      {"rate limited", [&] { game.get(lookup, 429); }, kRateText},
      {"session rate limited",
       [&] {
         serve_player("Notch", skin_and_cape());
         game.get(session, 429);
       },
       kRateText},
      {"lookup 500", [&] { game.get(lookup, 500); }, "Network error: " + game.url(lookup) + ": status code 500"},
      {"session 503",
       [&] {
         serve_player("Notch", skin_and_cape());
         game.get(session, 503);
       },
       "Network error: " + game.url(session) + "?unsigned=true: status code 503"},
      {"no textures property",
       [&] {
         serve_player("Notch", skin_and_cape());
         game.get(session, 200, R"({"properties":[{"name":"other","value":"e30="}]})");
       },
       "This player has no skin data"},
      {"textures without value",
       [&] {
         serve_player("Notch", skin_and_cape());
         game.get(session, 200, R"({"properties":[{"name":"textures","value":5}]})");
       },
       "This player has no skin data"},
      {"default skin",
       [&] {
         serve_player("Notch", skin_and_cape());
         game.get(session, 200, Json{{"properties", {{{"name", "textures"}, {"value", value_no_skin}}}}}.dump());
       },
       "This player uses a default skin"},
      {"bad base64",
       [&] {
         serve_player("Notch", skin_and_cape());
         game.get(session, 200, R"({"properties":[{"name":"textures","value":"e30"}]})");
       },
       "Invalid base64: the length 3 is not a multiple of 4"},
      {"session not json",
       [&] {
         serve_player("Notch", skin_and_cape());
         game.get(session, 200, "<html>");
       },
       "syntax error while parsing value - invalid literal; last read: '<' at line 1 column 1"},
      {"skin elsewhere",
       [&] {
         serve_player("Notch", {{"SKIN", {{"url", fallback.url("/skin/Notch")}}}});
       },
       "Unexpected texture address"},
      {"skin not a picture",
       [&] {
         serve_player("Notch", skin_and_cape());
         textures.get("/texture/skin", 200, "PNG");
       },
       "The skin server did not return an image"},
      {"skin over the limit",
       [&] {
         serve_player("Notch", skin_and_cape());
         textures.get("/texture/skin", 200, png_of(2097153));
       },
       "Network error: " + textures.url("/texture/skin") + ": Network Error: the reply is larger than 2097152 bytes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The previous row ended with a bad fallback reply and may have changed the skin, so both are
    // restored. This must come before row.serve(), which may replace the skin again.
    textures.get("/texture/skin", 200, skin);
    fallback.get("/skin/Notch", 200, backup);
    row.serve();

    // A stale copy answers as "cache" and stays as it was.
    write_cache("notch", cached_text, 10h);
    Reply r = fetch("Notch");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value.dump(), cached_reply);
    EXPECT_EQ(read_text(cache_file("notch")), cached_text);

    // Without one, the skin-image service gives the skin only.
    fs::remove(cache_file("notch"));
    // With the file gone, the same failure now leads to the fallback. The check below that no file
    // appears matters because a saved backup would hide the full answer for hours.
    r = fetch("Notch");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["source"], "backup");
    EXPECT_EQ(r.value["skin"], base64_encode(backup));
    EXPECT_EQ(r.value["slim"], nullptr);
    EXPECT_EQ(r.value["cape"], nullptr);
    EXPECT_FALSE(fs::exists(cache_file("notch")));

    // When that fails too, the game services' failure is the reply.
    fallback.get("/skin/Notch", 404);
    // The fallback's own failure, a 404 or a body that is not a picture, must not replace the
    // first error, which tells the user more.
    EXPECT_EQ(error_of(fetch("Notch")), row.text);
    fallback.get("/skin/Notch", 200, "not a png");
    EXPECT_EQ(error_of(fetch("Notch")), row.text);
    EXPECT_FALSE(fs::exists(cache_file("notch")));
  }
}

TEST_F(SkinLookup, UnknownPlayerIsFinalEvenWithAStaleCopy) {
  write_cache("notch", cached_text, 10h);
  const std::string lookup = "/users/profiles/minecraft/Notch";
  // At the lookup, a 200 with unreadable JSON, no id or an id that is not a string also means an
  // unknown player. The session service differs: its unreadable body counts as a failure and lets
  // the stale copy answer.
  for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
           {404, ""}, {204, ""}, {200, "not json"}, {200, R"({"name":"Notch"})"}, {200, R"({"id":5})"}}) {
    game.get(lookup, status, body);
    EXPECT_EQ(error_of(fetch("Notch")), "Player not found") << status << " " << body;
  }
  // An unknown id at the session service too.
  serve_player("Notch", skin_and_cape());
  // serve_player has just made the lookup succeed, so this 204 is what gives the error.
  game.get(std::string("/session/minecraft/profile/") + kId, 204);
  EXPECT_EQ(error_of(fetch("Notch")), "Player not found");
  // An unknown player ends the search, so neither the fallback nor the ten-hour-old copy is used.
  EXPECT_EQ(fallback.count(), 0u);
  EXPECT_EQ(read_text(cache_file("notch")), cached_text);
}

TEST_F(SkinLookup, PlayerIdIsCheckedBeforeItGoesIntoAnAddress) {
  const std::string lookup = "/users/profiles/minecraft/Notch";
  // The fallback must fail here, or its picture would be answered in place of the id error.
  fallback.get("/skin/Notch", 500);
  // The ids are, in turn, a path that climbs, 31 digits, 33 digits, 32 characters ending in g, the
  // dashed form, and 32 characters ending in a question mark.
  for (const std::string& id :
       std::vector<std::string>{"../../minecraft/profile", "0123456789abcdef0123456789abcde",
                                "0123456789abcdef0123456789abcdef0", "0123456789abcdef0123456789abcdeg",
                                "01234567-89ab-cdef-0123-456789abcdef", "0123456789abcdef0123456789abcde?"}) {
    game.get(lookup, 200, Json{{"id", id}, {"name", "Notch"}}.dump());
    EXPECT_EQ(error_of(fetch("Notch")), "The player lookup answered with an invalid player id") << id;
  }
  // The only path asked for is the lookup, so no bad id reached a session address.
  for (const auto& s : game.seen()) EXPECT_EQ(s.path, lookup);
  // With a stale copy, that copy answers.
  write_cache("notch", cached_text, 10h);
  // A bad id counts as a service failure, not as an unknown player, so a stale copy may still
  // answer.
  const Reply r = fetch("Notch");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.dump(), cached_reply);
}

TEST_F(SkinLookup, TransportFailureWithoutHelp) {
  // The lookup and the fallback both point to a local port where no server is expected, and no
  // cache file exists, so the lookup's connection error is what remains to report.
  test::write_text(home.root() / "endpoints.json", Json{{"playerLookup", "http://127.0.0.1:1"},
                                                        {"textureServer", textures.url()},
                                                        {"skinFallback", "https://127.0.0.1:1"}}
                                                       .dump());
  // The fetch must come after the reload, so that it uses the addresses just written.
  reload_endpoints();
  const std::string e = error_of(fetch("Notch"));
  // Only the start is compared, because the rest of the text depends on the system's connection
  // error.
  EXPECT_TRUE(e.starts_with("Network error: http://127.0.0.1:1/users/profiles/minecraft/Notch: Connection Failed: "))
      << e;
}

TEST_F(SkinLookup, LookupBodyOverTheLimitIsAReadFailure) {
  // One byte over the 10485760 limit. A shorter body that is not JSON would mean "Player not
  // found"; this one has to be a network error instead.
  game.get("/users/profiles/minecraft/Notch", 200, std::string(10485761, ' '));
  fallback.get("/skin/Notch", 500);
  // Worded as the look-up's other network failures.
  EXPECT_EQ(error_of(fetch("Notch")), "Network error: " + game.url("/users/profiles/minecraft/Notch") +
                                          ": Network Error: the reply is larger than 10485760 bytes");
}

TEST_F(SkinLookup, UnwritableCacheIsIgnored) {
  serve_player("Notch", skin_and_cape());
  // A folder where the cache file should be.
  fs::create_directories(cache_file("notch"));
  const Reply r = fetch("Notch");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["source"], "mojang");
  EXPECT_TRUE(fs::is_directory(cache_file("notch")));
}

TEST_F(SkinLookup, LookupsOfOneNameAtOnceLeaveOneGoodFile) {
  serve_player("Notch", skin_and_cape());
  // The vector has its full size before the threads start, so each thread writes its own element
  // and no reference is moved by growth.
  std::vector<Reply> replies(4);
  std::vector<std::thread> threads;
  for (auto& r : replies) threads.emplace_back([&] { r = fetch("Notch"); });
  // All threads are joined before the replies and the file are read. The replies' `source` is not
  // checked, since a later thread may be answered from a file that an earlier one has just saved.
  for (auto& t : threads) t.join();
  for (const auto& r : replies) ASSERT_TRUE(r.ok) << r.error;
  // Reading the file back as skin data shows that the overlapping saves left one whole answer, not
  // a mix of several.
  const auto copy = read_skin_data(read_text(cache_file("notch")));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->source, "mojang");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(home.data() / "skincache")) ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace qm
