#include "core/files.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

// The process id and a random number, made once: unique among the running copies of the program,
// also across process-id namespaces that share a data folder.
std::string process_tag() {
  std::array<std::uint8_t, 4> random{};
  platform::os_random(random);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string tag = std::to_string(platform::current_process_id()) + "-";
  for (const auto b : random) {
    tag += kDigits[b >> 4];
    tag += kDigits[b & 0xF];
  }
  return tag;
}

}  // namespace

void write_file_replacing(const fs::path& target, std::string_view data, std::string_view tmp_suffix) {
  fs::path tmp = target;
  tmp += std::string(tmp_suffix);
  write_file_replacing_via(tmp, target, data);
}

void write_file_replacing_via(const fs::path& tmp, const fs::path& target, std::string_view data) {
  std::error_code ec;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    throw_if(ec);
  }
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

std::string writer_part_suffix() {
  static const std::string tag = process_tag();
  static std::atomic<std::uint64_t> next{0};
  return "." + tag + "-" + std::to_string(next.fetch_add(1)) + ".part";
}

fs::path utf8_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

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
