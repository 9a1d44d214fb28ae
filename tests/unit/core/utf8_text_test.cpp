// Lossy UTF-8 decoding: one replacement character per bad or cut sequence.
#include <gtest/gtest.h>

#include "core/utf8_text.hpp"

namespace qm {
namespace {

TEST(Utf8Lossy, ReplacesBadAndCutSequences) {
  const std::string r = "\xEF\xBF\xBD";
  struct Row {
    std::string in, out;
    bool valid;
  };
  const Row rows[] = {
      {"plain", "plain", true},
      {"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"a\xC3", "a" + r, false},   // two-byte character cut at the end
      {"\xA9z", r + "z", false},   // its second half at the start of the next slice
      {"\xE2\x82", r, false},      // three-byte character cut: one replacement
      {"\xF0\x9F\x98", r, false},  // four-byte character cut: one replacement
      {"\xE2\x82x", r + "x", false},
      {"\xFF\xFE", r + r, false},
      {"\xC0\xAF", r + r, false},                  // overlong
      {"\xE0\x80\x80", r + r + r, false},          // overlong
      {"\xED\xA0\x80", r + r + r, false},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r, false},  // past U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3), true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(utf8_lossy(row.in), row.out) << testing::PrintToString(row.in);
    EXPECT_EQ(is_utf8(row.in), row.valid) << testing::PrintToString(row.in);
  }
}

}  // namespace
}  // namespace qm
