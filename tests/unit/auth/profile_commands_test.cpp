// The profile, cape and skin-upload commands against fake game services and a TLS texture server.
#include <gtest/gtest.h>

#include <regex>

#include "auth/profile_skin_upload.hpp"
#include "auth/texture_base64.hpp"
#include "net/endpoints.hpp"
#include "unit/auth/auth_fakes.hpp"

namespace qm {
namespace {

using test::error_of;
using test::png_of;

// Expected for both 401 and 403 in the failure tables of all three commands, so a change of
// wording has to reach each of them.
constexpr const char* kReauth =
    "Your Microsoft sign-in is not valid any more. Add the account again in Settings > Accounts";

// Adds nothing but the suite name. A fresh fixture is built for each test, so canned replies and
// recorded requests do not carry over from one test to the next.
class Profile : public test::AuthFakes {};

TEST_F(Profile, ReadsSkinAndCapesWithPicturesInOrder) {
  const std::string skin = png_of(300, 's');
  const std::string cape = png_of(200, 'c');
  // skin1 gets no canned picture: it is the inactive skin, and asking for it would show up as an
  // extra request in the texture server's list.
  textures.get("/texture/skin2", 200, skin);
  textures.get("/texture/cape1", 200, cape);
  textures.get("/texture/broken", 500);
  const Json profile = {
      {"name", "Alex"},
      {"id", "0123456789abcdef0123456789abcdef"},
      {"skins",
       {{{"id", "s1"}, {"state", "INACTIVE"}, {"url", texture_link("skin1")}, {"variant", "CLASSIC"}},
        {{"id", "s2"}, {"state", "ACTIVE"}, {"url", texture_link("skin2")}, {"variant", "SLIM"}}}},
      {"capes",
       {{{"id", "c1"}, {"state", "ACTIVE"}, {"url", texture_link("cape1")}, {"alias", "Migrator"}},
        {{"id", "c2"}, {"state", "INACTIVE"}, {"url", fallback.url("/texture/cape1")}, {"alias", "Elsewhere"}},
        {{"id", "c3"}, {"state", "INACTIVE"}, {"url", texture_link("broken")}},
        {{"id", 7}, {"state", "ACTIVE?"}}}}};
  game.get("/minecraft/profile", 200, profile.dump());

  const Reply r = call("account_profile", {{"token", "tok-123"}});
  ASSERT_TRUE(r.ok) << r.error;
  // The cape rules by row: active is true only for the exact state "ACTIVE", so "ACTIVE?" gives
  // false; a missing alias becomes null; an id that is not text (7) is passed on unchanged; png is
  // null for a foreign host (c2), a status 500 (c3) and a missing url (the last one). One bad cape
  // does not fail the whole reply.
  const Json expected = {{"capes",
                          {{{"active", true}, {"alias", "Migrator"}, {"id", "c1"}, {"png", base64_encode(cape)}},
                           {{"active", false}, {"alias", "Elsewhere"}, {"id", "c2"}, {"png", nullptr}},
                           {{"active", false}, {"alias", nullptr}, {"id", "c3"}, {"png", nullptr}},
                           {{"active", false}, {"alias", nullptr}, {"id", 7}, {"png", nullptr}}}},
                         {"id", "0123456789abcdef0123456789abcdef"},
                         {"name", "Alex"},
                         {"skin", base64_encode(skin)},
                         {"skinId", "s2"},
                         {"variant", "SLIM"}};
  // Compared as text, so both sides must agree in spelling and member order and not just in value.
  EXPECT_EQ(r.value.dump(), expected.dump());

  const auto g = game.seen();
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].method, "GET");
  EXPECT_EQ(g[0].authorization, "Bearer tok-123");
  EXPECT_EQ(g[0].user_agent, "Quillmora-Launcher/0.33");
  // Pictures one after the other: skin, then capes in list order; the foreign cape is never asked.
  const auto t = textures.seen();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].path, "/texture/skin2");
  EXPECT_EQ(t[1].path, "/texture/cape1");
  EXPECT_EQ(t[2].path, "/texture/broken");
  for (const auto& s : t) {
    EXPECT_EQ(s.user_agent, "Quillmora/0.5.0");
    // The account token belongs to the game services alone; a picture request must not carry it to
    // the texture host.
    EXPECT_EQ(s.authorization, "");
  }
  // A null png could also come from a failed download, as it does for c3. This count is what shows
  // that c2's host was not contacted at all.
  EXPECT_EQ(fallback.count(), 0u);
}

