#include "core/zip.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <zip.h>
#include <zlib.h>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::size_t kChunk = 1 << 16;
// Deflated on the writer's threads ahead of the library: files up to this size, at most this
// many bytes of them read and not yet written, on up to this many threads.
constexpr std::uint64_t kPrepareMax = 8ULL << 20;
constexpr std::uint64_t kPrepareBudget = 64ULL << 20;
constexpr unsigned kPrepareThreads = 4;
// The deflate level of `zip -r`; the library's own default (9) costs far more for little.
constexpr int kDeflateLevel = 6;
// Whether a file shrinks is first tried on its start at the fastest level: files that are already
// compressed (region files, pictures, sounds) are then kept in stored blocks without a full try.
constexpr std::size_t kSampleSize = 16 << 10;
constexpr std::size_t kSampleMinGain = kSampleSize / 32;

// Every entry is dated 1980-01-01 00:00:00 local time. The library keeps entry times as system
// times and turns a DOS date into one with mktime(), which reads the time zone file on every call:
// the conversion is made once.
time_t entry_time() {
  static const time_t t = [] {
    std::tm tm{};
    tm.tm_year = 80;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
  }();
  return t;
}

std::string library_text(::zip* za) { return zip_error_strerror(zip_get_error(za)); }

std::string open_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// The text of an archive that could not be finished. A failure of the system while the archive
// file is written (a full disk, a lost drive) names the archive, as the player knows it.
std::string archive_write_text(::zip* za, const fs::path& target) {
  zip_error_t* error = zip_get_error(za);
  const int code = zip_error_code_zip(error);
  const bool writing = code == ZIP_ER_WRITE || code == ZIP_ER_SEEK || code == ZIP_ER_CLOSE || code == ZIP_ER_TMPOPEN ||
                       code == ZIP_ER_RENAME;
  if (!writing || zip_error_system_type(error) != ZIP_ET_SYS || zip_error_code_system(error) == 0) {
    return zip_error_strerror(error);
  }
  return path_to_string(target) + ": " +
         error_text(std::error_code(zip_error_code_system(error), std::generic_category()));
}

}  // namespace

