#include "core/utf8_text.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(TrimUnicodeSpace, RemovesEveryKindOfWhiteSpaceAtBothEndsOnly) {
  struct Row {
    std::string text;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"  java  ", "java"},
      {"\t\r\n java -jar x \n", "java -jar x"},
      {"\u3000\u00a0exit 4\u2003\n", "exit 4"},
      {"\u2028a\u00a0b\u2029", "a\u00a0b"},
      {" \t  ", ""},
      {"", ""},
      {"\xff \xfe", "\xff \xfe"},  // broken bytes are never white space
      {" \xe3\x80", "\xe3\x80"},   // a sequence cut short at the end stays
  };
  for (const Row& row : rows) EXPECT_EQ(trim_unicode_space(row.text), row.expected) << row.text;
}

TEST(Utf8CodePointAt, DecodesOneSequenceOrTakesABadByteAlone) {
  EXPECT_EQ(utf8_code_point_at("a", 0), (std::pair<std::uint32_t, std::size_t>{'a', 1}));
  EXPECT_EQ(utf8_code_point_at("\u3000", 0), (std::pair<std::uint32_t, std::size_t>{0x3000, 3}));
  EXPECT_EQ(utf8_code_point_at("x\xf0\x9f\x98\x80", 1), (std::pair<std::uint32_t, std::size_t>{0x1F600, 4}));
  EXPECT_EQ(utf8_code_point_at("\xc0\xa0", 0), (std::pair<std::uint32_t, std::size_t>{0xFFFD, 1}));  // overlong
  EXPECT_EQ(utf8_code_point_at("\xe3\x80", 0), (std::pair<std::uint32_t, std::size_t>{0xFFFD, 1}));
}

}  // namespace
}  // namespace qm