TEST_F(Profile, ChoosesTheSkin) {
  textures.get("/texture/a", 200, png_of(50, 'a'));
  textures.get("/texture/b", 200, png_of(50, 'b'));
  // skins is what the profile sends, with null standing for a member left out; the other fields
  // are what the reply must hold.
  struct Row {
    Json skins;
    std::string skin_id, variant;
    Json skin;
  };
  const std::string a = base64_encode(png_of(50, 'a'));
  // In the first row neither entry has a state or a variant, so A is taken by position and the
  // variant falls back to CLASSIC. In the row with id 5 and variant 1 the entry is chosen, but its
  // values are not text and are replaced by "" and CLASSIC.
  const Row rows[] = {
      // No skin "ACTIVE": the first.
      {Json::array({{{"id", "A"}, {"url", texture_link("a")}}, {{"id", "B"}, {"url", texture_link("b")}}}), "A",
       "CLASSIC", a},
      // Missing, empty or not a list: no skin at all.
      {nullptr, "", "CLASSIC", nullptr},
      {Json::array(), "", "CLASSIC", nullptr},
      {"skins", "", "CLASSIC", nullptr},
      // Id and variant that are not text; a skin without address.
      {Json::array({{{"id", 5}, {"variant", 1}, {"state", "ACTIVE"}}}), "", "CLASSIC", nullptr},
      {Json::array({{{"id", "S"}, {"variant", "SLIM"}, {"url", 3}}}), "S", "SLIM", nullptr},
  };
  for (const auto& row : rows) {
    Json profile = {{"id", "x"}};
    // Without this test the null row would send "skins": null instead of a profile that lacks the
    // member.
    if (!row.skins.is_null()) profile["skins"] = row.skins;
    game.get("/minecraft/profile", 200, profile.dump());
    const Reply r = call("account_profile", {{"token", "t"}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["skinId"], row.skin_id) << row.skins.dump();
    EXPECT_EQ(r.value["variant"], row.variant) << row.skins.dump();
    EXPECT_EQ(r.value["skin"], row.skin) << row.skins.dump();
    // These profiles have neither capes nor a name: the first comes out as an empty list, the
    // second as null.
    EXPECT_EQ(r.value["capes"], Json::array());
    EXPECT_EQ(r.value["name"], nullptr);
  }
}

TEST_F(Profile, FailureTexts) {
  const struct {
    int status;
    std::string body;
    std::string text;
  } rows[] = {
      {400, "", "Mojang did not accept that"},
      {401, "", kReauth},
      {403, "", kReauth},
      {429, "", "Too many requests. Try again in a minute"},
      {500, "", "Network error: " + game.url("/minecraft/profile") + ": status code 500"},
      {404, "", "Network error: " + game.url("/minecraft/profile") + ": status code 404"},
      {200, "<html>", "Failed to read JSON: "},
  };
  for (const auto& row : rows) {
    game.get("/minecraft/profile", row.status, row.body);
    const Reply r = call("account_profile", {{"token", "secret-token"}});
    ASSERT_FALSE(r.ok) << row.status;
    // A prefix match, because the JSON row's message goes on with the parser's own detail.
    EXPECT_TRUE(r.error.starts_with(row.text)) << r.error;
    // The 200 row is the one that gets as far as the parser, so it alone can name a position in
    // the reply.
    if (row.status == 200) {
      EXPECT_NE(r.error.find(" at line 1 column "), std::string::npos) << r.error;
    }
    // The token went out in the request header, and error texts reach the user, so it must not be
    // quoted in them.
    EXPECT_EQ(r.error.find("secret-token"), std::string::npos);
  }
  EXPECT_EQ(error_of(call("account_profile", Json::object())), "command account_profile missing required key token");
}

TEST_F(Profile, TransportFailureIsANetworkError) {
  test::write_text(home.root() / "endpoints.json",
                   Json{{"gameServices", "http://127.0.0.1:1"}, {"textureServer", textures.url()}}.dump());
  // The environment still names this file, so rewriting it and reloading is enough to move the
  // commands to an address where nothing answers.
  reload_endpoints();
  for (const auto& [cmd, args] :
       {std::pair<std::string, Json>{"account_profile", {{"token", "secret"}}},
        {"set_cape", {{"token", "secret"}, {"capeId", nullptr}}},
        {"upload_skin", {{"token", "secret"}, {"pngB64", base64_encode(png_of(100))}, {"variant", "slim"}}}}) {
    const std::string e = error_of(call(cmd, args));
    // One prefix fits all three commands: the cape address goes on with /capes/active and the
    // upload address with /skins.
    EXPECT_TRUE(e.starts_with("Network error: http://127.0.0.1:1/minecraft/profile")) << cmd << ": " << e;
    EXPECT_NE(e.find(": Connection Failed: "), std::string::npos) << e;
    EXPECT_EQ(e.find("secret"), std::string::npos) << e;
  }
}

TEST_F(Profile, SetCapeWearsAndTakesOff) {
  game.set("PUT", "/minecraft/profile/capes/active", 200, R"({"whatever": true})");
  game.set("DELETE", "/minecraft/profile/capes/active", 204);
  const std::string hyphens(32, '-');
  // 32 letters and 32 hyphens make 64 characters, the longest id that is taken (65 is refused in
  // the bad-id test), and show that hyphens are allowed.
  const std::string id64 = std::string(32, 'a') + hyphens;

  Reply r = call("set_cape", {{"token", "tok"}, {"capeId", id64}});
  ASSERT_TRUE(r.ok) << r.error;
  // Success is null whatever the service sent back; the JSON in the canned PUT reply is not passed
  // on.
  EXPECT_EQ(r.value, nullptr);
  r = call("set_cape", {{"token", "tok"}, {"capeId", nullptr}});
  ASSERT_TRUE(r.ok) << r.error;
  // Leaving capeId out means the same as null: take the cape off. The third recorded request is
  // therefore a DELETE too.
  r = call("set_cape", {{"token", "tok"}});
  ASSERT_TRUE(r.ok) << r.error;

  const auto s = game.seen();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].method, "PUT");
  EXPECT_EQ(s[0].path, "/minecraft/profile/capes/active");
  EXPECT_EQ(s[0].body, R"({"capeId":")" + id64 + R"("})");
  EXPECT_EQ(s[0].content_type, "application/json");
  for (const auto& seen : s) {
    EXPECT_EQ(seen.authorization, "Bearer tok");
    EXPECT_EQ(seen.user_agent, "Quillmora-Launcher/0.33");
  }
  EXPECT_EQ(s[1].method, "DELETE");
  EXPECT_EQ(s[1].body, "");
  EXPECT_EQ(s[2].method, "DELETE");
}

