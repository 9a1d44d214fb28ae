#include "content/content_files.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <thread>

#include "content/cdn.hpp"
#include "content/parallel.hpp"
#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/path_checks.hpp"
#include "core/utf8_text.hpp"
#include "download/download_sink.hpp"
#include "download/sha1.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::size_t kMaxListed = 600;
constexpr std::uint64_t kMaxHashed = 419'430'400;   // 400 MiB; a file of exactly this size is hashed
constexpr std::uint64_t kMaxModBody = 536'870'912;  // 512 MiB

bool ends_with_disabled(std::string_view name) { return name.ends_with(kDisabledSuffix); }

// SHA-1 of a whole file; nullopt when it cannot be read.
// SHA-1 of a whole file; nullopt when it cannot be read. A link the player made is read through
// (`links`); a pipe or device is never waited on.
std::optional<std::string> sha1_of_file(const fs::path& p, Links links) {
  Sha1 sha1;
  try {
    qm::read_file_chunks(p, 0, links, [&](std::string_view chunk) { sha1.update(chunk.data(), chunk.size()); });
  } catch (const Error&) {
    return std::nullopt;
  }
  return sha1.hex();
}

// SHA-512 of a regular file that is no link; nullopt for anything else or when it cannot be read.
std::optional<std::string> sha512_of_file(const fs::path& p) {
  Sha512 sha512;
  try {
    qm::read_file_chunks(p, 0, Links::never,
                         [&](std::string_view chunk) { sha512.update(chunk.data(), chunk.size()); });
  } catch (const Error&) {
    return std::nullopt;
  }
  return sha512.hex();
}

// An install that never replaces found the file it would make already in place (same bytes).
struct AlreadyThere {};

std::string name_taken_text(std::string_view name, std::string_view folder) {
  return "Another file named " + std::string(name) + " is already in the " + std::string(folder) +
         " folder: Quillmora does not replace it";
}

}  // namespace

bool read_file_chunks(const fs::path& file, const std::function<void(const char* data, std::size_t n)>& take) {
  // Regular files only: a pipe or device named like a mod is never waited on.
  try {
    qm::read_file_chunks(file, 0, Links::never, [&](std::string_view chunk) { take(chunk.data(), chunk.size()); });
    return true;
  } catch (const Error&) {
    return false;
  }
}

