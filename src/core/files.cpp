#include "core/files.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/leftovers.hpp"
#include "platform/folder_entries.hpp"
#include "platform/new_file.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::string_view kTempMarker = ".qm-";
constexpr std::string_view kTempEnd = ".part";
// Room left in a file name for the temporary suffix (names are at most 255 bytes).
constexpr std::size_t kMaxTempStem = 200;
constexpr std::size_t kChunk = 1 << 20;

// The process id and a random number, made once: unique among the running copies of the program,
// also across process-id namespaces that share a data folder.
std::string make_tag() {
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

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool all_hex(std::string_view s) {
  for (const char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string named(const fs::path& p, const std::string& text) { return path_to_string(p) + ": " + text; }

void remove_quietly(const fs::path& p) {
  std::error_code ignored;
  fs::remove(p, ignored);
}

void make_parent(const fs::path& target) {
  if (!target.has_parent_path()) return;
  if (const auto ec = platform::make_folders(target.parent_path()))
    throw Error(named(target.parent_path(), error_text(ec)));
}

// Streams an open file into a writer (SafeFileWriter or FreshFileWriter).
template <class Writer>
void copy_stream(platform::OpenFile& in, const fs::path& from, Writer& w) {
  std::vector<char> buf(kChunk);
  for (;;) {
    std::error_code ec;
    const std::size_t n = in.read(buf.data(), buf.size(), ec);
    if (ec) throw Error(named(from, error_text(ec)));
    if (n == 0) break;
    w.write(std::string_view(buf.data(), n));
  }
}

}  // namespace

const std::string& writer_tag() {
  static const std::string tag = make_tag();
  return tag;
}

std::string writer_part_suffix() {
  hold_writer_lock();
  static std::atomic<std::uint64_t> next{0};
  return std::string(kTempMarker) + writer_tag() + "-" + std::to_string(next.fetch_add(1)) + std::string(kTempEnd);
}

fs::path temporary_path_for(const fs::path& target) {
  // The name's own text and back through the UTF-8 helper: a path made from a narrow string
  // reads it in the ANSI code page on Windows, which would garble the temporary name.
  std::string name = platform::path_bytes(target.filename());
  if (name.size() > kMaxTempStem) {
    std::size_t cut = kMaxTempStem;
    // Keep whole UTF-8 characters.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  const std::string suffix = writer_part_suffix();
  note_writer_folder(target.parent_path());
  return target.parent_path() / utf8_path(name + suffix);
}

std::string temporary_name_writer(std::string_view name) {
  // The archive library writes its own "<our name>.XXXXXX" beside ours while it closes.
  if (name.size() > 7 && name[name.size() - 7] == '.' && name.substr(0, name.size() - 7).ends_with(kTempEnd)) {
    name.remove_suffix(7);
  }
  if (!name.ends_with(kTempEnd)) return "";
  const std::string_view body = name.substr(0, name.size() - kTempEnd.size());
  const std::size_t at = body.rfind(kTempMarker);
  if (at == std::string_view::npos) return "";
  // "<pid>-<8 hex>-<n>"
  const std::string_view rest = body.substr(at + kTempMarker.size());
  const std::size_t a = rest.find('-');
  if (a == std::string_view::npos) return "";
  const std::size_t b = rest.find('-', a + 1);
  if (b == std::string_view::npos || b != a + 9) return "";
  if (!all_digits(rest.substr(0, a)) || !all_hex(rest.substr(a + 1, 8)) || !all_digits(rest.substr(b + 1))) return "";
  return std::string(rest.substr(0, b));
}

bool is_temporary_name(std::string_view name) { return !temporary_name_writer(name).empty(); }

struct SafeFileWriter::Impl {
  std::unique_ptr<platform::NewFile> file;
  bool replaces = false;
};

SafeFileWriter::SafeFileWriter(fs::path target, bool private_file) : target_(std::move(target)) {
  // Other copies must see that this writer is alive before its first temporary file exists.
  hold_writer_lock();
  make_parent(target_);
  const bool replaces = platform::entry_info(target_).has_value();
  std::error_code ec;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp_ = temporary_path_for(target_);
    // A file that replaces another is on the disk before the rename, so a power cut leaves the old
    // one or the new one; a new name risks no earlier data and skips the wait.
    auto f = replaces || private_file ? platform::create_file_exclusive(tmp_, private_file, ec)
                                      : platform::create_file_exclusive_unsynced(tmp_, ec);
    if (f) {
      impl_ = new Impl{std::move(f), replaces};
      return;
    }
    if (ec != std::errc::file_exists) break;
  }
  throw Error(named(target_, error_text(ec)));
}

SafeFileWriter::~SafeFileWriter() {
  if (impl_ == nullptr) return;
  delete impl_;
  remove_quietly(tmp_);
}

void SafeFileWriter::write(std::string_view data) {
  if (impl_ == nullptr) throw Error("The file was already finished");
  if (const auto ec = impl_->file->write(data)) throw Error(named(target_, error_text(ec)));
}

void SafeFileWriter::commit(bool replace) {
  if (impl_ == nullptr) throw Error("The file was already finished");
  std::error_code ec = impl_->file->finish();
  const bool replaces = impl_->replaces;
  delete impl_;
  impl_ = nullptr;
  if (!ec) {
    if (replace) {
      fs::rename(tmp_, target_, ec);
    } else {
      ec = platform::rename_no_replace(tmp_, target_);
    }
  }
  if (ec) {
    remove_quietly(tmp_);
    throw Error(named(target_, error_text(ec)));
  }
  if (replaces) platform::sync_folder(target_.parent_path());
}

void write_file_replacing(const fs::path& target, std::string_view data, std::string_view /*tmp_suffix*/) {
  SafeFileWriter w(target);
  w.write(data);
  w.commit();
}

void write_file_replacing_via(const fs::path& /*tmp*/, const fs::path& target, std::string_view data) {
  write_file_replacing(target, data);
}

void write_new_file(const fs::path& target, std::string_view data, bool private_file) {
  SafeFileWriter w(target, private_file);
  w.write(data);
  w.commit(false);
}

fs::path utf8_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

void copy_file_safely(const fs::path& from, const fs::path& to, Links links, bool replace) {
  auto in = open_file_for_reading(from, links);
  SafeFileWriter w(to);
  copy_stream(*in, from, w);
  w.commit(replace);
}

struct FreshFileWriter::Impl {
  std::unique_ptr<platform::NewFile> file;    // straight at the target
  std::unique_ptr<SafeFileWriter> replacing;  // when the name was taken
};

FreshFileWriter::FreshFileWriter(fs::path target) : target_(std::move(target)), impl_(std::make_unique<Impl>()) {
  std::error_code ec;
  impl_->file = platform::create_file_exclusive_unsynced(target_, ec);
  // Most files of a new folder go into a folder made for an earlier one: its parents are made
  // (and looked at) only when the first try fails.
  if (!impl_->file && ec != std::errc::file_exists) {
    make_parent(target_);
    impl_->file = platform::create_file_exclusive_unsynced(target_, ec);
  }
  if (impl_->file) return;
  if (ec != std::errc::file_exists) throw Error(named(target_, error_text(ec)));
  impl_->replacing = std::make_unique<SafeFileWriter>(target_);
}

FreshFileWriter::~FreshFileWriter() {
  // A file cut short goes again; the marked folder around it is removed anyway.
  if (impl_ && impl_->file) {
    impl_->file.reset();
    remove_quietly(target_);
  }
}

void FreshFileWriter::write(std::string_view data) {
  if (!impl_) throw Error("The file was already finished");
  if (impl_->replacing) return impl_->replacing->write(data);
  if (const auto ec = impl_->file->write(data)) throw Error(named(target_, error_text(ec)));
}

void FreshFileWriter::commit() {
  if (!impl_) throw Error("The file was already finished");
  if (impl_->replacing) {
    impl_->replacing->commit();
  } else if (const auto ec = impl_->file->finish()) {
    throw Error(named(target_, error_text(ec)));
  } else {
    impl_->file.reset();
  }
  impl_.reset();
}

void copy_file_fresh(const fs::path& from, const fs::path& to, Links links) {
  auto in = open_file_for_reading(from, links);
  FreshFileWriter w(to);
  copy_stream(*in, from, w);
  w.commit();
}

void copy_link_replacing(const fs::path& link, const fs::path& dst) {
  // Where the system lets no program make a link (Windows without the privilege; its C++ library
  // cannot even read one), the link is refused by name: never followed, never turned into a file.
  if (!platform::can_make_links()) {
    throw Error(
        path_to_string(link) +
        " is a link to another place: Quillmora does not follow it, and this system does not let it copy a link");
  }
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  if (ec) throw Error(named(link, error_text(ec)));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path tmp = temporary_path_for(dst);
    fs::create_symlink(target, tmp, ec);
    if (ec == std::errc::file_exists) continue;
    if (!ec) fs::rename(tmp, dst, ec);
    if (ec) {
      remove_quietly(tmp);
      throw Error(named(dst, error_text(ec)));
    }
    return;
  }
  throw Error(named(dst, error_text(ec)));
}

void keep_old_copy(const fs::path& file) {
  const auto info = platform::entry_info(file);
  if (!info || info->is_dir) return;
  fs::path old = file;
  old += ".quillmora-old";
  if (info->is_link) {
    copy_link_replacing(file, old);  // kept as the link it is: its target is never read
    return;
  }
  copy_file_safely(file, old, Links::never, true);
}

std::string read_file_bounded(const fs::path& file, std::uint64_t max_bytes, Links links) {
  auto in = open_file_for_reading(file, links);
  const auto too_big = [&] {
    return Error(path_to_string(file) + " is bigger than " + std::to_string(max_bytes) + " bytes");
  };
  if (in->size() > max_bytes) throw too_big();
  std::string out;
  out.reserve(static_cast<std::size_t>(in->size()));
  std::vector<char> buf(std::min<std::uint64_t>(kChunk, max_bytes + 1));
  for (;;) {
    std::error_code ec;
    const std::size_t n = in->read(buf.data(), buf.size(), ec);
    if (ec) throw Error(error_text(ec));
    if (n == 0) break;
    // The file may grow while it is read.
    if (out.size() + n > max_bytes) throw too_big();
    out.append(buf.data(), n);
  }
  return out;
}

std::optional<std::string> read_file_bounded_opt(const fs::path& file, std::uint64_t max_bytes, Links links) {
  try {
    return read_file_bounded(file, max_bytes, links);
  } catch (const Error&) {
    return std::nullopt;
  }
}

void read_file_chunks(const fs::path& file, std::uint64_t offset, Links links,
                      const std::function<void(std::string_view)>& chunk) {
  auto in = open_file_for_reading(file, links);
  if (offset > 0) throw_if(in->seek(offset));
  std::vector<char> buf(kChunk);
  for (;;) {
    std::error_code ec;
    const std::size_t n = in->read(buf.data(), buf.size(), ec);
    if (ec) throw Error(named(file, error_text(ec)));
    if (n == 0) break;
    chunk(std::string_view(buf.data(), n));
  }
}

std::optional<std::string> read_file_head(const fs::path& file, std::uint64_t max_bytes, Links links) {
  try {
    auto in = open_file_for_reading(file, links);
    return read_file_range(*in, 0, static_cast<std::size_t>(std::min(max_bytes, in->size())));
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string read_file_end(const fs::path& file, std::uint64_t max_bytes, Links links) {
  auto in = open_file_for_reading(file, links);
  const std::uint64_t size = in->size();
  if (size > max_bytes) throw_if(in->seek(size - max_bytes));
  // The file may grow meanwhile: at most `max_bytes` are kept.
  std::string out(static_cast<std::size_t>(std::min(size, max_bytes)), '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    std::error_code ec;
    const std::size_t n = in->read(out.data() + got, out.size() - got, ec);
    if (ec) throw Error(named(file, error_text(ec)));
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  return out;
}

std::unique_ptr<platform::OpenFile> open_file_for_reading(const fs::path& file, Links links) {
  bool not_regular = false;
  std::error_code ec;
  auto f = platform::open_regular_file(file, links == Links::follow, not_regular, ec);
  if (not_regular) throw Error(path_to_string(file) + " is not a regular file");
  // Named as every other failure is (a file held open elsewhere on Windows is otherwise a bare
  // "sharing violation").
  if (ec) throw Error(named(file, error_text(ec)));
  return f;
}

std::string read_file_range(platform::OpenFile& in, std::uint64_t offset, std::size_t n) {
  throw_if(in.seek(offset));
  std::string out(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    std::error_code ec;
    const std::size_t step = in.read(out.data() + got, n - got, ec);
    if (ec) throw Error(error_text(ec));
    if (step == 0) break;
    got += step;
  }
  out.resize(got);
  return out;
}

void check_regular_file(const fs::path& file, Links links) { (void)open_file_for_reading(file, links); }

std::optional<std::string> read_file(const fs::path& file, Links links) {
  return read_file_bounded_opt(file, kDefaultReadCap, links);
}

std::string read_file_or_throw(const fs::path& file, Links links) {
  return read_file_bounded(file, kDefaultReadCap, links);
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

void refuse_nul(std::string_view path_text) {
  if (has_nul(path_text)) throw Error("invalid path");
}

}  // namespace qm
