#include "core/files.hpp"

#include <cerrno>
#include <cstdio>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "platform/platform.hpp"

namespace qm {

void write_file_replacing(const fs::path& target, std::string_view data, std::string_view tmp_suffix) {
  std::error_code ec;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    throw_if(ec);
  }
  fs::path tmp = target;
  tmp += std::string(tmp_suffix);
  {
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) throw Error(platform::os_error_text(errno));
    const bool wrote = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    const int err = errno;
    const bool closed = std::fclose(f) == 0;
    if (!wrote || !closed) {
      fs::remove(tmp, ec);
      throw Error(platform::os_error_text(wrote ? errno : err));
    }
  }
  fs::rename(tmp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    throw_if(ec);
  }
}

void keep_old_copy(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return;
  fs::path old = file;
  old += ".quillmora-old";
  fs::copy_file(file, old, fs::copy_options::overwrite_existing, ec);
  throw_if(ec);
}

std::optional<std::string> read_file(const fs::path& file) {
  try {
    return read_file_or_throw(file);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string read_file_or_throw(const fs::path& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) throw Error(platform::os_error_text(errno));
  std::string out;
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (failed) throw Error(platform::os_error_text(err));
  return out;
}

}  // namespace qm
