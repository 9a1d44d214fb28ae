// The per-run invoke key: Z85 against its published test vector, and the key's form.
#include <gtest/gtest.h>

#include <set>

#include "core/invoke_key.hpp"

namespace qm {
namespace {

// Z85 reads four bytes as one big-endian number and writes five base-85 digits. FF FF FF FF is
// 4294967295, whose first digit is 82 (the number divided by 85^4), and character 82 of the
// alphabet is '%'.
TEST(InvokeKey, Z85MatchesThePublishedTestVector) {
  const std::vector<std::uint8_t> hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  EXPECT_EQ(z85_encode(std::vector<std::uint8_t>{0, 0, 0, 0}), "00000");
  EXPECT_EQ(z85_encode(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0");
  EXPECT_EQ(z85_encode(std::vector<std::uint8_t>{}), "");
  // Three bytes do not fill a group of four, so they are refused and not padded.
  EXPECT_THROW((void)z85_encode(std::vector<std::uint8_t>{1, 2, 3}), std::logic_error);
}

TEST(InvokeKey, KeysAreTwentyZ85CharactersAndFreshEachTime) {
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string key = make_invoke_key();
    // Four bytes become five characters, so 20 characters stand for 16 bytes.
    ASSERT_EQ(key.size(), 20u);
    EXPECT_EQ(key.find_first_not_of(alphabet), std::string::npos) << key;
    seen.insert(key);
  }
  // The set drops repeats, so it holds 50 keys only if no two were equal.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(InvokeKey, SameKeyComparesWholeTexts) {
  EXPECT_TRUE(same_key("abc", "abc"));
  EXPECT_FALSE(same_key("abc", "abd"));
  // A text that is only the beginning of the other does not match.
  EXPECT_FALSE(same_key("abc", "ab"));
  EXPECT_FALSE(same_key("", "a"));
}

}  // namespace
}  // namespace qm
