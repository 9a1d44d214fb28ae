#pragma once
// Reading icon files: the directory of an ICO file and the PNG pictures it holds.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qm {

// One picture of an icon file: its size in pixels (256 for the entries that say 0) and its bytes,
// a view into the file's bytes.
struct IcoPicture {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  std::string_view data;
};

// The pictures an icon file lists, in its order; empty when the bytes are no icon file or an entry
// points outside them.
[[nodiscard]] std::vector<IcoPicture> ico_pictures(std::string_view ico);

// Whether a picture's bytes are a PNG image.
[[nodiscard]] bool is_png(std::string_view data);

// The largest side of the pictures the program makes and shows for shortcuts and window icons.
inline constexpr int kMaxIconSide = 256;

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The size a PNG declares in its header (its first chunk, IHDR); nullopt when the bytes are no PNG.
[[nodiscard]] std::optional<PictureSize> png_size(std::string_view data);

// Whether the bytes are a PNG of at most kMaxIconSide pixels each way: the only pictures decoded
// for icons, so that a small file declaring a huge size never takes the memory of its pixels.
[[nodiscard]] bool is_icon_sized_png(std::string_view data);

// Whether the bytes are a whole PNG file: the header chunk first, every chunk complete with its
// checksum, pixel data, and the end chunk (a file cut short is a broken picture). The pixels are
// not decoded.
[[nodiscard]] bool is_whole_png(std::string_view data);

// The largest PNG picture of an icon file (the first of equal sizes); nullopt when it holds none.
[[nodiscard]] std::optional<std::string_view> largest_png(std::string_view ico);

}  // namespace qm
