/*
 * Looks files up in a compiled-in set by exact name and returns their content, unpacking gzip data
 * in 64 KiB steps.
 */
#include "core/embedded.hpp"

#include <stdexcept>

#include <zlib.h>

namespace qm {

const EmbeddedFile* find_embedded(std::span<const EmbeddedFile> set, std::string_view name) {
  for (const auto& f : set) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::string embedded_text(const EmbeddedFile& file) {
  if (!file.gzipped) return std::string(file.data);
  z_stream zs{};
  // 15 is the largest window; adding 16 makes zlib expect a gzip header and trailer.
  if (inflateInit2(&zs, 15 + 16) != Z_OK) throw std::logic_error("inflateInit2 failed");
  std::string out;
  char buf[65536];
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data.data()));
  zs.avail_in = static_cast<uInt>(file.data.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    // Data that ends too early gives Z_BUF_ERROR here, so the loop cannot spin without progress.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      throw std::logic_error("embedded file is damaged");  // built by us: a broken build
    }
    out.append(buf, sizeof buf - zs.avail_out);
  }
  inflateEnd(&zs);
  return out;
}

}  // namespace qm