TEST_F(Profile, TokensWithControlCharactersAreNeverSent) {
  using namespace std::string_literals;
  game.get("/minecraft/profile", 200, R"({"id":"abc","name":"Alex","skins":[],"capes":[]})");
  const std::string refused =
      "Your Microsoft sign-in is not valid any more. Add the account again in Settings > Accounts";
  const std::string png = "iVBORw0KGgo" + std::string(400, 'A');
  // A line break would add a header of the caller's choosing; a NUL would send a shorter token.
  for (const std::string& token : {"GAME\r\nX-Evil: 1"s, "GAME\nX"s, "GAME\0REST"s, "GAME\tX"s, ""s}) {
    // Each token goes through all four kinds of request: the profile GET, the cape PUT and DELETE,
    // and the skin POST. A tab and an empty token are refused just like a line break.
    EXPECT_EQ(error_of(call("account_profile", {{"token", token}})), refused);
    EXPECT_EQ(error_of(call("set_cape", {{"token", token}, {"capeId", "c1"}})), refused);
    EXPECT_EQ(error_of(call("set_cape", {{"token", token}, {"capeId", nullptr}})), refused);
    EXPECT_EQ(error_of(call("upload_skin", {{"token", token}, {"pngB64", png}, {"variant", "slim"}})), refused);
  }
  // Covers all twenty calls (five tokens, four requests each): the refusal comes before anything
  // is sent.
  EXPECT_EQ(game.count(), 0u);
  // A plain token still gets through, which shows that the zero count was due to the tokens and
  // not to a wrong address.
  EXPECT_TRUE(call("account_profile", {{"token", "GAME"}}).ok);
  ASSERT_EQ(game.count(), 1u);
  EXPECT_EQ(game.seen()[0].authorization, "Bearer GAME");
}

