#include "app/open_image.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>

#include "core/base64.hpp"
#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTypes = {{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"bmp", "image/bmp"},
}};

// A folder, pipe or device (or a link to one) named like a picture.
constexpr std::string_view kNotAPictureFile = "That is not a picture file";

std::optional<std::string_view> media_type(const fs::path& p) {
  // ".png" alone has no extension; "a.png" and "..png" have one.
  std::string ext = path_to_string(p.extension());
  if (ext.empty()) return std::nullopt;
  ext.erase(0, 1);
  ext = ascii_lower(ext);
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return std::nullopt;
}

// Reads at most `limit` + 1 bytes, so a file that grows after the size check is still caught.
// A pipe swapped in after the check is never waited on.
std::string read_limited(const fs::path& p, std::uint64_t limit) {
  try {
    return read_file_bounded(p, limit, Links::follow);
  } catch (const Error& e) {
    if (std::string_view(e.what()).find(" is bigger than ") != std::string_view::npos) {
      throw Error("Pictures must be under 12 MB");
    }
    if (std::string_view(e.what()).ends_with(" is not a regular file")) throw Error(std::string(kNotAPictureFile));
    throw;
  }
}

}  // namespace

std::string read_image(std::string_view path) {
  refuse_nul(path);
  const fs::path p = utf8_path(path);
  const auto type = media_type(p);
  if (!type) throw Error("That is not a picture");
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  if (ec || !fs::exists(st)) throw Error("File not found");
  // Only plain files: a folder, a device or a pipe could not be read as a picture (and a pipe
  // would never end).
  if (!fs::is_regular_file(st)) throw Error(std::string(kNotAPictureFile));
  const auto size = fs::file_size(p, ec);
  if (ec) throw Error("File not found");
  if (size > kMaxPictureBytes) throw Error("Pictures must be under 12 MB");
  const std::string bytes = read_limited(p, kMaxPictureBytes);
  if (bytes.size() > kMaxPictureBytes) throw Error("Pictures must be under 12 MB");
  return "data:" + std::string(*type) + ";base64," + base64_encode(bytes);
}

}  // namespace qm
