#include "launch/natives.hpp"

#include <memory>
#include <string>
#include <string_view>

#include <zip.h>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "launch/version_file.hpp"

namespace qm {
namespace {

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The jar is read whole first, so a file that cannot be opened gives the system's text and one
// that is no zip archive the zip reader's.
std::unique_ptr<zip_t, ZipCloser> open_jar(const std::string& bytes) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* z = src == nullptr ? nullptr : zip_open_from_source(src, ZIP_RDONLY, &err);
  if (z == nullptr) {
    if (src != nullptr) zip_source_free(src);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    throw Error(text);
  }
  zip_error_fini(&err);
  return std::unique_ptr<zip_t, ZipCloser>(z);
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

void extract_jar(const NativeJar& jar, const fs::path& natives_dir) {
  const std::string bytes = read_file_or_throw(jar.jar);
  const auto z = open_jar(bytes);
  const zip_int64_t count = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z.get(), index, ZIP_FL_ENC_RAW, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) {
      throw Error(zip_strerror(z.get()));
    }
    std::string name = st.name;
    if (name.empty() || name.back() == '/' || name.back() == '\\') continue;
    // The name's own components decide where it lands; an unsafe name is skipped, never written.
    const auto inside = path_inside(natives_dir, name);
    if (!inside) continue;
    for (auto& c : name) c = c == '\\' ? '/' : c;
    if (excluded(name, jar.exclude)) continue;
    write_file_replacing(natives_dir / inside->filename(), read_entry(z.get(), index));
  }
}

}  // namespace

void extract_natives(const std::vector<NativeJar>& jars, const fs::path& natives_dir) {
  std::error_code ec;
  fs::remove_all(natives_dir, ec);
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