TEST_F(Profile, RepliesLargerThanAJsonReplyAreRefused) {
  // A profile of 2 MiB is no profile: it is not read into memory whole.
  const std::string big = R"({"id":"abc","name":")" + std::string(2 << 20, 'x') + R"(","skins":[]})";
  game.get("/minecraft/profile", 200, big);
  const std::string e = error_of(call("account_profile", {{"token", "GAME"}}));
  // Only the first 200 characters are printed on failure, so that a message quoting the reply
  // cannot flood the test log.
  EXPECT_TRUE(e.starts_with("Network error: ")) << e.substr(0, 200);
  EXPECT_NE(e.find("larger than 1048576 bytes"), std::string::npos) << e.substr(0, 200);
  // Just under the limit is read.
  game.get("/minecraft/profile", 200,
           R"({"id":"abc","name":"Alex","skins":[],"pad":")" + std::string((1 << 20) - 100, 'x') + "\"}");
  // The padding is 1048576 - 100 = 1048476 characters and the JSON around it adds 46, so the reply
  // has 1048522 bytes, 54 under the limit.
  EXPECT_TRUE(call("account_profile", {{"token", "GAME"}}).ok);
}

TEST_F(Profile, SetCapeRefusesBadIdsBeforeAnyRequest) {
  // One id for each way to be wrong: empty, one over the 64 characters, an underscore, a space,
  // path characters, and a letter outside ASCII (two UTF-8 bytes).
  for (const std::string& id :
       std::vector<std::string>{std::string(), std::string(65, 'a'), std::string("a_b"), std::string("a b"),
                                std::string("../x"), std::string("\xc3\xa4")}) {
    EXPECT_EQ(error_of(call("set_cape", {{"token", "t"}, {"capeId", id}})), "Invalid cape") << id;
  }
  EXPECT_EQ(game.count(), 0u);
  // A number fails while the arguments are read, before the id's form is looked at, so the text
  // names the argument instead of saying "Invalid cape".
  EXPECT_TRUE(error_of(call("set_cape", {{"token", "t"}, {"capeId", 5}})).starts_with("invalid args `capeId`"));
}

TEST_F(Profile, SetCapeFailureTexts) {
  const struct {
    int status;
    std::string text;
  } rows[] = {{400, "Mojang did not accept that"},
              {401, kReauth},
              {403, kReauth},
              {429, "Too many requests. Try again in a minute"},
              {502, "Network error: " + game.url("/minecraft/profile/capes/active") + ": status code 502"}};
  for (const auto& row : rows) {
    game.set("PUT", "/minecraft/profile/capes/active", row.status);
    // The whole text is compared here, so nothing may follow the status code, such as the reply's
    // body. An id that is text leads to the PUT, which is why only that route is canned.
    EXPECT_EQ(error_of(call("set_cape", {{"token", "t"}, {"capeId", "abc"}})), row.text);
  }
}

TEST_F(Profile, UploadSendsTheExactMultipartBody) {
  game.set("POST", "/minecraft/profile/skins", 200, "{}");
  // Every byte value, so nothing in the picture may be changed on the way.
  std::string png = png_of(8);
  // Two rounds of 0 to 255 after the eight signature bytes give 520 bytes, which also clears the
  // minimum picture size of 100. NUL, CR and LF are among them, the bytes most likely to be lost
  // in text handling.
  for (int i = 0; i < 512; ++i) png += static_cast<char>(i & 0xFF);
  // The blanks and line breaks around the base64 text must be ignored, not refused.
  const Reply r = call("upload_skin",
                       {{"token", "tok"}, {"pngB64", "  \n" + base64_encode(png) + "\r\n "}, {"variant", "classic"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, nullptr);

  const auto s = game.seen();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].method, "POST");
  EXPECT_EQ(s[0].path, "/minecraft/profile/skins");
  EXPECT_EQ(s[0].authorization, "Bearer tok");
  // The upload sends an agent of its own, not the 0.33 of the profile and cape requests.
  EXPECT_EQ(s[0].user_agent, "Quillmora-Launcher/0.18");
  std::smatch m;
  // The fake moves a multipart type to another header before the body is parsed and puts it back
  // when recording, so this is the type as it was sent. At least 18 digits must follow the fixed
  // start of the boundary.
  ASSERT_TRUE(
      std::regex_match(s[0].content_type, m, std::regex(R"(multipart/form-data; boundary=(----quillmora\d{18,}))")))
      << s[0].content_type;
  // The digits are not known beforehand, so the expected body is built from the boundary that was
  // really used.
  const std::string b = m[1];
  // Each part opens with "--" and the boundary, and an empty line ends its headers. The CRLF after
  // the picture belongs to the next delimiter and not to the file; the closing delimiter has two
  // more hyphens.
  const std::string expected = "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"variant\"\r\n" + "\r\n" +
                               "classic\r\n" + "--" + b + "\r\n" +
                               "Content-Disposition: form-data; name=\"file\"; filename=\"skin.png\"\r\n" +
                               "Content-Type: image/png\r\n" + "\r\n" + png + "\r\n" + "--" + b + "--\r\n";
  EXPECT_EQ(s[0].body, expected);
  // The builder is also called directly with the same boundary, so a difference between it and the
  // sent bytes would point at the sending.
  EXPECT_EQ(skin_upload_body(b, "classic", png), expected);
}

