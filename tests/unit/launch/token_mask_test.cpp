// The access-token mask of the launcher log: one rule for the command text and its header.
#include "launch/token_mask.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "launch/game_log.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

// The limit is exclusive: a token of eight bytes stays readable, one of nine is replaced by three
// asterisks.
TEST(MaskAccessToken, OnlyTokensLongerThanEightBytesAreMasked) {
  struct Row {
    std::string text;
    std::optional<std::string> token;
    std::string expected;
  };
  // Matches are replaced without looking at word borders. The token tok-secret-123 written twice
  // in a row gives two masks, six asterisks. In the last row the nine-letter token fits twice into
  // nineteen letters, which leaves one letter over.
  const std::vector<Row> rows = {
      {"/home/a/game --accessToken a", "a", "/home/a/game --accessToken a"},
      {"x 12345678 y", "12345678", "x 12345678 y"},
      {"x 123456789 y", "123456789", "x *** y"},
      {"a123456789b123456789", "123456789", "a***b***"},
      {"tok-secret-123tok-secret-123", "tok-secret-123", "******"},
      {"no token here", "tok-secret-123", "no token here"},
      {"empty token", "", "empty token"},
      {"no token at all", std::nullopt, "no token at all"},
      {"", "123456789", ""},
      // A run of the token's letters: each match is replaced once, left to right.
      {"aaaaaaaaaaaaaaaaaaa", "aaaaaaaaa", "******a"},
  };
  for (const Row& row : rows) {
    // Keeps "no token" apart from "empty token", since both must leave the text alone.
    const auto token = row.token ? std::optional<std::string_view>(*row.token) : std::nullopt;
    EXPECT_EQ(mask_known_token(row.text, token), row.expected) << row.text;
  }
}

TEST(MaskAccessToken, TheLogHeaderFollowsTheSameRule) {
  test::TempHome home;
  const std::filesystem::path game = home.root() / "instances" / "a1";
  std::filesystem::create_directories(game / "logs");
  const std::string command = "\"/data/a/java\" -cp /data/a/lib.jar --accessToken ";

  (void)start_game_log(game, command + "a", "a");
  // The whole file is compared, so the second start below must leave nothing of this header
  // behind.
  EXPECT_EQ(test::read_text(game_log_path(game)), "[Quillmora] " + command + "a\n\n");

  (void)start_game_log(game, command + "tok-secret-123", "tok-secret-123");
  EXPECT_EQ(test::read_text(game_log_path(game)), "[Quillmora] " + command + "***\n\n");
}

}  // namespace
}  // namespace qm
