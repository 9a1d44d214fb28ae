/*
 * Picks pictures out of icon bytes and judges PNG data by its structure alone. ico_pictures turns
 * the icon's directory into views of the caller's bytes, which must outlive them, and largest_png
 * chooses among those views. The PNG functions read big-endian fields, where the icon directory is
 * little-endian, and lengths are compared with the bytes at hand before anything is read.
 */
#include "core/ico.hpp"

#include <zlib.h>

namespace qm {
namespace {

// Goes from the last byte down, so the bytes 00 01 give 256. The caller checks the range first;
// more than 4 bytes would not fit.
std::uint32_t le(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

}  // namespace

std::vector<IcoPicture> ico_pictures(std::string_view ico) {
  constexpr std::size_t kHeader = 6;
  constexpr std::size_t kEntry = 16;
  if (ico.size() < kHeader || le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1) return {};
  const std::size_t count = le(ico, 4, 2);
  if (ico.size() < kHeader + count * kEntry) return {};
  std::vector<IcoPicture> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = kHeader + i * kEntry;
    const std::uint64_t length = le(ico, e + 8, 4);
    const std::uint64_t offset = le(ico, e + 12, 4);
    // Both numbers come from 32-bit fields, so their 64-bit sum cannot wrap past this check. One
    // bad entry rejects the whole file.
    if (length == 0 || offset + length > ico.size()) return {};
    IcoPicture p;
    p.width = ico[e] == 0 ? 256 : static_cast<unsigned char>(ico[e]);
    p.height = ico[e + 1] == 0 ? 256 : static_cast<unsigned char>(ico[e + 1]);
    p.bits_per_pixel = static_cast<int>(le(ico, e + 6, 2));
    p.data = ico.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    out.push_back(p);
  }
  return out;
}

bool is_png(std::string_view data) { return data.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8)); }

std::optional<PictureSize> png_size(std::string_view data) {
  // Signature, then the IHDR chunk: length 13, its type, width and height big-endian.
  constexpr std::size_t kHeader = 8 + 4 + 4 + 8;
  if (!is_png(data) || data.size() < kHeader || data.substr(12, 4) != "IHDR") return std::nullopt;
  const auto be = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
    return v;
  };
  return PictureSize{be(16), be(20)};
}

bool is_icon_sized_png(std::string_view data) {
  const auto size = png_size(data);
  return size && size->width > 0 && size->height > 0 && size->width <= static_cast<std::uint32_t>(kMaxIconSide) &&
         size->height <= static_cast<std::uint32_t>(kMaxIconSide);
}

bool is_whole_png(std::string_view data) {
  if (!is_png(data)) return false;
  const auto be = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
    return v;
  };
  bool first = true;
  bool pixels = false;
  // A chunk takes 12 bytes besides its body: length, type and checksum. The length check below
  // keeps `at` within the data, so the subtraction cannot wrap.
  for (std::size_t at = 8; data.size() - at >= 12;) {
    const std::uint64_t length = be(at);
    if (length > data.size() - at - 12) return false;  // cut short
    const std::string_view type = data.substr(at + 4, 4);
    const std::string_view body = data.substr(at + 8, static_cast<std::size_t>(length));
    // The checksum covers the type and the body, not the length.
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type.data()), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    if (crc != be(at + 8 + static_cast<std::size_t>(length))) return false;
    if (first && (type != "IHDR" || length != 13)) return false;
    first = false;
    if (type == "IDAT") pixels = true;
    // Bytes after the end chunk are not looked at.
    if (type == "IEND") return pixels;
    at += 12 + static_cast<std::size_t>(length);
  }
  return false;
}

std::optional<std::string_view> largest_png(std::string_view ico) {
  std::optional<IcoPicture> best;
  for (const auto& p : ico_pictures(ico)) {
    if (!is_png(p.data)) continue;
    // Compares the sizes the directory states, not those in the PNG headers; the strict comparison
    // keeps the first of equals.
    if (!best || p.width * p.height > best->width * best->height) best = p;
  }
  if (!best) return std::nullopt;
  return best->data;
}

}  // namespace qm
