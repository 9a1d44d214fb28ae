/*
 * Builds icon files for an instance's shortcuts and looks after the folder that holds them.
 * update_shortcut_icons ties the parts together: it names the file by its content hash, writes it,
 * lets a script repoint the shortcuts, and only then deletes old files. is_instance_icon_name
 * decides which files belong to an instance, for both the lookup and the cleanup, so a change to
 * the naming must be made there and in update_shortcut_icons together.
 */
#include "desktop/icons.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "desktop/scripts.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/digest.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

// The ICO header is little-endian; writing byte by byte gives that on any machine.
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Lower case only, matching the digits that icon_hash writes.
bool is_hex10(std::string_view s) {
  return s.size() == 10 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

struct IconFile {
  fs::path path;
  fs::file_time_type time;
};

std::vector<IconFile> instance_icons(const fs::path& folder, std::string_view id) {
  std::vector<IconFile> out;
  std::error_code ec;
  for (const auto& entry : platform::list_folder_entries(folder, ec)) {
    const fs::path& filename = entry.name;
    const std::string name = path_to_string(filename);
    // Names only: the reader refuses a link or a folder under such a name by its own check.
    if (!is_instance_icon_name(name, id)) continue;
    std::error_code ec2;
    const auto t = fs::last_write_time(folder / filename, ec2);
    // A file whose time cannot be read, for instance because it has just been deleted, is left out
    // and does not fail the listing.
    if (ec2) continue;
    out.push_back({folder / filename, t});
  }
  return out;
}

}  // namespace

std::string png_to_ico(std::string_view png) {
  std::string out;
  // 22 is the 6-byte file header plus one 16-byte image entry.
  out.reserve(22 + png.size());
  put16(out, 0);
  put16(out, 1);
  put16(out, 1);
  out += '\0';  // width: 256 or more
  out += '\0';  // height
  out += '\0';  // no palette
  out += '\0';
  put16(out, 1);
  put16(out, 32);
  put32(out, static_cast<std::uint32_t>(png.size()));
  // Offset of the image data: the PNG starts right after the 22 header bytes.
  put32(out, 22);
  out += png;
  return out;
}

std::string icon_hash(std::string_view bytes) {
  platform::Digest sha512(platform::DigestKind::sha512);
  sha512.update(bytes.data(), bytes.size());
  const std::string digest = sha512.finish();
  if (digest.size() < 5) throw std::logic_error("SHA-512 is not available");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 5; ++i) {
    // The unsigned cast keeps the shift from going negative, which would index before kHex; 0xA7
    // becomes "a7".
    const auto byte = static_cast<unsigned char>(digest[i]);
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

bool is_instance_icon_name(std::string_view name, std::string_view instance_id) {
  if (!name.ends_with(".ico") || instance_id.empty()) return false;
  const std::string_view stem = name.substr(0, name.size() - 4);
  if (stem == instance_id) return true;
  // 11 is the dash plus ten digits: for the id "ab" the stem "ab-0123456789" has 2 + 11 = 13
  // characters. The size test comes first, so the index and substr after it stay in range.
  return stem.size() == instance_id.size() + 11 && stem.starts_with(instance_id) && stem[instance_id.size()] == '-' &&
         is_hex10(stem.substr(instance_id.size() + 1));
}

std::optional<fs::path> find_instance_icons(const fs::path& folder, std::string_view instance_id) {
  std::optional<IconFile> best;
  for (auto& f : instance_icons(folder, instance_id)) {
    // The strict comparison keeps the first listed of equal times.
    if (!best || f.time > best->time) best = std::move(f);
  }
  if (!best) return std::nullopt;
  return best->path;
}

// Results are ignored: the PNG copy may well not exist.
void remove_icon_file(const fs::path& file) {
  (void)platform::remove_file(file);
  fs::path png = file;
  png.replace_extension(".png");
  (void)platform::remove_file(png);
}

fs::path update_shortcut_icons(std::string_view instance_id, std::string_view ico) {
  const fs::path folder = data_dir() / "shortcuts";
  std::error_code ec;
  fs::create_directories(folder, ec);
  throw_if(ec);
  // The same picture gives the same name, so repeating a call rewrites one file and adds none.
  const fs::path file = folder / utf8_path(std::string(instance_id) + "-" + icon_hash(ico) + ".ico");
  write_file_replacing(file, ico, writer_part_suffix());
  const ScriptResult r = run_shell_script("update-shortcut-icons.ps1", folder,
                                          {{"QM_ID", std::string(instance_id)}, {"QM_ICO", path_to_string(file)}});
  // Leaves before the cleanup, so shortcuts that were not changed still find their old icon files.
  if (r.status != 0) throw Error("Could not change the shortcut icons: " + error_text_of(r));

  auto icons = instance_icons(folder, instance_id);
  std::stable_sort(icons.begin(), icons.end(), [](const IconFile& a, const IconFile& b) { return a.time > b.time; });
  // Newest first, so indexes 0 to 2 stay; with five files, 3 and 4 go. The new file is spared even
  // if its time sorts it lower, since the shortcuts now point to it.
  for (std::size_t i = 3; i < icons.size(); ++i) {
    if (icons[i].path != file) remove_icon_file(icons[i].path);
  }
  platform::refresh_icon_cache();
  return file;
}

}  // namespace qm
