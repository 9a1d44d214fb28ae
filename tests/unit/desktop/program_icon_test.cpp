// The program icon the launcher carries for its menu entries, read through the icon directory as
// the shell reads it; and the reader itself on files that lie about their pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/embedded.hpp"
#include "core/ico.hpp"
#include "desktop/icons.hpp"

namespace qm {
namespace {

// The size a PNG's header gives (the IHDR chunk right after the signature), big-endian.
std::pair<int, int> png_size(std::string_view png) {
  auto be = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
    return static_cast<int>(v);
  };
  if (png.size() < 33 || png.substr(12, 4) != "IHDR") return {-1, -1};
  return {be(16), be(20)};
}

TEST(ProgramIcon, HoldsSixSquarePngPicturesOfTheNamedSizes) {
  const EmbeddedFile* f = find_embedded(qm_embedded_qm_resources(), "quillmora.ico");
  ASSERT_NE(f, nullptr);
  const std::string ico = embedded_text(*f);
  const auto pictures = ico_pictures(ico);
  ASSERT_EQ(pictures.size(), 6u);
  const int sizes[] = {16, 24, 32, 48, 64, 256};
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    EXPECT_EQ(pictures[i].width, sizes[i]);
    EXPECT_EQ(pictures[i].height, sizes[i]);
    EXPECT_EQ(pictures[i].bits_per_pixel, 32);
    ASSERT_TRUE(is_png(pictures[i].data));
    EXPECT_EQ(png_size(pictures[i].data), std::make_pair(sizes[i], sizes[i]));
    // colour type 6: red, green, blue and alpha, 8 bits each
    EXPECT_EQ(pictures[i].data[24], 8);
    EXPECT_EQ(pictures[i].data[25], 6);
  }
  // The directory's byte 6 and 7 say 0 for the 256-pixel picture.
  EXPECT_EQ(ico[6 + 5 * 16], '\0');
  const auto big = largest_png(ico);
  ASSERT_TRUE(big);
  EXPECT_EQ(png_size(*big), std::make_pair(256, 256));
}

TEST(IcoReader, ReadsTheOneImageFilesOfShortcutsAndRefusesBrokenDirectories) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a picture";
  const std::string one = png_to_ico(png);
  const auto pictures = ico_pictures(one);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].width, 256);
  EXPECT_EQ(pictures[0].data, png);
  EXPECT_EQ(largest_png(one), std::optional<std::string_view>(png));

  std::string beyond = one;
  beyond[14] = static_cast<char>(png.size() + 1);  // the length reaches past the end
  std::string many = one;
  many[4] = 2;  // says two pictures, lists one
  std::string cursor = one;
  cursor[2] = 2;  // a cursor file, not an icon
  for (const std::string& bad : {beyond, many, cursor, std::string(), one.substr(0, 10)}) {
    EXPECT_TRUE(ico_pictures(bad).empty());
    EXPECT_FALSE(largest_png(bad));
  }
  std::string bitmap = png_to_ico("BM not a png");
  EXPECT_EQ(ico_pictures(bitmap).size(), 1u);
  EXPECT_FALSE(largest_png(bitmap));
}

}  // namespace
}  // namespace qm
