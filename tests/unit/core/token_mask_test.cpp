// Token-shaped text hidden before logs leave the machine.
#include <gtest/gtest.h>

#include "core/files.hpp"
#include "core/json.hpp"
#include "core/token_mask.hpp"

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
      {"myaccesstoken=1", "myaccesstoken=1"},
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
  for (const Row& row : rows) EXPECT_EQ(mask_token_shapes(row.in), row.out) << row.in;
}

// The table the bug report's browser test reads too: the page masks through this masker.
TEST(TokenMask, SharedTableOfTokenShapes) {
  const Json table =
      parse_json(read_file_or_throw(std::filesystem::path(QM_SOURCE_DIR) / "tests/support/token_shapes.json", Links::follow));
  ASSERT_GT(table.at("rows").size(), 10U);
  for (const Json& row : table.at("rows")) {
    EXPECT_EQ(mask_token_shapes(row.at(0).get<std::string>()), row.at(1).get<std::string>()) << row.at(0);
  }
}

TEST(TokenMask, LongTextIsScannedOnce) {
  std::string text;
  for (int i = 0; i < 20'000; ++i) text += "[12:00:00] [Render thread/INFO]: accessToken eyJa.b.c line\n";
  const std::string masked = mask_token_shapes(text);
  EXPECT_EQ(masked.find("eyJ"), std::string::npos);
  EXPECT_EQ(masked.size(), text.size() - 20'000 * (std::string("eyJa.b.c").size() - 3));
}

}  // namespace
}  // namespace qm
