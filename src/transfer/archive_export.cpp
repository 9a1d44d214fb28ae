#include "transfer/archive_export.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <system_error>
#include <utility>

#include "core/data_dir.hpp"
#include "core/entry_names.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/json.hpp"
#include "core/leftovers.hpp"
#include "core/utf8_text.hpp"
#include "core/windows_names.hpp"
#include "core/zip.hpp"
#include "platform/environment_folders.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::string_view kContentFolders[] = {"mods", "resourcepacks", "shaderpacks", "datapacks"};

bool ends_with_any(std::string_view name, std::initializer_list<std::string_view> endings) {
  for (const std::string_view e : endings) {
    if (name.ends_with(e)) return true;
  }
  return false;
}

bool is_real_folder(const fs::path& p) {
  const auto info = platform::entry_info(p);
  return info && info->is_dir && !info->is_link;
}

// An entry name below "files/" as the player knows it (its path in the instance).
std::string shown_instance_path(std::string_view entry) { return shown_export_path(entry, "files/"); }

// Adds a folder of the instance when it is a real folder; one that is a link is named in `links`.
bool packable_folder(const fs::path& p, std::string_view entry, std::vector<std::string>& links) {
  if (is_link_entry(p)) {
    links.push_back(shown_instance_path(entry));
    return false;
  }
  return is_real_folder(p);
}

// A world's folder entry "files/saves/<world>" among the archive's names: false (and, when only
// the letter case differs, named) when Windows would take it for a world packed before. The same
// world chosen twice is packed once.
bool new_world_entry(const std::string& entry, ArchiveNames& names, ExportLeftOut& left_out) {
  const auto [it, added] = names.emplace(windows_name_key(entry), entry);
  if (added) return true;
  if (it->second != entry)
    left_out.refusals.push_back(entry_refusal(entry, "differs from " + it->second + " only in letter case"));
  return false;
}

// Progress texts are said when the packing reaches them: entries are only read at commit(), so
// each text waits for the first file added after it.
class Progress {
 public:
  Progress(ZipWriter& zip, const ExportProgress& report) : zip_(zip), report_(report) {
    zip_.on_file_open([this](std::size_t index) { reach(index); });
  }
  void say(std::string text) { pending_.emplace_back(zip_.entries(), std::move(text)); }
  void reach(std::size_t index) {
    while (!pending_.empty() && pending_.front().first <= index) {
      if (report_) report_(pending_.front().second);
      pending_.pop_front();
    }
  }
  void finish() { reach(static_cast<std::size_t>(-1)); }

 private:
  ZipWriter& zip_;
  const ExportProgress& report_;
  std::deque<std::pair<std::size_t, std::string>> pending_;
};

}  // namespace

ExportBytes instance_archive_bytes(const UnpackLimits& limits) {
  // An entry's plain zip records hold sizes up to 4 GiB less two bytes: all ones there means "see
  // the large-file record", which the archive library leaves empty for an entry of exactly that
  // size, so its archive could not be read back. Such a file is refused by name before it is read.
  constexpr std::uint64_t kLargestPlainEntry = 0xFFFFFFFEULL;
  UnpackLimits written = limits;
  written.per_entry = std::min(written.per_entry, kLargestPlainEntry);
  return ExportBytes(written, "files/", "an instance file", "one instance file");
}

std::string archive_base_name(std::string_view manifest_text) {
  const Json m = parse_json(manifest_text);
  std::string name = "instance";
  if (m.is_object() && m.contains("name") && m["name"].is_string()) name = m["name"].get<std::string>();
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t start = i;
    const auto [cp, len] = utf8_code_point_at(name, i);
    i += len;
    const bool keep = cp == U' ' || cp == U'-' || cp == U'_' || (cp != 0xFFFD && letter_or_digit(cp));
    if (keep) {
      out.append(name, start, i - start);
    } else {
      out += '_';
    }
  }
  // A device name ("CON", "nul", "Lpt1") opens the device on Windows instead of a file: one more
  // "_" makes it a name every system can store.
  if (windows_device_name(out)) out += '_';
  return out;
}

void zip_add_tree(ZipWriter& zip, const fs::path& folder, const std::string& prefix,
                  std::vector<std::string>& left_out) {
  ExportLeftOut out;
  ArchiveNames names;
  ExportBytes bytes = instance_archive_bytes(instance_archive_limits());
  zip_add_tree(zip, folder, prefix, out, names, bytes);
  left_out.insert(left_out.end(), out.refusals.begin(), out.refusals.end());
}

void zip_add_tree(ZipWriter& zip, const fs::path& folder, const std::string& prefix, ExportLeftOut& left_out,
                  ArchiveNames& names, ExportBytes& bytes) {
  const auto take = [&](const ExportTreeEntry& e) {
    // A name the unpack would refuse (here or on another system) would make the whole archive
    // refused there: it is left out and reported. So is one that Windows takes for another's: one
    // Windows folder cannot hold both.
    if (const auto fault = entry_name_fault(e.name)) {
      left_out.refusals.push_back(entry_refusal(e.name, fault->what));
      return false;
    }
    if (e.case_twin != nullptr) {
      left_out.refusals.push_back(entry_refusal(
          e.name,
          "differs from " + e.name.substr(0, e.name.size() - e.child.size()) + *e.case_twin + " only in letter case"));
      return false;
    }
    if (const auto [it, added] = names.emplace(windows_name_key(e.name), e.name); !added) {
      left_out.refusals.push_back(entry_refusal(e.name, "differs from " + it->second + " only in letter case"));
      return false;
    }
    if (e.info.is_dir) return true;
    if (ends_with_any(e.child, {".quillmora-old", ".lock"})) return false;
    // What the unpack would refuse for its size is refused before anything is read.
    bytes.add(e.name, e.info.size);
    const bool store = ends_with_any(e.child, {".jar", ".zip", ".disabled"});
    // The listing found a file: it is opened once, when it is read.
    zip.add_listed_file(e.name, e.path, e.info.size, store ? ZipMethod::store : ZipMethod::deflate);
    return true;
  };
  walk_export_tree(folder, prefix, "files/", take, left_out, Unlisted::fails);
}