std::string zip_entry_name(std::string_view raw) {
  std::string name(raw);
  for (auto& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

void UnpackBudget::take(std::string_view entry, std::uint64_t entry_bytes, std::uint64_t n) {
  if (entry_bytes > limits_.per_entry) {
    throw Error("The archive entry " + std::string(entry) + " is larger than " + std::to_string(limits_.per_entry) +
                " bytes");
  }
  if (n > limits_.total - used_) {
    throw Error("The archive entry " + std::string(entry) + " makes the archive unpack to more than " +
                std::to_string(limits_.total) + " bytes");
  }
  used_ += n;
}

ZipReader::ZipReader(const fs::path& file) {
  {
    // libzip would wait for ever on a pipe named like an archive.
    bool not_regular = false;
    std::error_code ignored;
    (void)platform::open_regular_file(file, true, not_regular, ignored);
    if (not_regular) throw Error(path_to_string(file) + " is not a regular file");
  }
  int code = 0;
  za_ = zip_open(platform::path_bytes(file).c_str(), ZIP_RDONLY, &code);
  if (za_ == nullptr) throw Error(open_error_text(code));
}

ZipReader::~ZipReader() {
  if (za_ != nullptr) zip_discard(za_);
}

std::size_t ZipReader::size() const {
  const zip_int64_t n = zip_get_num_entries(za_, 0);
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

ZipEntry ZipReader::entry(std::size_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za_, index, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) throw Error(library_text(za_));
  ZipEntry e{st.name, (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0, false, false};
  e.is_dir = !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
  if ((st.valid & ZIP_STAT_COMP_METHOD) != 0) {
    e.method = st.comp_method;
    e.method_known = zip_compression_method_supported(st.comp_method, 0) != 0;
  }
  e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za_, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
    constexpr zip_uint32_t kTypeMask = 0170000;
    constexpr zip_uint32_t kLink = 0120000;
    e.is_link = ((attributes >> 16) & kTypeMask) == kLink;
  }
  return e;
}

std::optional<std::string> zip_entry_fault(const ZipEntry& e) {
  if (e.encrypted) return "is encrypted";
  if (!e.method_known) return "is packed with a method Quillmora cannot unpack (" + std::to_string(e.method) + ")";
  return std::nullopt;
}

std::optional<std::size_t> ZipReader::find(std::string_view name) const {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  const zip_int64_t i = zip_name_locate(za_, std::string(name).c_str(), ZIP_FL_ENC_RAW);
  if (i < 0) return std::nullopt;
  return static_cast<std::size_t>(i);
}

namespace {

// The library's text for an entry that cannot be read, naming the entry.
std::string damaged_entry_text(::zip* za, std::size_t index, const std::string& text) {
  const char* name = zip_get_name(za, index, 0);
  return "The archive entry " + std::string(name != nullptr ? name : "#" + std::to_string(index)) +
         " cannot be read: " + text;
}

// Reads an entry chunk by chunk; `take` sees each chunk and may throw to stop.
template <typename Take>
void read_entry(::zip* za, std::size_t index, Take&& take) {
  zip_file_t* zf = zip_fopen_index(za, index, 0);
  if (zf == nullptr) throw Error(damaged_entry_text(za, index, library_text(za)));
  std::array<char, kChunk> buf{};
  try {
    for (;;) {
      const zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
      if (n < 0) throw Error(damaged_entry_text(za, index, zip_error_strerror(zip_file_get_error(zf))));
      if (n == 0) break;
      take(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    }
  } catch (...) {
    zip_fclose(zf);
    throw;
  }
  zip_fclose(zf);
}

}  // namespace

std::string ZipReader::read(std::size_t index, std::uint64_t max_bytes) const {
  const ZipEntry e = entry(index);
  UnpackBudget budget({max_bytes, max_bytes});
  budget.take(e.name, e.size, 0);
  std::string out;
  out.reserve(static_cast<std::size_t>(e.size));
  read_entry(za_, index, [&](std::string_view chunk) {
    budget.take(e.name, out.size() + chunk.size(), chunk.size());
    out.append(chunk);
  });
  return out;
}

std::string ZipReader::read_prefix(std::size_t index, std::uint64_t max_bytes) const {
  std::string out;
  zip_file_t* zf = zip_fopen_index(za_, index, 0);
  if (zf == nullptr) throw Error(library_text(za_));
  std::array<char, kChunk> buf{};
  while (out.size() < max_bytes) {
    const auto want = static_cast<zip_uint64_t>(std::min<std::uint64_t>(buf.size(), max_bytes - out.size()));
    const zip_int64_t n = zip_fread(zf, buf.data(), want);
    if (n < 0) {
      std::string text = zip_error_strerror(zip_file_get_error(zf));
      zip_fclose(zf);
      throw Error(text);
    }
    if (n == 0) break;
    out.append(buf.data(), static_cast<std::size_t>(n));
  }
  zip_fclose(zf);
  return out;
}

void ZipReader::extract(std::size_t index, const fs::path& target, UnpackBudget& budget, Placement placement) const {
  const ZipEntry e = entry(index);
  // The claimed size is refused before anything is written; the bytes read are counted again,
  // so an entry that unpacks to more than it claims is stopped as well.
  if (e.size > budget.limits().per_entry) budget.take(e.name, e.size, 0);
  if (e.size > budget.limits().total - budget.used()) budget.take(e.name, 0, e.size);

  std::uint64_t written = 0;
  const auto write_through = [&](auto& out) {
    read_entry(za_, index, [&](std::string_view chunk) {
      written += chunk.size();
      // An entry that holds more than it claims is stopped at once, not when the library notices.
      if (written > e.size) {
        throw Error("The archive entry " + e.name + " holds more than the " + std::to_string(e.size) +
                    " bytes it claims");
      }
      budget.take(e.name, written, chunk.size());
      out.write(chunk);
    });
    out.commit();
  };
  // Both create their file exclusively and never through a link: an entry named like another
  // entry's temporary file, or a planted link, never meets this one.
  if (placement == Placement::fresh) {
    FreshFileWriter out(target);
    write_through(out);
  } else {
    SafeFileWriter out(target);
    write_through(out);
  }
}

// One added file deflated ahead of the library: its whole raw deflate stream is kept in memory
// until the library has copied it into the archive.
struct PreparedFile {
  fs::path path;
  bool deflate = true;       // else the file's bytes as they are
  std::uint64_t charge = 0;  // the size counted against the budget until released
  bool ready = false;
  bool released = false;
  std::string failure;  // the system's text when the file could not be read
  int code = 0;
  std::string bytes;
  std::uint64_t size = 0;
  std::uint64_t comp_size = 0;
  std::uint32_t crc = 0;
};

namespace {

// A raw deflate stream (as a zip entry holds it) of one level, reused for file after file.
class RawDeflater {
 public:
  explicit RawDeflater(int level) {
    if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  }
  ~RawDeflater() { deflateEnd(&z_); }
  RawDeflater(const RawDeflater&) = delete;
  RawDeflater& operator=(const RawDeflater&) = delete;

  void run(std::string_view in, std::string& out) {
    deflateReset(&z_);
    // With room for the bound, one call with Z_FINISH ends the stream.
    out.resize(deflateBound(&z_, static_cast<uLong>(in.size())));
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = static_cast<uInt>(in.size());
    z_.next_out = reinterpret_cast<Bytef*>(out.data());
    z_.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) throw std::bad_alloc();
    out.resize(z_.total_out);
  }

 private:
  z_stream z_{};
};

}  // namespace

// Reads (and deflates) the added files in entry order on a few threads while the library writes
// the archive. Files read but not yet written stay under a budget of memory; the oldest file is
// always admitted, so the writer, which waits for the files in the same order, never stalls.
class DeflateAhead {
 public:
  ~DeflateAhead() { stop(); }

  PreparedFile* add(const fs::path& path, std::uint64_t size, bool deflate) {
    files_.push_back(std::make_unique<PreparedFile>());
    files_.back()->path = path;
    files_.back()->deflate = deflate;
    files_.back()->charge = size;
    return files_.back().get();
  }

  void start() {
    if (started_ || files_.empty()) return;
    started_ = true;
    const unsigned threads = std::min<std::size_t>(
        files_.size(), std::min(kPrepareThreads, std::max(1U, std::thread::hardware_concurrency())));
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

  [[nodiscard]] bool started() const { return started_; }

  const PreparedFile& wait(const PreparedFile& f) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return f.ready; });
    return f;
  }

  // The library has copied the file's bytes.
  void release(PreparedFile& f) {
    {
      std::lock_guard lock(mutex_);
      if (!f.ready || f.released) return;
      f.released = true;
      in_flight_ -= f.charge;
      std::string().swap(f.bytes);
    }
    changed_.notify_all();
  }

 private:
  void work() {
    RawDeflater packed(kDeflateLevel);
    RawDeflater sample(Z_BEST_SPEED);
    RawDeflater stored(Z_NO_COMPRESSION);
    std::string data;
    for (;;) {
      PreparedFile* f = nullptr;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
          return stopping_ || next_ == files_.size() || in_flight_ == 0 ||
                 in_flight_ + files_[next_]->charge <= kPrepareBudget;
        });
        if (stopping_ || next_ == files_.size()) return;
        f = files_[next_++].get();
        in_flight_ += f->charge;
      }
      prepare(*f, data, {packed, sample, stored});
      {
        std::lock_guard lock(mutex_);
        f->ready = true;
      }
      changed_.notify_all();
    }
  }

  struct Deflaters {
    RawDeflater& packed;
    RawDeflater& sample;
    RawDeflater& stored;
  };

  static void prepare(PreparedFile& f, std::string& data, const Deflaters& z) {
    bool not_regular = false;
    std::error_code ec;
    const auto file = platform::open_regular_file(f.path, true, not_regular, ec);
    if (not_regular) {
      f.failure = "not a regular file";
      f.code = EINVAL;
      return;
    }
    if (!file) {
      f.failure = error_text(ec);
      f.code = ec.value();
      return;
    }
    data.resize(static_cast<std::size_t>(f.charge) + 1);
    std::size_t got = 0;
    for (;;) {
      // A file that grew since it was added is read whole all the same.
      if (got == data.size()) data.resize(data.size() * 2);
      const std::size_t n = file->read(data.data() + got, data.size() - got, ec);
      if (ec) {
        f.failure = error_text(ec);
        f.code = ec.value();
        return;
      }
      if (n == 0) break;
      got += n;
    }
    const std::string_view in(data.data(), got);
    f.size = got;
    if (!f.deflate) {
      // The library sums a stored entry's bytes itself.
      f.bytes.assign(in);
      f.comp_size = got;
      return;
    }
    f.crc = static_cast<std::uint32_t>(
        crc32_z(crc32_z(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(in.data()), static_cast<z_size_t>(in.size())));
    // Bytes that do not shrink (already compressed) are kept in stored blocks.
    bool shrinks = true;
    if (in.size() > kSampleSize) {
      z.sample.run(in.substr(0, kSampleSize), f.bytes);
      shrinks = f.bytes.size() + kSampleMinGain <= kSampleSize;
    }
    if (shrinks) z.packed.run(in, f.bytes);
    if (!shrinks || f.bytes.size() >= in.size()) z.stored.run(in, f.bytes);
    f.comp_size = f.bytes.size();
  }

  std::vector<std::unique_ptr<PreparedFile>> files_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;
  std::uint64_t in_flight_ = 0;
  bool stopping_ = false;
  bool started_ = false;
  std::vector<std::thread> threads_;
};