TEST_F(Profile, UploadChecksBeforeAnyRequest) {
  // A success is canned, so a bad row that slipped past the checks would come back without an
  // error and fail the comparison.
  game.set("POST", "/minecraft/profile/skins", 204);
  // The checks run in the order arm model, base64, then size and signature. So "not base64!" with
  // "Slim" gives the arm model's text, while "" decodes to zero bytes and fails at the last step.
  // Sizes 99 and 200001 lie one outside the accepted range of 100 to 200000, and the GIF row has a
  // good size but the wrong signature.
  const struct {
    std::string b64, variant, text;
  } rows[] = {
      // The arm model is checked first.
      {"not base64!", "Slim", "bad arm model"},
      {base64_encode(png_of(100)), "SLIM", "bad arm model"},
      {base64_encode(png_of(100)), "", "bad arm model"},
      {"not base64!", "slim", "That skin picture is not valid"},
      {"iVBORw0KGgo", "slim", "That skin picture is not valid"},
      {base64_encode(png_of(99)), "slim", "The skin must be a PNG picture"},
      {base64_encode(png_of(200001)), "classic", "The skin must be a PNG picture"},
      {base64_encode("GIF89a" + std::string(200, 'x')), "classic", "The skin must be a PNG picture"},
      {"", "classic", "The skin must be a PNG picture"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(error_of(call("upload_skin", {{"token", "t"}, {"pngB64", row.b64}, {"variant", row.variant}})), row.text)
        << row.variant << " " << row.b64.size();
  }
  EXPECT_EQ(game.count(), 0u);
  // The edges pass.
  for (const std::size_t size : {100u, 200000u}) {
    const Reply r = call("upload_skin", {{"token", "t"}, {"pngB64", base64_encode(png_of(size))}, {"variant", "slim"}});
    EXPECT_TRUE(r.ok) << r.error;
  }
  // Counts the two edge sizes only, so none of the refused rows has reached the service in the
  // meantime.
  EXPECT_EQ(game.count(), 2u);
  // The missing key is reported before the picture text "x" is judged.
  EXPECT_EQ(error_of(call("upload_skin", {{"token", "t"}, {"pngB64", "x"}})),
            "command upload_skin missing required key variant");
}

TEST_F(Profile, UploadFailureTexts) {
  // 400 and 429 have wordings of their own for a skin; 401, 403 and the remaining statuses read as
  // they do for the other commands.
  const struct {
    int status;
    std::string text;
  } rows[] = {{400, "Mojang did not accept this skin (it must be a 64x64 PNG)"},
              {401, kReauth},
              {403, kReauth},
              {429, "Too many changes in a short time. Try again in a minute"},
              {500, "Network error: " + game.url("/minecraft/profile/skins") + ": status code 500"}};
  // 150 bytes with the PNG signature pass the local checks, so each row gets as far as the
  // service's status.
  const std::string png = base64_encode(png_of(150));
  for (const auto& row : rows) {
    game.set("POST", "/minecraft/profile/skins", row.status);
    EXPECT_EQ(error_of(call("upload_skin", {{"token", "tok"}, {"pngB64", png}, {"variant", "slim"}})), row.text);
  }
}

}  // namespace
}  // namespace qm