namespace {

// Packs the archive beside `target`; it gets its name only when whole: `target` itself, replaced,
// or with `names` the first free one of them.
fs::path pack_archive(const fs::path& target, const std::function<fs::path(std::uint64_t)>& names,
                      const fs::path& instance, std::string_view manifest, const ArchiveChoice& choice,
                      const ExportProgress& report, const UnpackLimits& limits) {
  ZipWriter zip(target);
  Progress progress(zip, report);
  ExportLeftOut left_out;
  std::vector<std::string>& links = left_out.links;
  ArchiveNames entries;
  ExportBytes bytes = instance_archive_bytes(limits);
  zip.add_bytes("instance.json", manifest);
  if (choice.content) {
    for (const std::string_view folder : kContentFolders) {
      if (!packable_folder(instance / folder, folder, links)) continue;
      progress.say("Packing " + std::string(folder) + "...");
      zip_add_tree(zip, instance / folder, "files/" + std::string(folder), left_out, entries, bytes);
    }
  }
  if (choice.settings) {
    progress.say("Packing settings...");
    if (packable_folder(instance / "config", "config", links))
      zip_add_tree(zip, instance / "config", "files/config", left_out, entries, bytes);
    for (const std::string_view file : {"options.txt", "servers.dat"}) {
      // A settings file that cannot be read is left out, as the game may not have made it yet.
      const fs::path p = instance / file;
      const auto info = platform::entry_info(p);
      if (info && info->is_link) links.emplace_back(file);
      if (info && !info->is_dir && !info->is_link && !info->is_file) left_out.special.emplace_back(file);
      if (!info || !info->is_file) continue;
      std::string data;
      try {
        data = read_file_or_throw(p, Links::never);
      } catch (const Error&) {
        continue;
      }
      bytes.add("files/" + std::string(file), data.size());
      zip.add_bytes("files/" + std::string(file), data);
    }
  }
  for (const std::string& world : choice.worlds) {
    // A world the player ticked is read where it lives: through a "saves" folder that is a link,
    // or a world folder that is one. Links inside it are left out and named, as everywhere.
    const fs::path folder = instance_entry(instance, "saves", world, Access::read);
    if (!is_folder_through_links(folder)) continue;
    if (!new_world_entry("files/saves/" + world, entries, left_out)) continue;
    progress.say("Packing world " + world + "...");
    zip_add_tree(zip, folder, "files/saves/" + world, left_out, entries, bytes);
  }
  // The finished archive passes the preview's own check of its entries before it gets its name: a
  // file that grew past a cap after it was listed fails the export too.
  zip.before_naming([&limits](const fs::path& written) {
    const ZipReader reader(written);
    (void)instance_archive_targets(written, reader, limits);
  });
  fs::path written = target;
  try {
    if (names) {
      written = zip.commit_as_new(names);
    } else {
      zip.commit(true);
    }
  } catch (const Error& e) {
    // A file that could not be read is named inside the instance, never by the data folder's path.
    throw Error(named_inside(e.text(), instance));
  }
  progress.finish();
  if (!left_out.empty() && report) report(export_left_out_text(left_out));
  return written;
}

}  // namespace

void write_instance_archive(const fs::path& target, const fs::path& instance, std::string_view manifest,
                            const ArchiveChoice& choice, const ExportProgress& report, const UnpackLimits& limits) {
  (void)pack_archive(target, {}, instance, manifest, choice, report, limits);
}

fs::path export_instance(std::string_view instance_id, std::string_view manifest, const ArchiveChoice& choice,
                         const ExportProgress& progress, const UnpackLimits& limits) {
  const fs::path instance = instance_dir(instance_id);
  const std::string base = archive_base_name(manifest);
  for (const std::string& world : choice.worlds) validate_world_name(world);
  const auto profile = platform::user_profile_variable();
  if (!profile) throw Error("environment variable not found");
  const fs::path downloads = *profile / "Downloads";
  std::error_code ec;
  fs::create_directories(downloads, ec);
  throw_if(ec);
  // No file stands under the archive's name before it is whole (a crash leaves only a private
  // temporary file); the name is the first free one when the archive is done.
  const auto names = [&](std::uint64_t i) {
    return downloads / utf8_path(i == 0 ? base + ".qminst" : base + " " + std::to_string(i + 1) + ".qminst");
  };
  std::uint64_t first = 0;
  while (platform::entry_info(names(first))) ++first;
  return pack_archive(
      names(first), [&](std::uint64_t i) { return names(first + i); }, instance, manifest, choice, progress, limits);
}

}  // namespace qm
