// The game's output on its way into the launcher log: masked by whole lines, whatever the reads
// of the pipe cut it into.
#include "launch/game_output.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "core/held_secrets.hpp"
#include "core/secret_mask.hpp"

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

// Forms the masker takes across a line break, wherever the reads of the pipe cut them: the
// output is the same as from one read, and each line keeps its line break and its indentation.
TEST(GameOutput, AReadsBoundaryChangesNothing) {
  const std::string secret = "wR4p~Held.5Zp8Kx2Nc4Bj6Lm";
  hold_secret(secret);
  const std::string b64 = base64_encode(secret);
  struct Row {
    std::string in;
    std::string out;
  };
  const Row rows[] = {
      {"session " + secret.substr(0, 10) + "\n        " + secret.substr(10) + " end\nnext line\n",
       "session ***\n        *** end\nnext line\n"},
      {"wrap-plain session " + secret + "\nend-plain\n", "wrap-plain session ***\nend-plain\n"},
      {"crlf " + secret + "\r\nnext\r\n", "crlf ***\r\nnext\r\n"},
      {"{\"accessToken\":\n    \"nextlinesecret\"}\nafter\n", "{\"accessToken\":\n    \"***\"}\nafter\n"},
      {"Content-Disposition: form-data; name=\"refresh_token\"\r\n\r\nmultipartsecret6\r\n--b--\n",
       "Content-Disposition: form-data; name=\"refresh_token\"\r\n\r\n***\r\n--b--\n"},
      {"dump\n" + b64.substr(0, 20) + "\n" + b64.substr(20) + "\nend of dump\n", "dump\n***\n***==\nend of dump\n"},
      // A keyed value wrapped inside its quotes.
      {"{\"accessToken\":\"abcWrap1\n  defWrap2\"}\nafter\n", "{\"accessToken\":\"***\n  ***\"}\nafter\n"},
  };
  for (const Row& row : rows) {
    GameOutputMasker whole;
    EXPECT_EQ(fed(whole, row.in, row.in.size()), row.out) << row.in;
    for (std::size_t cut = 1; cut < row.in.size(); ++cut) {
      GameOutputMasker m;
      std::string out = m.add(std::string_view(row.in).substr(0, cut));
      out += m.add(std::string_view(row.in).substr(cut));
      EXPECT_EQ(out + m.finish(), row.out) << cut << ": " << row.in;
    }
    GameOutputMasker bytes;
    EXPECT_EQ(fed(bytes, row.in, 1), row.out) << row.in;
  }
}

// Of the output already let go, only its last lines are read again: over many short reads no
// line is lost, written twice or masked twice.
TEST(GameOutput, ManyShortReadsLoseAndRepeatNothing) {
  GameOutputMasker m;
  std::string expected;
  std::string out;
  for (int i = 0; i < 5000; ++i) {
    const std::string line =
        "[12:00:00] [Render thread/INFO]: line " + std::to_string(i) + " token=v" + std::to_string(i) + "\n";
    out += m.add(line);
    expected += "[12:00:00] [Render thread/INFO]: line " + std::to_string(i) + " token=***\n";
  }
  EXPECT_EQ(out + m.finish(), expected);
}

// A held secret wrapped over more lines than the context holds, a line per read: every piece is
// masked, as in the whole text.
TEST(GameOutput, AHeldSecretWrappedOverManyLinesIsMaskedWhole) {
  const std::string chars = "abcdefghijKLMNOPQRST0123456789~.";
  std::string secret;
  for (std::size_t i = 0; i < 600; ++i) secret += chars[(i * 7 + i / 32) % chars.size()];
  hold_secret(secret);
  for (const std::string indent : {"", "    "}) {
    std::vector<std::string> lines = {"session " + secret.substr(0, 16)};
    for (std::size_t at = 16; at < secret.size(); at += 16) lines.push_back(indent + secret.substr(at, 16));
    lines.back() += " end";
    lines.push_back("after");
    std::string text;
    std::string expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      text += lines[i] + "\n";
      expected += i == 0                  ? "session ***\n"
                  : i + 2 == lines.size() ? indent + "*** end\n"
                  : i + 1 == lines.size() ? "after\n"
                                          : indent + "***\n";
    }
    ASSERT_GT(lines.size(), GameOutputMasker::kContextLines + 2);
    GameOutputMasker m;
    std::string out;
    for (const auto& line : lines) out += m.add(line + "\n");
    out += m.finish();
    EXPECT_EQ(out, expected) << indent.size();
    EXPECT_EQ(mask_secrets(text), "session *** end\nafter\n") << indent.size();
  }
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