ZipWriter::ZipWriter(fs::path target)
    : target_(std::move(target)), part_(temporary_path_for(target_)), ahead_(std::make_unique<DeflateAhead>()) {
  // Every deflated entry gets a new compressor of several hundred KiB; reused memory keeps an
  // archive of thousands of small files from spending its time faulting in fresh pages.
  platform::keep_freed_memory();
  int code = 0;
  za_ = zip_open(platform::path_bytes(part_).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (za_ == nullptr) throw Error(open_error_text(code));
}

ZipWriter::~ZipWriter() { discard(); }

std::size_t ZipWriter::entries() const {
  const zip_int64_t n = za_ == nullptr ? 0 : zip_get_num_entries(za_, 0);
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

void ZipWriter::discard() {
  if (za_ == nullptr) return;
  ahead_->stop();
  zip_discard(za_);
  za_ = nullptr;
  remove_quietly(part_);
}

void ZipWriter::added(std::int64_t index, ZipMethod method) {
  const auto i = static_cast<zip_uint64_t>(index);
  const bool store = method == ZipMethod::store;
  // Made by a DOS host with no attributes: the entry carries no Unix permissions.
  if (zip_set_file_compression(za_, i, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, store ? 0 : kDeflateLevel) != 0 ||
      zip_file_set_mtime(za_, i, entry_time(), 0) != 0 ||
      zip_file_set_external_attributes(za_, i, 0, ZIP_OPSYS_DOS, 0) != 0) {
    throw Error(library_text(za_));
  }
}

void ZipWriter::add_bytes(std::string_view name, std::string_view data) {
  // The library frees the copy when the archive is written or discarded.
  void* copy = std::malloc(data.empty() ? 1 : data.size());
  if (copy == nullptr) throw std::bad_alloc();
  if (!data.empty()) std::memcpy(copy, data.data(), data.size());
  zip_source_t* src = zip_source_buffer(za_, copy, data.size(), 1);
  if (src == nullptr) {
    std::free(copy);
    throw Error(library_text(za_));
  }
  const zip_int64_t i = zip_file_add(za_, std::string(name).c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (i < 0) {
    zip_source_free(src);
    throw Error(library_text(za_));
  }
  added(i);
}

namespace {

// A file read only when the archive is written, so thousands of entries hold no open file until
// their turn; a failure keeps the file's name for the writer's error. The file is opened through
// the platform layer, which never waits on a pipe and reaches any depth.
struct FileSource {
  fs::path path;
  std::uint64_t size = 0;
  std::size_t index = 0;
  std::string* failure = nullptr;
  const std::function<void(std::size_t)>* on_open = nullptr;
  std::unique_ptr<platform::OpenFile> file;
  // A file read (and deflated) ahead, or none.
  PreparedFile* prepared = nullptr;
  DeflateAhead* ahead = nullptr;
  std::size_t offset = 0;
  zip_error_t error{};

  zip_int64_t fail(const std::string& what, int code) {
    zip_error_set(&error, ZIP_ER_READ, code);
    if (failure->empty()) *failure = "Could not read " + path_to_string(path) + ": " + what;
    return -1;
  }
  zip_int64_t fail(const std::error_code& ec) { return fail(error_text(ec), ec.value()); }
};

zip_int64_t file_source_callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<FileSource*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN: {
      if (*s->on_open) (*s->on_open)(s->index);
      if (s->prepared != nullptr) {
        const PreparedFile& f = s->ahead->wait(*s->prepared);
        if (!f.failure.empty()) return s->fail(f.failure, f.code);
        s->offset = 0;
        return 0;
      }
      bool not_regular = false;
      std::error_code ec;
      s->file = platform::open_regular_file(s->path, true, not_regular, ec);
      if (not_regular) return s->fail("not a regular file", EINVAL);
      if (!s->file) return s->fail(ec);
      return 0;
    }
    case ZIP_SOURCE_READ: {
      if (s->prepared != nullptr) {
        const std::string& bytes = s->prepared->bytes;
        const std::size_t n = std::min(static_cast<std::size_t>(len), bytes.size() - s->offset);
        std::memcpy(data, bytes.data() + s->offset, n);
        s->offset += n;
        return static_cast<zip_int64_t>(n);
      }
      // Read through the handle the regular-file check opened: no second open per entry.
      std::size_t got = 0;
      while (got < len) {
        std::error_code ec;
        const std::size_t n = s->file->read(static_cast<char*>(data) + got, static_cast<std::size_t>(len) - got, ec);
        if (ec) return s->fail(ec);
        if (n == 0) break;
        got += n;
      }
      return static_cast<zip_int64_t>(got);
    }
    case ZIP_SOURCE_CLOSE:
      if (s->prepared != nullptr) s->ahead->release(*s->prepared);
      s->file.reset();
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = s->size;
      st->valid |= ZIP_STAT_SIZE;
      // A deflated stream with its sizes and checksum: the library copies it unchanged.
      if (s->prepared != nullptr && s->ahead->started()) {
        const PreparedFile& f = s->ahead->wait(*s->prepared);
        if (!f.failure.empty()) return s->fail(f.failure, f.code);
        st->size = f.size;
        if (f.deflate) {
          st->comp_size = f.comp_size;
          st->comp_method = ZIP_CM_DEFLATE;
          st->crc = f.crc;
          st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        }
      }
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
      if (s->prepared != nullptr) s->ahead->release(*s->prepared);
      s->file.reset();
      zip_error_fini(&s->error);
      delete s;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

void ZipWriter::add_file(std::string_view name, const fs::path& file, ZipMethod method) {
  std::uint64_t size = 0;
  {
    bool not_regular = false;
    std::error_code ec;
    const auto f = platform::open_regular_file(file, true, not_regular, ec);
    if (not_regular) throw Error("Could not read " + path_to_string(file) + ": not a regular file");
    if (!f) throw Error("Could not read " + path_to_string(file) + ": " + error_text(ec));
    size = f->size();
  }
  add_listed_file(name, file, size, method);
}

void ZipWriter::add_listed_file(std::string_view name, const fs::path& file, std::uint64_t size, ZipMethod method) {
  auto* state = new FileSource;
  state->path = file;
  state->size = size;
  state->failure = &read_failure_;
  state->on_open = &on_open_;
  if (size <= kPrepareMax) {
    state->prepared = ahead_->add(file, size, method == ZipMethod::deflate);
    state->ahead = ahead_.get();
  }
  zip_error_init(&state->error);
  zip_source_t* src = zip_source_function(za_, file_source_callback, state);
  if (src == nullptr) {
    zip_error_fini(&state->error);
    delete state;
    throw Error(library_text(za_));
  }
  const zip_int64_t i = zip_file_add(za_, std::string(name).c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (i < 0) {
    zip_source_free(src);
    throw Error(library_text(za_));
  }
  state->index = static_cast<std::size_t>(i);
  added(i, method);
}

void ZipWriter::finish_part() {
  if (za_ == nullptr) throw Error("The archive was already finished");
  ahead_->start();
  if (zip_close(za_) != 0) {
    const std::string text = read_failure_.empty() ? archive_write_text(za_, target_) : read_failure_;
    discard();
    throw Error(text);
  }
  za_ = nullptr;
  ahead_->stop();
  // The library writes no file for an archive without entries; such an archive is only its
  // end-of-directory record.
  if (!fs::exists(part_)) {
    static constexpr char kEmpty[22] = {'P', 'K', 5, 6};
    std::error_code open_ec;
    std::FILE* f = platform::fopen_exclusive(part_, open_ec);
    const bool ok = f != nullptr && std::fwrite(kEmpty, 1, sizeof kEmpty, f) == sizeof kEmpty;
    if (f != nullptr && std::fclose(f) != 0) throw Error(error_text(std::error_code(errno, std::generic_category())));
    if (!ok) throw Error(error_text(open_ec ? open_ec : std::error_code(errno, std::generic_category())));
  }
  // The whole archive is on the disk before it gets its name.
  if (const auto synced = platform::sync_file(part_)) {
    remove_quietly(part_);
    throw Error(path_to_string(target_) + ": " + error_text(synced));
  }
  if (check_) {
    try {
      check_(part_);
    } catch (...) {
      remove_quietly(part_);
      throw;
    }
  }
}

fs::path ZipWriter::commit_as_new(const std::function<fs::path(std::uint64_t)>& candidate) {
  finish_part();
  for (std::uint64_t i = 0;; ++i) {
    const fs::path name = candidate(i);
    const std::error_code ec = platform::rename_no_replace(part_, name);
    if (!ec) {
      target_ = name;
      return name;
    }
    if (ec != std::errc::file_exists) {
      remove_quietly(part_);
      // Named: the failure may be the name itself (longer than the system takes).
      throw Error(path_to_string(name) + ": " + error_text(ec));
    }
  }
}

void ZipWriter::commit(bool replace) {
  finish_part();
  const std::error_code ec = replace ? [&] {
    std::error_code e;
    fs::rename(part_, target_, e);
    return e;
  }()
                                     : platform::rename_no_replace(part_, target_);
  if (ec) {
    remove_quietly(part_);
    throw Error(path_to_string(target_) + ": " + error_text(ec));
  }
}

}  // namespace qm
