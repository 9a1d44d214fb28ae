#include "transfer/unpack_archive.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/data_dir.hpp"
#include "core/entry_names.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/json.hpp"
#include "core/leftovers.hpp"
#include "core/name_length.hpp"
#include "core/utf8_text.hpp"
#include "core/zip_raw_names.hpp"
#include "platform/folder_entries.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::uint64_t kManifestLimit = 2'000'000;
constexpr std::uint64_t kProgressEvery = 40;
// Entries are written on up to this many threads, one for each this many entries.
constexpr std::size_t kUnpackThreads = 4;
constexpr std::size_t kEntriesPerThread = 64;
constexpr std::string_view kUnpackedFolders[] = {"mods",      "saves",       "config",
                                                 "datapacks", "shaderpacks", "resourcepacks"};

// A name whose bytes say UTF-8 but are not makes the library refuse the whole archive: the
// refusal names that entry, and a stored control byte (which the library turns into a blank or a
// symbol) is seen here too.
void check_stored_names(const std::vector<RawZipEntry>& raw) {
  for (const RawZipEntry& e : raw) {
    if (e.utf8_flag && !is_utf8(e.name)) throw Error(entry_refusal(e.name, "has a name that is not valid UTF-8"));
    if (has_control_byte(e.name)) throw Error(entry_refusal(e.name, "has a control character in its name"));
  }
}

