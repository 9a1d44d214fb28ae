#pragma once
// Zip archives through libzip: a reader that unpacks entries with path checks and size caps,
// streaming each entry to disk, and a writer that builds an archive beside its target and
// renames it into place only when it is whole.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace qm {

namespace fs = std::filesystem;

// An entry name with every "\" turned into "/".
[[nodiscard]] std::string zip_entry_name(std::string_view raw);

// The caps of one unpack: each entry and all entries together, in unpacked bytes.
struct UnpackLimits {
  std::uint64_t per_entry = 1ULL << 30;
  std::uint64_t total = 4ULL << 30;
};

// Counts the bytes of one unpack against its limits.
class UnpackBudget {
 public:
  explicit UnpackBudget(UnpackLimits limits) : limits_(limits) {}
  [[nodiscard]] const UnpackLimits& limits() const { return limits_; }
  [[nodiscard]] std::uint64_t used() const { return used_; }
  // Throws qm::Error when `n` more bytes of `entry` (of which `entry_bytes` so far, these
  // included) pass a cap.
  void take(std::string_view entry, std::uint64_t entry_bytes, std::uint64_t n);

 private:
  UnpackLimits limits_;
  std::uint64_t used_ = 0;
};

struct ZipEntry {
  std::string name;          // as stored
  std::uint64_t size;        // the unpacked size the archive claims
  bool is_dir;               // the name ends with "/" or "\"
  bool is_link;              // made on Unix as a symbolic link (its bytes are the link's target)
  std::uint16_t method = 0;  // its compression method
  bool method_known = true;  // the library can unpack that method
  bool encrypted = false;    // its data is encrypted
};

// What the central directory shows to be wrong with an entry that is to be unpacked (encryption, a
// method this program cannot unpack), as the end of a sentence; nullopt when nothing is.
[[nodiscard]] std::optional<std::string> zip_entry_fault(const ZipEntry& e);

class ZipReader {
 public:
  // Opens an archive file; throws qm::Error with the archive library's text when its directory
  // cannot be read.
  explicit ZipReader(const fs::path& file);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  [[nodiscard]] std::size_t size() const;
  // The entry at a central-directory index; throws qm::Error with the library's text.
  [[nodiscard]] ZipEntry entry(std::size_t index) const;
  // The index of the entry with exactly this name.
  [[nodiscard]] std::optional<std::size_t> find(std::string_view name) const;

  // The whole entry in memory; over `max_bytes` (claimed or read) is an error.
  [[nodiscard]] std::string read(std::size_t index, std::uint64_t max_bytes) const;
  // The first `max_bytes` of an entry (all of it when shorter), whatever size it claims.
  [[nodiscard]] std::string read_prefix(std::size_t index, std::uint64_t max_bytes) const;

  // How an unpacked entry reaches its name: through a private temporary name renamed over
  // `target` (`replacing`), or, inside a folder still marked as being made, straight to its name
  // (`fresh`, see FreshFileWriter).
  enum class Placement { replacing, fresh };
  // Streams the entry to `target`, creating missing parent folders. The claimed size and every
  // byte read count against `budget`; a cap passed, more bytes than the entry claims, a damaged
  // entry or a write failure throws qm::Error (naming the entry where the archive is at fault, the
  // file where the write failed) and leaves no partial file.
  void extract(std::size_t index, const fs::path& target, UnpackBudget& budget, Placement placement) const;

 private:
  ::zip* za_ = nullptr;
};

// How a writer stores an entry's bytes.
enum class ZipMethod { deflate, store };

class DeflateAhead;

class ZipWriter {
 public:
  // Entries are deflated (files read and deflated on a few threads at once), dated 1980-01-01 00:00:00 and carry no
  // Unix permissions. The archive is written
  // to a private temporary name beside the target and becomes `target` at commit(); throws qm::Error with
  // the OS or library text.
  explicit ZipWriter(fs::path target);
  // Without commit() the partial archive is removed.
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // An entry holding `data`.
  void add_bytes(std::string_view name, std::string_view data);
  // An entry holding a file's bytes, read (streamed) at commit(). Something that is not a
  // regular file is refused now; a file that cannot be opened or read at commit() fails the
  // archive with "Could not read <file>: <system text>".
  void add_file(std::string_view name, const fs::path& file, ZipMethod method = ZipMethod::deflate);
  // An entry holding a file that a folder listing found (not a folder, not a link) with `size`
  // bytes: it is first opened when read, and anything but a regular file then fails the archive
  // as above.
  void add_listed_file(std::string_view name, const fs::path& file, std::uint64_t size,
                       ZipMethod method = ZipMethod::deflate);

  // Called at commit() with an added file's entry index just before its bytes are read, in
  // entry order (progress reports).
  void on_file_open(std::function<void(std::size_t)> hook) { on_open_ = std::move(hook); }
  // Called at commit() with the finished archive, still under its temporary name, before it gets
  // its name: what it throws fails the commit, and the archive is removed.
  void before_naming(std::function<void(const fs::path&)> check) { check_ = std::move(check); }

  // Finishes the archive and renames it over the target (or, without `replace`, fails with the
  // system's text when the target exists).
  void commit(bool replace = true);
  // Finishes the archive and gives it the first name of `candidate(0)`, `candidate(1)`, ... that
  // is free, never replacing a file; the name it got.
  fs::path commit_as_new(const std::function<fs::path(std::uint64_t)>& candidate);

  [[nodiscard]] const fs::path& target() const { return target_; }
  // Entries added so far.
  [[nodiscard]] std::size_t entries() const;

 private:
  void added(std::int64_t index, ZipMethod method = ZipMethod::deflate);
  void discard();
  // Closes the archive into its temporary file, on the disk.
  void finish_part();

  fs::path target_;
  fs::path part_;
  // Deflates the added files on a few threads while the archive is written; outlives the
  // library's sources, which read from it.
  std::unique_ptr<DeflateAhead> ahead_;
  ::zip* za_ = nullptr;
  std::function<void(std::size_t)> on_open_;
  std::function<void(const fs::path&)> check_;
  std::string read_failure_;  // the first file that could not be read at commit()
};

}  // namespace qm
