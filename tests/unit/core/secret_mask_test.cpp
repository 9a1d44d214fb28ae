// Secrets hidden before text leaves the machine for support: token shapes, keys that name a
// secret, and the secrets the launcher holds in whatever form they stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "core/base64.hpp"
#include "core/files.hpp"
#include "core/held_secrets.hpp"
#include "core/json.hpp"
#include "core/mask_steps.hpp"
#include "core/secret_mask.hpp"
#include "net/http.hpp"

namespace qm {
namespace {

TEST(TokenMask, HidesTokenShapesAndKeepsTheRest) {
  const std::string jwt =
      "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U";
  const std::string opaque =
      "EwAoA+pvBAAUKods63Ys1fGlwiccIFJ+qE1hANsAAQWzKmZ5/ZkVHmyhZbq2VRQDnNvbAZFeYxVSrt7n9tm3Vk2Yl0mNQ7xQ8Lm4kR3cR2pP";
  const std::string hex32 = "0123456789abcdef0123456789abcdef";
  struct Row {
    std::string in, out;
  };
  const Row rows[] = {
      {"plain text, nothing secret", "plain text, nothing secret"},
      {"", ""},
      {"--accessToken " + jwt + " --uuid " + hex32, "--accessToken *** --uuid " + hex32},
      {"token " + jwt + ".", "token ***."},
      {"(Session ID is token:" + jwt + ":" + hex32 + ")", "(Session ID is token:***:" + hex32 + ")"},
      {"--accessToken " + hex32 + " --userType msa", "--accessToken *** --userType msa"},
      {"--accessToken ***", "--accessToken ***"},
      {R"({"accessToken":"abc123","refresh_token": "r-1.2"})", R"({"accessToken":"***","refresh_token": "***"})"},
      {"access-token=v1&x=2", "access-token=***&x=2"},
      {"SESSION_TOKEN: hidden\n", "SESSION_TOKEN: ***\n"},
      {"Authorization: Bearer abc.def", "Authorization: Bearer ***"},
      {"the accessTokenExpiry is 5", "the accessTokenExpiry is 5"},
      // A key whose name ends in a secret word: its value, whatever comes before the word.
      {"myaccesstoken=1", "myaccesstoken=***"},
      {"tokenizer=x token_type=mac tokens=5 Tokens: 5", "tokenizer=x token_type=mac tokens=5 Tokens: 5"},
      {R"({"_token":"u1secret","csrf-token":"u2"})", R"({"_token":"***","csrf-token":"***"})"},
      // A colon before a blank ends the sentence, not the value.
      {"- Mine access_token=abc12: 1.21.4", "- Mine access_token=***: 1.21.4"},
      {"password=a:b:c done", "password=*** done"},
      {"accessToken", "accessToken"},
      {"x " + opaque + " y", "x *** y"},
      {"sha256 " + std::string(64, 'a') + std::string(64, '0'),
       "sha256 " + std::string(64, 'a') + std::string(64, '0')},
      {std::string(120, '='), std::string(120, '=')},
      {"net.minecraft.client.renderer.GameRenderer.render(GameRenderer.java:123)",
       "net.minecraft.client.renderer.GameRenderer.render(GameRenderer.java:123)"},
      {"eyJ only.two", "eyJ only.two"},
      {"bad \xFF bytes stay", "bad \xFF bytes stay"},
      // Escaped JSON inside a logged text, a value on the next line, the XML form, the old
      // session line with a token that is no JWT.
      {R"(body={\"accessToken\":\"abc123\",\"x\":1})", R"(body={\"accessToken\":\"***\",\"x\":1})"},
      {R"(a={\\\"refreshToken\\\": \\\"r9\\\"})", R"(a={\\\"refreshToken\\\": \\\"***\\\"})"},
      {"\"accessToken\":\n    \"abc123\"", "\"accessToken\":\n    \"***\""},
      {"accessToken=\r\nabc123\r\n", "accessToken=\r\n***\r\n"},
      {"accessToken\nnext line stays", "accessToken\nnext line stays"},
      {"<accessToken>abc123</accessToken>", "<accessToken>***</accessToken>"},
      {"<session_token>s1</session_token>", "<session_token>***</session_token>"},
      {"(Session ID is token:0123abc:" + hex32 + ")", "(Session ID is token:***:" + hex32 + ")"},
  };
  for (const Row& row : rows) EXPECT_EQ(mask_secrets(row.in), row.out) << row.in;
}

Json shared_table() {
  return parse_json(
      read_file_or_throw(std::filesystem::path(QM_SOURCE_DIR) / "tests/support/token_shapes.json", Links::follow));
}

// The table the bug report's browser test reads too: the page masks through this masker.
TEST(TokenMask, SharedTableOfTokenShapes) {
  const Json table = shared_table();
  ASSERT_GT(table.at("rows").size(), 10U);
  for (const Json& row : table.at("rows")) {
    EXPECT_EQ(mask_secrets(row.at(0).get<std::string>()), row.at(1).get<std::string>()) << row.at(0);
  }
}

// A secret the launcher holds, in a shape no rule knows: hidden in every form once it is held.
TEST(TokenMask, SharedTableOfAHeldSecret) {
  const Json held = shared_table().at("held");
  const std::string secret = held.at("secret").get<std::string>();
  ASSERT_GT(held.at("rows").size(), 10U);
  for (const Json& row : held.at("rows")) {
    const std::string text = row.at(0).get<std::string>();
    EXPECT_EQ(mask_secrets(text), text) << "no rule knows this shape: " << text;
  }
  hold_secret(secret);
  for (const Json& row : held.at("rows")) {
    EXPECT_EQ(mask_secrets(row.at(0).get<std::string>()), row.at(1).get<std::string>()) << row.at(0);
  }
  // The same secret, encoded by the launcher's own helpers.
  EXPECT_EQ(mask_secrets("a=" + url_encode(secret) + "&b=" + url_encode(url_encode(secret))), "a=***&b=***");
  EXPECT_EQ(mask_secrets(Json{{"v", secret}}.dump()), R"({"v":"***"})");
  // (Its padding carries nothing of it.)
  EXPECT_EQ(mask_secrets("[" + base64_encode(secret) + "]"), "[***==]");
}

TEST(TokenMask, HeldSecretsEdges) {
  // Too short to be told from other words: not held.
  hold_secret("ab12cd34");
  EXPECT_EQ(mask_secrets("x ab12cd34 y"), "x ab12cd34 y");
  hold_secret("");
  EXPECT_EQ(mask_secrets("nothing held here"), "nothing held here");

  // Mixed forms in one text, next to each other, and inside other words.
  const std::string s = "q9-Zt.Wx_4Lm~Rb";
  hold_secret(s);
  EXPECT_EQ(mask_secrets(s + s + " pre" + s + "post %71%39-Zt.Wx_4Lm~Rb"), "*** pre***post ***");
  // Half a secret inside a text is not the secret; at a text's start or end, where the text may
  // have been cut, it is, when 8 bytes or longer.
  EXPECT_EQ(mask_secrets("x q9-Zt.Wx_ y"), "x q9-Zt.Wx_ y");
  EXPECT_EQ(mask_secrets("tail q9-Zt.Wx_"), "tail ***");
  EXPECT_EQ(mask_secrets("Zt.Wx_4Lm~Rb head"), "*** head");
  EXPECT_EQ(mask_secrets("tail q9-Zt.W"), "tail q9-Zt.W");
  EXPECT_EQ(mask_secrets("_4Lm~Rb head"), "_4Lm~Rb head");
  // An encoded byte that decodes to something else breaks the match.
  EXPECT_EQ(mask_secrets("q9-Zt.Wx_4Lm~R%63"), "q9-Zt.Wx_4Lm~R%63");
  // A text ending inside an escape, or made of escape starts only, is read safely.
  for (const std::string& odd :
       {std::string("q9-Zt.Wx_4Lm~R%6"), std::string("&#"), std::string(500, '%'), std::string(500, '\\'),
        std::string(200, '&') + "amp;", std::string("q9-Zt.Wx_4Lm~R\\u00")}) {
    EXPECT_EQ(mask_secrets(odd), odd);
  }

  // Holding more than the limit lets the one held longest ago go, and the newest stay.
  const std::string first = "first-of-many-9f8e7d";
  hold_secret(first);
  EXPECT_EQ(mask_secrets(first), "***");
  for (std::size_t i = 0; i < kMaxHeldSecrets; ++i) hold_secret("filler-secret-" + std::to_string(i));
  EXPECT_EQ(mask_secrets(first), first);
  EXPECT_EQ(mask_secrets("filler-secret-" + std::to_string(kMaxHeldSecrets - 1)), "***");
  // Holding one again makes it the newest.
  hold_secret("filler-secret-0");
  hold_secret(first);
  EXPECT_EQ(mask_secrets("filler-secret-0 " + first), "*** ***");
}

// A held secret as a dump shows it: its base64 wrapped at 64 or 76 columns (as PEM and MIME
// write it), with either line break.
TEST(TokenMask, HeldSecretWrappedAcrossLines) {
  std::string secret = "wrap~Held.";
  for (int i = 0; secret.size() < 120; ++i) secret += static_cast<char>('!' + (i * 37) % 90);
  hold_secret(secret);
  const std::string b64 = base64_encode(secret);
  for (const std::size_t width : {std::size_t{64}, std::size_t{76}}) {
    for (const std::string_view br : {"\n", "\r\n"}) {
      std::string wrapped;
      for (std::size_t i = 0; i < b64.size(); i += width) wrapped += b64.substr(i, width) + std::string(br);
      const std::string masked = mask_secrets("-----BEGIN DATA-----\n" + wrapped + "-----END DATA-----");
      EXPECT_EQ(masked, "-----BEGIN DATA-----\n***" + std::string(br) + "-----END DATA-----") << width;
    }
  }
}

TEST(TokenMask, LongRunAtAnyPlaceAfterShortOnes) {
  // 98 mixed characters and "==" make a run long enough to hide; one fewer does not. Before it,
  // short runs joined by "=" and blanks, of every length up to more than a run's.
  std::string run;
  for (std::size_t k = 0; k < 98; ++k) run += "aB3"[k % 3];
  const std::string shorter = run.substr(1);
  for (const char before : {' ', '='}) {
    for (std::size_t lead = 0; lead < 130; ++lead) {
      std::string prefix;
      for (std::size_t k = 0; k < lead; ++k) prefix += k % 7 == 6 ? '=' : (k % 11 == 10 ? ' ' : 'x');
      prefix += before;
      EXPECT_EQ(mask_secrets(prefix + run + "== end"), prefix + "*** end") << lead;
      EXPECT_EQ(mask_secrets(prefix + shorter + "== end"), prefix + shorter + "== end") << lead;
    }
  }
}

TEST(TokenMask, LongTextIsScannedOnce) {
  std::string text;
  for (int i = 0; i < 20'000; ++i) text += "[12:00:00] [Render thread/INFO]: accessToken eyJa.b.c line\n";
  const std::string masked = mask_secrets(text);
  EXPECT_EQ(masked.find("eyJ"), std::string::npos);
  EXPECT_EQ(masked.size(), text.size() - 20'000 * (std::string("eyJa.b.c").size() - 3));
}

// Lines that anyone on a game server can put into a log (chat, kick reasons), built so that a
// scan which reads each value to the end of its line, or walks back over each name, reads the
// text again for every key in it: that took half a minute per line. Each byte is now read a
// bounded number of times; the bound is far above the time that takes on the busiest machine.
TEST(TokenMask, HostileLongLinesAreMaskedInLinearTime) {
  constexpr std::size_t kLine = 400'000;
  const auto repeated = [](std::string_view unit) {
    std::string s;
    while (s.size() < kLine) s += unit;
    return s;
  };
  struct Row {
    std::string in;
    std::string_view starts;
  };
  const Row rows[] = {
      {repeated("accessToken:"), "accessToken:***"},
      {repeated("token=1|"), "token=***"},
      {repeated("token."), "token.token.token."},
      {repeated("Authorization: Basic "), "Authorization: Basic ***"},
  };
  const auto start = std::chrono::steady_clock::now();
  for (const Row& row : rows) {
    const std::string masked = mask_secrets(row.in);
    EXPECT_TRUE(masked.starts_with(row.starts)) << masked.substr(0, 80);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Every form the masker knows, repeated into one line (text that anyone on a game server can put
// into a log, as chat): the positions its scans look at grow with the line's length, whatever the
// form. The forms: each row of the shared table (so a row added there is covered here too), also
// with its line breaks as blanks and cut right after each word a scan looks for, and the keys,
// separators and leads the scans look for, alone and together.
TEST(TokenMask, EveryFormIsMaskedInStepsThatGrowWithTheLine) {
  const Json table = shared_table();
  hold_secret(table.at("held").at("secret").get<std::string>());
  std::set<std::string> units = {
      "name=\"refresh_token\" ",
      "name=\"password\" ",
      "name=\"token\";",
      " Set-Cookie: a=b",
      "Cookie: a",
      "Set-Cookie: ",
      "cookie:",
      "token",
      "Token:",
      "token=",
      "token: ",
      "token.",
      "token ",
      "\"token\"",
      "\"token\":",
      "\"token\": [",
      "\"token\"\n",
      "accessToken:",
      "token=1|",
      "password=",
      "<token>",
      "<token>\n",
      "Authorization: ",
      "Authorization: Basic ",
      " Authorization: Bearer ",
      "X-Auth-Token: ",
      "- password: ",
      "token => ",
      "Bearer ",
      "bearer a",
      "session id is token:",
      "(Session ID is token:a",
      "M.C1_AB.",
      "M.C1_",
      "://a:b",
      "://",
      "eyJ.",
      "eyJ",
      "%22token%22%3A",
      "%22token%22%3A%22",
      "token%3D",
      "\\u0022token\\u0022:",
      "\\u0022token\\u0022:\\u0022",
      "&quot;token&quot;:",
      "&quot;token&quot;:&quot;",
      "token&#61;",
      "token&amp;#61;",
      "\\\"token\\\":\\\"",
      "\\\\\\\"",
      "name=\"token\" value=\"",
      "a",
      "aB3",
      "=",
      "hx7/Qp2+",
      "hx7%2FQp2%2BLm",
      "aHg3L1FwMitMbSI5",
      "\n",
      " ",
      "\\",
      "%25",
      "&amp;",
  };
  constexpr std::string_view kWords[] = {"token",   "secret", "password", "cookie", "authorization", "bearer",
                                         "session", "name=",  "value=",   "m.",     "://",           "eyj"};
  const auto add_row = [&](std::string text) {
    units.insert(text);
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const std::string_view word : kWords) {
      for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
        for (std::size_t more = 0; more <= 2; ++more) units.insert(text.substr(0, at + word.size() + more));
      }
    }
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    units.insert(text);
  };
  for (const Json& row : table.at("rows")) add_row(row.at(0).get<std::string>());
  for (const Json& row : table.at("held").at("rows")) add_row(row.at(0).get<std::string>());
  ASSERT_GT(units.size(), 300U);

  const auto steps_for = [](std::string_view unit, std::size_t size) {
    std::string line;
    line.reserve(size + unit.size());
    while (line.size() < size) line += unit;
    line.resize(size);
    const std::size_t before = mask_steps();
    (void)mask_secrets(line);
    return mask_steps() - before;
  };
  for (const std::string& unit : units) {
    const std::size_t shorter = steps_for(unit, 256 * 1024);
    const std::size_t longer = steps_for(unit, 1024 * 1024);
    // Four times the line, four times the steps (and a little more for where the units are cut).
    EXPECT_LE(longer, shorter * 9 / 2) << unit;
    EXPECT_GE(shorter, 256U * 1024) << unit;
  }
}

}  // namespace
}  // namespace qm
