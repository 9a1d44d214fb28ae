/*
 * Turns folders and JSON files on disk into plain values for the launcher readers, with failures
 * folded into empty results. The two public counters share one listing loop, count_where, and
 * differ in the test they pass to it. That loop applies the caller's link rule before the test, so
 * a rejected link is never examined further.
 */
#include "transfer/launcher_files.hpp"

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "platform/folder_entries.hpp"

namespace qm {

std::optional<Json> read_json_file(const fs::path& file) {
  auto text = read_file(file, Links::follow);
  if (!text || !is_utf8(*text)) return std::nullopt;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::string_view body = *text;
  while (body.starts_with(kBom)) body.remove_prefix(kBom.size());
  try {
    return parse_json(body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<fs::path> list_folder(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& [name, info] : platform::list_folder_entries(folder, ec)) {
    const fs::path p = folder / name;
    // A link is followed only to decide whether it belongs in the list; the path returned is the
    // link's own, not its target.
    if (info.is_dir || (info.is_link && leads_to_folder(p))) out.push_back(p);
  }
  return out;
}

bool leads_to_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::string folder_name(const fs::path& p) {
  fs::path name = p.filename();
  // A path ending in a separator has an empty last component, so "packs/One/" takes "One" from its
  // parent path.
  if (name.empty()) name = p.parent_path().filename();
  return path_to_string(name);
}

namespace {

bool has_jar_extension(const std::string& name) {
  // Only the text after the last dot counts: "a.jar" passes, while "a.jar.disabled", "a.JAR" and
  // ".jar" do not.
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && name.compare(dot + 1, std::string::npos, "jar") == 0;
}

// Entries directly inside `folder` that `keep` accepts; 0 when it cannot be listed.
template <typename Keep>
std::uint64_t count_where(const fs::path& folder, const LinkCounts& link, Keep keep) {
  std::uint64_t n = 0;
  std::error_code ec;
  for (const auto& [name, info] : platform::list_folder_entries(folder, ec)) {
    const fs::path p = folder / name;
    if (link && info.is_link && !link(p)) continue;
    if (keep(p)) ++n;
  }
  return n;
}

}  // namespace

std::uint64_t count_jars(const fs::path& folder, const LinkCounts& link) {
  return count_where(folder, link, [](const fs::path& p) { return has_jar_extension(path_to_string(p.filename())); });
}

std::uint64_t count_entries(const fs::path& folder, bool folders_only, const LinkCounts& link) {
  return count_where(folder, link, [folders_only](const fs::path& p) { return !folders_only || leads_to_folder(p); });
}

// 1535 MB leaves a remainder of 511 and gives 1; 1536 MB leaves 512 and gives 2.
std::uint64_t mb_to_gb(std::uint64_t mb) { return mb / 1024 + (mb % 1024 >= 512 ? 1 : 0); }

}  // namespace qm
