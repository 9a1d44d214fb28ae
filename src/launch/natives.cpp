#include "launch/natives.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zip.h>

#include "core/data_dir.hpp"
#include "core/entry_names.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/path_checks.hpp"
#include "platform/folder_entries.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_file(const fs::path& p) {
  File f(platform::open_c_file(p, "rb"));
  if (!f) throw Error(platform::os_error_text(std::error_code(errno, std::generic_category())));
  return f;
}

std::string zip_text(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  std::string text = zip_error_strerror(&err);
  zip_error_fini(&err);
  return text;
}

// The jar as a zip archive read from its file as entries are needed: only its directory is held
// in memory, never the whole jar. A file that cannot be opened gives the system's text, one that
// is no zip archive the zip reader's.
std::unique_ptr<zip_t, ZipCloser> open_jar(const fs::path& jar) {
  File file = open_file(jar);
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_filep_create(file.get(), 0, -1, &err);
  if (src == nullptr) {
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    throw Error(text);
  }
  (void)file.release();  // the source owns it now
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (z == nullptr) {
    zip_source_free(src);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    throw Error(text);
  }
  zip_error_fini(&err);
  return std::unique_ptr<zip_t, ZipCloser>(z);
}

std::uint64_t le(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

bool read_at(std::FILE* f, std::uint64_t offset, std::string& out, std::size_t n) {
  out.resize(n);
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out.data(), 1, n, f) == n;
}

// For each entry of the archive's central directory, in its order, whether the stored name holds
// a NUL byte. The zip reader hands names out as C strings that end at the first NUL, so such a
// name would pass for the part before it ("a.dll" for "a.dll\0../../x"); the directory's own
// name lengths tell the whole name. nullopt when the directory cannot be read this way.
std::optional<std::vector<bool>> names_holding_nul(std::FILE* f) {
  constexpr std::size_t kEndRecord = 22;
  constexpr std::size_t kLongestComment = 0xFFFF;
  constexpr std::uint64_t kLargestDirectory = 256ULL << 20;
  if (fseeko(f, 0, SEEK_END) != 0) return std::nullopt;
  const off_t end = ftello(f);
  if (end < static_cast<off_t>(kEndRecord)) return std::nullopt;
  const auto file_size = static_cast<std::uint64_t>(end);
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEndRecord + kLongestComment);
  std::string tail;
  if (!read_at(f, file_size - tail_size, tail, tail_size)) return std::nullopt;
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  std::size_t at = tail.size() - kEndRecord + 1;
  do {
    --at;
  } while (at > 0 && std::memcmp(t + at, "PK\x05\x06", 4) != 0);
  if (std::memcmp(t + at, "PK\x05\x06", 4) != 0) return std::nullopt;
  const std::uint64_t end_record = file_size - tail_size + at;
  std::uint64_t count = le(t + at + 10, 2);
  std::uint64_t dir_size = le(t + at + 12, 4);
  std::uint64_t dir_offset = le(t + at + 16, 4);
  if (count == 0xFFFF || dir_size == 0xFFFFFFFF || dir_offset == 0xFFFFFFFF) {
    // A zip64 archive: its own end record, named by the locator just before the plain one.
    std::string locator;
    std::string record;
    if (end_record < 20 || !read_at(f, end_record - 20, locator, 20) || locator.compare(0, 4, "PK\x06\x07") != 0) {
      return std::nullopt;
    }
    const std::uint64_t record_at = le(reinterpret_cast<const unsigned char*>(locator.data()) + 8, 8);
    if (!read_at(f, record_at, record, 56) || record.compare(0, 4, "PK\x06\x06") != 0) return std::nullopt;
    const auto* r = reinterpret_cast<const unsigned char*>(record.data());
    count = le(r + 32, 8);
    dir_size = le(r + 40, 8);
    dir_offset = le(r + 48, 8);
  }
  if (dir_size > kLargestDirectory || dir_offset > file_size || dir_size > file_size - dir_offset) {
    return std::nullopt;
  }
  std::string dir;
  if (!read_at(f, dir_offset, dir, static_cast<std::size_t>(dir_size))) return std::nullopt;
  const auto* d = reinterpret_cast<const unsigned char*>(dir.data());
  std::vector<bool> out;
  std::size_t pos = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    constexpr std::size_t kHeader = 46;
    if (dir.size() - pos < kHeader || std::memcmp(d + pos, "PK\x01\x02", 4) != 0) return std::nullopt;
    const std::size_t name_len = le(d + pos + 28, 2);
    const std::size_t rest = name_len + le(d + pos + 30, 2) + le(d + pos + 32, 2);
    if (dir.size() - pos - kHeader < rest) return std::nullopt;
    out.push_back(std::memchr(d + pos + kHeader, 0, name_len) != nullptr);
    pos += kHeader + rest;
  }
  return out;
}

std::vector<bool> entries_with_nul_names(const fs::path& jar, zip_t* z) {
  const File file = open_file(jar);
  auto names = names_holding_nul(file.get());
  if (!names || names->size() != static_cast<std::size_t>(zip_get_num_entries(z, 0)))
    throw Error(zip_text(ZIP_ER_INCONS));
  return std::move(*names);
}

std::string read_entry(zip_t* z, zip_uint64_t index) {
  std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(z, index, 0));
  if (!f) throw Error(zip_strerror(z));
  std::string data;
  char buf[64 * 1024];
  while (true) {
    const zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
    if (n < 0) throw Error(zip_file_strerror(f.get()));
    if (n == 0) return data;
    data.append(buf, static_cast<std::size_t>(n));
  }
}

bool excluded(std::string_view name, const std::vector<std::string>& exclude) {
  if (name.starts_with("META-INF")) return true;
  for (const auto& prefix : exclude) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

// One entry at a time: each is read into memory alone and written before the next is read.
void extract_jar(const NativeJar& jar, const fs::path& natives_dir) {
  const auto z = open_jar(jar.jar);
  const std::vector<bool> nul_name = entries_with_nul_names(jar.jar, z.get());
  const zip_int64_t count = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z.get(), index, ZIP_FL_ENC_RAW, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) {
      throw Error(zip_strerror(z.get()));
    }
    if (nul_name[index]) continue;
    std::string name = st.name;
    if (name.empty() || name.back() == '/' || name.back() == '\\') continue;
    // The name's own components decide where it lands; an unsafe name is skipped, never written.
    // Only the file name is written: one that Windows would read as another name is skipped too.
    const auto inside = path_inside(natives_dir, name);
    if (!inside || entry_name_fault(path_to_string(inside->filename()))) continue;
    for (auto& c : name) c = c == '\\' ? '/' : c;
    if (excluded(name, jar.exclude)) continue;
    write_file_replacing(natives_dir / inside->filename(), read_entry(z.get(), index));
  }
}

}  // namespace

void extract_natives(const std::vector<NativeJar>& jars, const fs::path& natives_dir) {
  // Emptied through the platform: a junction or link in the folder goes as the link, never with
  // what it leads to. What cannot go is written over below.
  (void)platform::remove_tree(natives_dir);
  std::error_code ec;
  fs::create_directories(natives_dir, ec);
  throw_if(ec);
  for (const auto& jar : jars) extract_jar(jar, natives_dir);
}

void prepare_natives(const std::vector<NativeJar>& jars, const fs::path& natives_dir) {
  if (!jars.empty()) return extract_natives(jars, natives_dir);
  std::error_code ec;
  fs::create_directories(natives_dir, ec);
  throw_if(ec);
}

}  // namespace qm
