// The game's output on its way into the launcher log: masked by whole lines, whatever the reads
// of the pipe cut it into.
#include "launch/game_output.hpp"

#include <gtest/gtest.h>

#include "core/held_secrets.hpp"

namespace qm {
namespace {

std::string fed(GameOutputMasker& m, std::string_view text, std::size_t piece) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += piece) out += m.add(text.substr(i, piece));
  return out + m.finish();
}

TEST(GameOutput, TokensSplitAcrossReadsAreMaskedWhole) {
  hold_secret("held~Game.42!secret");
  const std::string text =
      "args --username Alex --accessToken held~Game.42!secret --version 1.21\n"
      "(Session ID is token:abc123def456:0123456789abcdef0123456789abcdef)\n"
      "mod: {\"refresh_token\":\"r-9.1\"}\n"
      "no line end held~Game.42!secret";
  const std::string masked =
      "args --username Alex --accessToken *** --version 1.21\n"
      "(Session ID is token:***:0123456789abcdef0123456789abcdef)\n"
      "mod: {\"refresh_token\":\"***\"}\n"
      "no line end ***";
  // Any cut of the reads, down to one byte each, gives the same text.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{40}, text.size()}) {
    GameOutputMasker m;
    EXPECT_EQ(fed(m, text, piece), masked) << piece;
  }
  // Whole lines go out as they end; a line still being written waits for its end.
  GameOutputMasker m;
  EXPECT_EQ(m.add("first line\nsecond --accessToken held~Ga"), "first line\n");
  EXPECT_EQ(m.add("me.42!secret"), "");
  EXPECT_EQ(m.add(" done\n"), "second --accessToken *** done\n");
  EXPECT_EQ(m.finish(), "");
}

TEST(GameOutput, ALineThatNeverEndsIsLetGoInMaskedParts) {
  const std::string secret = "never~Ending.77!line";
  hold_secret(secret);
  GameOutputMasker m;
  std::string out;
  std::string unit = "chat " + secret + " ";
  std::size_t fed_bytes = 0;
  while (fed_bytes <= 2 * GameOutputMasker::kLongestLine) {
    out += m.add(unit);
    fed_bytes += unit.size();
  }
  EXPECT_GT(out.size(), GameOutputMasker::kLongestLine / 2) << "held back without bound";
  out += m.finish();
  EXPECT_EQ(out.find("never~"), std::string::npos);
  EXPECT_EQ(out.find("77!line"), std::string::npos);
}

}  // namespace
}  // namespace qm