std::string hex_lower(std::string_view digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (const char ch : digest) {
    const auto c = static_cast<unsigned char>(ch);
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

bool equals_ignore_case(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

HttpSettings mod_download_settings() {
  HttpSettings s;
  s.user_agent = "Quillmora/0.5.0";
  s.connect_timeout = std::chrono::seconds(15);
  s.read_timeout = std::chrono::seconds(30);
  s.max_redirects = kFollowRedirects;
  s.max_body = kMaxModBody;
  return s;
}

bool install_mod(const ModInstall& r, const HttpSettings& settings) {
  validate_name(r.filename);
  const std::string_view folder = check_content_folder(r.folder);
  const std::string prefix = modrinth_cdn_prefix();
  if (!url_has_prefix(r.url, prefix)) throw Error("Refusing to download from an untrusted address");
  const fs::path inst = instance_dir(r.instance_id);
  // A content folder the player linked (shared between instances) is where the file goes; a job
  // of the pages writes only into the instance's own folder.
  const Access access = r.job ? Access::write : Access::add;
  return naming_inside(inst, [&] {
    const fs::path target = make_instance_folder(inst, folder, access) / utf8_path(r.filename);
    // A file that is there already, when the install only makes new files: the same bytes are
    // taken as they are (this call made nothing), other bytes keep the name taken.
    const auto take_if_same = [&](std::string_view digest) {
      const std::optional<std::string> there = sha512_of_file(target);
      if (!there || !equals_ignore_case(*there, digest)) throw Error(name_taken_text(r.filename, folder));
    };
    std::string fetched_sha512;
    try {
      // The body streams into "<name>.part" and replaces the file only once it has passed the check.
      // The file itself is checked for a link only once this install has its turn on it: the check
      // may open the file, and a file held open cannot be replaced by another install of it.
      fetch_to_file(
          settings, r.url, {prefix}, target,
          [&](const FetchedFile& got) -> std::optional<std::string> {
            if (r.sha512 && !equals_ignore_case(got.sha512, *r.sha512)) {
              return std::string("Checksum mismatch - download was corrupted");
            }
            fetched_sha512 = got.sha512;
            return std::nullopt;
          },
          nullptr,
          [&] {
            (void)instance_entry(inst, folder, r.filename, access);
            // With the digest given, a file already there is judged before anything is fetched.
            if (r.only_new && r.sha512 && platform::entry_info(target)) {
              take_if_same(*r.sha512);
              throw AlreadyThere{};
            }
          },
          !r.only_new);
    } catch (const AlreadyThere&) {
      return false;
    } catch (const TargetExists&) {
      // A file was there (or another writer put one there while the body was fetched).
      take_if_same(fetched_sha512);
      return false;
    }
    return true;
  });
}

std::string toggle_mod(std::string_view instance_id, std::string_view folder, std::string_view filename, bool enable,
                       bool job) {
  validate_name(filename);
  const fs::path inst = instance_dir(instance_id);
  const std::string_view content = check_content_folder(folder);
  std::string name(filename);
  if (enable) {
    if (ends_with_disabled(name)) name.resize(name.size() - kDisabledSuffix.size());
  } else if (!ends_with_disabled(name)) {
    name += kDisabledSuffix;
  }
  if (name == filename) return name;
  if (name.empty()) throw Error("A file named only " + std::string(kDisabledSuffix) + " has no name to switch on to");
  // Never over another file: switching a.jar.disabled on while a.jar exists would lose a.jar. A
  // file that is a link is renamed as the link; a folder the player linked is where it is renamed.
  const Access access = job ? Access::write : Access::rename;
  const std::error_code ec = platform::rename_no_replace(instance_entry(inst, content, filename, access),
                                                         instance_entry(inst, content, name, access));
  if (ec == std::errc::file_exists) throw Error("A file named " + name + " already exists");
  throw_if(ec);
  return name;
}

void remove_mod(std::string_view instance_id, std::string_view folder, std::string_view filename, bool job) {
  validate_name(filename);
  // A folder the player linked is where the file is removed. A file that is a link is removed as
  // the link, never what it leads to; so is one that leads nowhere (a shared drive unplugged), or
  // the mod would load again once the drive is back. A job removes only in the instance's own folder.
  const fs::path inst = instance_dir(instance_id);
  const fs::path file =
      instance_entry(inst, check_content_folder(folder), filename, job ? Access::write : Access::rename);
  // A name that is not there is left alone. A link goes through the platform's removal of a link
  // as such (a link to a folder or to nothing is no file to Windows' file deletion).
  const auto info = platform::entry_info(file);
  if (!info) return;
  throw_if(info->is_link ? platform::remove_tree(file) : platform::remove_file(file));
}

std::vector<FileHash> hash_folder(const fs::path& folder) {
  struct Candidate {
    std::string name;
    fs::path path;
    std::uint64_t size;
    bool link;
  };
  std::vector<Candidate> candidates;
  std::error_code ec;
  std::size_t looked = 0;
  for (const auto& [filename, info] : platform::list_folder_entries(folder, ec)) {
    if (looked++ >= kMaxListed) break;
    // A file that is a link the player made is hashed from where it leads (the hash stays a hash);
    // a link to anything but a regular file is passed over.
    const std::string name = path_to_string(filename);
    const fs::path p = folder / filename;
    std::uint64_t size = info.size;
    if (info.is_link) {
      const std::optional<std::uint64_t> through = file_size_through_links(p);
      if (!through) continue;
      size = *through;
    } else if (!info.is_file) {
      continue;
    }
    if (is_temporary_name(name) || size > kMaxHashed) continue;
    candidates.push_back({name, p, size, info.is_link});
  }

  // Files are hashed on tasks of the runtime; the results keep the listing order.
  std::vector<std::optional<std::string>> digests(candidates.size());
  for_each_parallel(candidates.size(), std::max(1U, std::thread::hardware_concurrency()), [&](std::size_t i) {
    digests[i] = sha1_of_file(candidates[i].path, candidates[i].link ? Links::follow : Links::never);
  });

  std::vector<FileHash> out;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (digests[i]) out.push_back({candidates[i].name, *digests[i], candidates[i].size});
  }
  return out;
}

std::vector<FileHash> hash_files(std::string_view instance_id, std::string_view folder) {
  const fs::path inst = instance_dir(instance_id);
  const std::string_view content = check_content_folder(folder);
  // Hashed through a content folder the player linked (the instance's own folder may be one too).
  return hash_folder(instance_folder(inst, content, Access::read));
}

}  // namespace qm