// Whether a segment of the relative path is longer than this system's file names may be.
bool path_too_long(std::string_view target) {
  for (std::size_t start = 0; start <= target.size();) {
    const std::size_t slash = std::min(target.find('/', start), target.size());
    if (name_too_long(target.substr(start, slash - start))) return true;
    start = slash + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> unpack_target(std::string_view entry_name) {
  if (!entry_name.empty() && (entry_name.back() == '/' || entry_name.back() == '\\')) return std::nullopt;
  const std::string name = zip_entry_name(entry_name);
  // A name that is absolute, climbs out or that Windows would read as another name is an attack
  // or a fault, not an entry to pass over: the whole unpack fails and names it.
  if (entry_name.find('\0') != std::string_view::npos) {
    throw Error(entry_refusal(entry_name, "has a control character in its name"));
  }
  if (const auto fault = entry_name_fault(name)) throw Error(entry_refusal(entry_name, fault->what));
  if (!name.starts_with("files/")) return std::nullopt;
  const std::string rest = name.substr(6);
  const std::size_t slash = rest.find('/');
  const std::string first = rest.substr(0, slash);
  if (slash == std::string::npos) {
    if (first == "options.txt" || first == "servers.dat") return rest;
    return std::nullopt;
  }
  for (const std::string_view folder : kUnpackedFolders) {
    if (first == folder) return rest;
  }
  return std::nullopt;
}

std::vector<std::pair<std::size_t, std::string>> instance_archive_targets(const fs::path& archive, const ZipReader& zip,
                                                                          const UnpackLimits& limits) {
  const auto raw = zip_raw_entries(archive);
  if (!raw || raw->size() != zip.size()) throw Error("This file is damaged or is not an instance file");
  check_stored_names(*raw);
  std::vector<std::pair<std::size_t, std::string>> targets;
  UnpackedNames written;
  // The sizes the entries claim count against the caps here, for the preview and the unpack alike;
  // the unpack counts the bytes it reads again.
  UnpackBudget claimed(limits);
  for (std::size_t i = 0; i < zip.size(); ++i) {
    const ZipEntry e = zip.entry(i);
    auto target = unpack_target(e.name);
    if (!target) continue;
    if (e.is_link) throw Error(entry_refusal(e.name, "is a symbolic link"));
    if (path_too_long(*target)) throw Error(entry_refusal(e.name, "is too long for this system"));
    written.add(e.name, *target);
    // One of the program's own names (its new-folder mark, a temporary name) is refused: the
    // start-up clean-up would take it for its own, and leaving it out silently would unpack less
    // than the preview showed.
    if (holds_reserved_name(*target)) throw Error(entry_refusal(e.name, kReservedNameFault));
    // What the central directory shows is refused here, before anything is written; what only
    // the data shows (a checksum, more bytes than claimed) fails the unpack as it meets it.
    if (const auto fault = zip_entry_fault(e)) throw Error(entry_refusal(e.name, *fault));
    claimed.take(e.name, e.size, e.size);
    targets.emplace_back(i, std::move(*target));
  }
  return targets;
}

namespace {

// An archive opened and checked once: the preview's facts and the entries the unpack writes.
struct CheckedArchive {
  InstanceFileInfo info;
  std::unique_ptr<ZipReader> zip;  // not movable itself
  std::vector<std::pair<std::size_t, std::string>> targets;
};

CheckedArchive check_instance_archive(const std::string& path, const UnpackLimits& limits);

// Writes the checked entries into `instance`.
std::uint64_t write_targets(const fs::path& archive, const ZipReader& zip,
                            const std::vector<std::pair<std::size_t, std::string>>& work, const fs::path& instance,
                            const UnpackLimits& limits, const std::function<void(std::uint64_t)>& progress);

}  // namespace

InstanceFileInfo read_instance_file(const std::string& path) {
  return check_instance_archive(path, instance_archive_limits()).info;
}

namespace {

CheckedArchive check_instance_archive(const std::string& path, const UnpackLimits& limits) {
  // A NUL would cut the path short there and name another file.
  if (has_nul(path) || !ascii_lower(path).ends_with(".qminst")) throw Error("That is not a Quillmora instance file");
  CheckedArchive checked;
  InstanceFileInfo& info = checked.info;
  std::unique_ptr<ZipReader>& zip = checked.zip;
  std::error_code ec;
  const fs::path file = utf8_path(path);
  // A pipe or device named like an archive is refused before anything waits on it.
  check_regular_file(file, Links::follow);
  info.size = fs::file_size(file, ec);
  throw_if(ec);
  try {
    zip = std::make_unique<ZipReader>(file);
  } catch (const Error&) {
    if (const auto raw = zip_raw_entries(file)) check_stored_names(*raw);
    throw Error("This file is damaged or is not an instance file");
  }
  const auto manifest_index = zip->find("instance.json");
  if (!manifest_index) throw Error("This file has no instance information");

  // A manifest longer than the limit is cut there (and then is no longer valid JSON), whatever
  // size the archive claims for it.
  std::string text = zip->read_prefix(*manifest_index, kManifestLimit);
  if (!is_utf8(text)) throw Error("stream did not contain valid UTF-8");
  try {
    (void)parse_json(text);
  } catch (const Error&) {
    throw Error("The instance information is damaged");
  }
  info.manifest = std::move(text);

  // The preview refuses what the unpack would refuse, and counts names as the unpack reads them.
  checked.targets = instance_archive_targets(file, *zip, limits);
  for (std::size_t i = 0; i < zip->size(); ++i) {
    const std::string name = zip_entry_name(zip->entry(i).name);
    if (name.starts_with("files/") && !name.ends_with("/")) ++info.files;
    if (!name.starts_with("files/saves/")) continue;
    const std::string rest = name.substr(12);
    const std::string world = rest.substr(0, rest.find('/'));
    if (!world.empty() && std::find(info.worlds.begin(), info.worlds.end(), world) == info.worlds.end()) {
      info.worlds.push_back(world);
    }
  }
  return checked;
}

std::uint64_t write_targets(const fs::path& archive, const ZipReader& zip,
                            const std::vector<std::pair<std::size_t, std::string>>& work, const fs::path& instance,
                            const UnpackLimits& limits, const std::function<void(std::uint64_t)>& progress) {
  if (const auto ec = platform::make_folders(instance)) throw Error(path_to_string(instance) + ": " + error_text(ec));

  // The entries are written on a few threads, each with its own reader of the archive. When
  // entries fail, the one first in the archive is reported, whichever thread met it first:
  // every entry before it is still tried, none after it.
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::size_t failed_at = work.size();
  std::exception_ptr failure;
  std::uint64_t count = 0;
  const auto write_entries = [&](const ZipReader& reader) {
    for (;;) {
      const std::size_t k = next.fetch_add(1);
      if (k >= work.size()) return;
      {
        std::lock_guard lock(mutex);
        if (k > failed_at) return;
      }
      try {
        UnpackBudget budget(limits);
        reader.extract(work[k].first, instance / utf8_path(work[k].second), budget, ZipReader::Placement::fresh);
        std::lock_guard lock(mutex);
        ++count;
        if (count % kProgressEvery == 0 && progress) progress(count);
      } catch (...) {
        std::lock_guard lock(mutex);
        if (k < failed_at) {
          failed_at = k;
          failure = std::current_exception();
        }
      }
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t threads = std::min<std::size_t>(
      {kUnpackThreads, std::max(1U, std::thread::hardware_concurrency()), work.size() / kEntriesPerThread + 1});
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back([&] {
        // A helper that cannot open the archive leaves its share to the others.
        std::optional<ZipReader> own;
        try {
          own.emplace(archive);
        } catch (...) {
          return;
        }
        write_entries(*own);
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  write_entries(zip);
  for (auto& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);
  return count;
}

}  // namespace

UnpackLimits instance_archive_limits() { return UnpackLimits{(4ULL << 30) - 1, 16ULL << 30}; }

std::uint64_t unpack_instance_archive(const fs::path& archive, const fs::path& instance, const UnpackLimits& limits,
                                      const std::function<void(std::uint64_t)>& progress) {
  const ZipReader zip(archive);
  // Every entry is checked before anything is written, the sizes they claim included: no entry
  // writes more than it claims, so the entries can then be written in any order.
  const auto work = instance_archive_targets(archive, zip, limits);
  return write_targets(archive, zip, work, instance, limits, progress);
}

std::uint64_t extract_instance_file(const std::string& path, std::string_view instance_id,
                                    const std::function<void(std::uint64_t)>& progress, const UnpackLimits& limits) {
  const fs::path instance = instance_dir(instance_id);
  if (platform::entry_info(instance)) throw Error("That instance already exists");
  // What the preview refuses is never unpacked: one check serves both.
  const CheckedArchive checked = check_instance_archive(path, limits);
  NewFolder folder(instance);
  if (!folder.created()) throw Error("That instance already exists");
  const std::uint64_t count = naming_inside(
      instance, [&] { return write_targets(utf8_path(path), *checked.zip, checked.targets, instance, limits, progress); });
  folder.done();
  return count;
}

}  // namespace qm
