/*
 * Finds a downloaded client jar and serves item and block pictures out of it as base64 PNG text,
 * either one by name or a page of those matching a search. Both requests first settle on a jar,
 * then turn the kind into an entry folder, and open the zip anew on each call. Nothing is kept
 * between calls, so the jar chosen can change as versions are added or removed.
 */
#include "launch/item_pictures.hpp"

#include <algorithm>
#include <limits>
#include <system_error>
#include <vector>

#include "core/base64.hpp"
#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "core/zip.hpp"

namespace qm {
namespace {

constexpr std::string_view kNoVersion =
    "No Minecraft version is downloaded yet. Press Play on any instance once, then try again";
// Upper bound on a page, whatever limit the caller asks for.
constexpr std::uint64_t kPageMax = 200;
constexpr std::uint64_t kListedPictureBytes = 40'000;
// A picture claiming more than this is a damaged jar, not a texture: reading it would only
// exhaust memory.
constexpr std::uint64_t kIconReadMax = 64ULL << 20;

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Version "1.20.1" gives "1.20.1/1.20.1.jar" under the versions folder.
fs::path jar_of(const fs::path& versions, const std::string& version) {
  return versions / utf8_path(version) / utf8_path(version + ".jar");
}

bool valid_name(std::string_view name) {
  try {
    validate_name(name);
    return true;
  } catch (const Error&) {
    return false;
  }
}

// The entry folder of a picture kind; anything but "item" and "block" is refused.
std::string_view kind_folder(std::string_view kind) {
  if (kind == "item") return "assets/minecraft/textures/item/";
  if (kind == "block") return "assets/minecraft/textures/block/";
  throw Error("bad picture kind");
}

std::string picture_entry(std::string_view folder, std::string_view name) {
  return std::string(folder) + std::string(name) + ".png";
}

// Names of the kind's pictures directly inside its folder that contain `query`, in byte order.
std::vector<std::string> texture_names(const ZipReader& zip, std::string_view folder, std::string_view query) {
  constexpr std::string_view kPng = ".png";
  std::vector<std::string> names;
  for (std::size_t i = 0; i < zip.size(); ++i) {
    const std::string entry = zip.entry(i).name;
    if (!entry.starts_with(folder) || !entry.ends_with(kPng) || entry.size() < folder.size() + kPng.size()) continue;
    // With the item folder, "assets/minecraft/textures/item/apple.png" leaves "apple"; a slash
    // still in the name means a subfolder, which is skipped.
    std::string name = entry.substr(folder.size(), entry.size() - folder.size() - kPng.size());
    if (name.find('/') != std::string::npos) continue;
    if (!query.empty() && name.find(query) == std::string::npos) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Trimming comes before the replacement, or outer spaces would turn into underscores: " Oak Log "
// becomes "oak_log", the form texture names take.
std::string normalised_query(std::string_view query) {
  std::string q = unicode_lower(trim_unicode_space(query));
  std::replace(q.begin(), q.end(), ' ', '_');
  return q;
}

}  // namespace

ClientJar locate_client_jar(const fs::path& data, const std::optional<std::string>& version) {
  const fs::path versions = data / "shared" / "versions";
  // The name is validated before it becomes part of a path. A version that is invalid or has no
  // jar is no error: the search below picks another, and the returned version tells which one was
  // used.
  if (version && valid_name(*version) && is_file(jar_of(versions, *version)))
    return {*version, jar_of(versions, *version)};

  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(versions, ec);
  if (ec) throw Error(std::string(kNoVersion));
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    // A failure partway ends the listing, and the names gathered so far are still tried.
    if (ec) break;
    names.push_back(path_to_string(it->path().filename()));
  }
  // Directory order is unspecified, so sorting makes the choice repeatable: the greatest name in
  // byte order that has a jar wins.
  std::sort(names.begin(), names.end(), std::greater<>());
  for (const std::string& name : names) {
    if (is_file(jar_of(versions, name))) return {name, jar_of(versions, name)};
  }
  throw Error(std::string(kNoVersion));
}

std::string item_icon(const std::optional<std::string>& version, std::string_view kind, std::string_view name) {
  // The allowed characters leave out slashes and dots, so the name cannot lead out of the kind's
  // folder. The empty check is needed because all_of is true for an empty range.
  const bool good_name = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
  if (!good_name) throw Error("bad name");
  const ClientJar jar = locate_client_jar(data_dir(), version);
  const std::string_view folder = kind_folder(kind);
  const ZipReader zip(jar.jar);
  const std::optional<std::size_t> index = zip.find(picture_entry(folder, name));
  if (!index) throw Error("That picture is not in this version");
  return base64_encode(zip.read(*index, kIconReadMax));
}

Json list_item_textures(const std::optional<std::string>& version, std::string_view kind, std::string_view query,
                        std::uint64_t offset, std::uint64_t limit) {
  const ClientJar jar = locate_client_jar(data_dir(), version);
  const std::string_view folder = kind_folder(kind);
  const ZipReader zip(jar.jar);
  const std::vector<std::string> names = texture_names(zip, folder, normalised_query(query));

  Json items = Json::array();
  // Clamping the offset first keeps the subtraction below from wrapping. With 250 names, offset
  // 200 and limit 500, the page runs from 200 to 250; an offset past the end gives an empty page.
  const std::uint64_t first = std::min<std::uint64_t>(offset, names.size());
  const std::uint64_t last = first + std::min<std::uint64_t>(std::min(limit, kPageMax), names.size() - first);
  for (std::uint64_t i = first; i < last; ++i) {
    const std::optional<std::size_t> index = zip.find(picture_entry(folder, names[i]));
    if (!index) continue;
    try {
      // Pictures of the list stay under the size bound; larger ones are left out.
      items.push_back(Json{{"n", names[i]}, {"png", base64_encode(zip.read(*index, kListedPictureBytes - 1))}});
    } catch (const Error&) {
    }
  }
  // The total counts every matching name, including pictures left out of the items, so a page can
  // hold fewer items than its range. Paging should advance by offset, not by items received.
  return Json{{"version", jar.version}, {"total", names.size()}, {"items", std::move(items)}};
}

}  // namespace qm
