#include "core/utf8_text.hpp"

#include <gtest/gtest.h>

#include "platform/paths.hpp"
#include "support/wine.hpp"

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

TEST(UnicodeLower, LowersEveryScriptByCharacter) {
  EXPECT_EQ(unicode_lower("Iron INGOT_2"), "iron ingot_2");
  EXPECT_EQ(unicode_lower("\u00c4PFEL \u0394\u0399\u0391"), "\u00e4pfel \u03b4\u03b9\u03b1");
  EXPECT_EQ(unicode_lower("\u0130"), "i\u0307");  // capital I with dot above keeps its dot
  // The Kelvin sign. Wine's case table (the Windows test runs) leaves it as it is; Windows and
  // this system lower it.
  if (!platform::windows_file_names()) {
    EXPECT_EQ(unicode_lower("\u212a"), "k");
  }
  EXPECT_EQ(unicode_lower("a\xff"
                          "B"),
            "a\ufffdb");
}

// Names as Windows compares them: the simple upper-case form of each character of the basic
// plane, one by one.
TEST(WindowsNameKey, TakesNamesAsWindowsComparesThem) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } rows[] = {
      {"World", "wORLD", true},
      {"\u03c3.jar", "\u03c2.JAR", true},                  // medial and final sigma
      {"\u03a3\u0391\u03a3", "\u03c3\u03b1\u03c2", true},  // capital and small Greek
      {"\u00c4pfel", "\u00e4PFEL", true},
      {"K.jar", "\u212a.jar", false},       // the Kelvin sign is its own capital
      {"stra\u00dfe", "STRASSE", false},    // no special casing: one character stays one
      {"\U00010428", "\U00010400", false},  // beyond the basic plane case counts
      {"a\xff", "A\xfe", true},             // bad bytes are U+FFFD alike
  };
  for (const auto& row : rows) {
    // Wine's case table leaves the final sigma as it is, where Windows takes it as the capital.
    if (test::under_wine() && std::string_view(row.b).find("\u03c2") != std::string_view::npos) continue;
    EXPECT_EQ(windows_name_key(row.a) == windows_name_key(row.b), row.same) << row.a << " / " << row.b;
  }
}

}  // namespace
}  // namespace qm
