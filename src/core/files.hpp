#pragma once
// The one way this program writes and reads files.
//
// Writing: every file goes first to a temporary name beside its target that no other writer (a
// thread, a second copy of the program, the player) can share ("<name>.qm-<writer>-<n>.part"),
// created exclusively and never through a link; its data reaches the disk before it is renamed
// over the target. Leftovers of a writer that died are removed at start-up (see leftovers.hpp).
// A user file that is overwritten is first kept as "<name>.quillmora-old".
//
// Reading: files in the data folder and other programs' folders are read through a bounded
// reader that takes regular files only (a pipe, device or folder is refused without waiting on
// it) and stops at a size cap given per use.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

namespace platform {
class OpenFile;
}

namespace fs = std::filesystem;

// Whether a reader follows a final link. Every read says which: inside an instance (or any
// folder that content from outside can fill) it is `never`.
enum class Links { follow, never };

// The cap of read_file / read_file_or_throw: enough for any settings, index or version file.
inline constexpr std::uint64_t kDefaultReadCap = 64ull << 20;

// Writes `data` to a temporary name beside `target` and renames that over `target`. Creates
// missing parent folders. Throws qm::Error with the OS text; no half file stays behind. The
// suffix is kept for callers that name one; the temporary name is always a private one.
void write_file_replacing(const fs::path& target, std::string_view data, std::string_view tmp_suffix = ".part");

// The same; `tmp` only says the caller wanted a temporary name beside `target`.
void write_file_replacing_via(const fs::path& tmp, const fs::path& target, std::string_view data);

// Writes `data` as a new file `target` (only for this user when `private_file`); fails with
// "File exists (os error 17)" when the name is taken, and never replaces anything.
void write_new_file(const fs::path& target, std::string_view data, bool private_file = false);

// A temporary-name suffix that no other writer uses, in this process or another copy of the
// program: ".qm-<writer tag>-<n>.part". Two writers of one target then never share a file.
[[nodiscard]] std::string writer_part_suffix();

// A fresh temporary name beside `target` (not created). Long names are shortened so the result
// stays a valid file name.
[[nodiscard]] fs::path temporary_path_for(const fs::path& target);

// Whether a file name is one of the temporary names above (of any writer).
[[nodiscard]] bool is_temporary_name(std::string_view name);
// The writer tag inside a temporary name ("<pid>-<8 hex>"), or empty.
[[nodiscard]] std::string temporary_name_writer(std::string_view name);
// This process's writer tag.
[[nodiscard]] const std::string& writer_tag();

// A path from UTF-8 text (a name from a file, a reply or the pages), whatever the system's locale.
[[nodiscard]] fs::path utf8_path(std::string_view text);

// Makes `dst` a link with the same target as the link `link` (never read through), placed by a
// private temporary name and a rename. Throws qm::Error naming the path that failed.
void copy_link_replacing(const fs::path& link, const fs::path& dst);

// Keeps an existing file as "<name>.quillmora-old" (written beside and renamed, so a failed copy
// never cuts an older copy short). A missing file is no failure; a link is kept as a link.
// Throws qm::Error with the OS text when the copy fails: the caller must not touch the file then.
void keep_old_copy(const fs::path& file);

// Copies a regular file to `to` through a temporary name and a rename over `to`. A source that
// is a link is refused unless `links` is follow; a source that is no regular file is refused.
// Errors name the file. With `replace` false an existing `to` fails with "File exists".
void copy_file_safely(const fs::path& from, const fs::path& to, Links links, bool replace = true);

// Writes a new file straight to its name inside a folder still marked as being made (nothing of
// the player's there to replace): created exclusively, never through a link, not flushed (the
// folder is put on the disk once when it is done). A name already taken (the program's own
// earlier file) is replaced through a temporary name instead. Throws qm::Error naming `target`.
class FreshFileWriter {
 public:
  explicit FreshFileWriter(fs::path target);
  ~FreshFileWriter();
  FreshFileWriter(const FreshFileWriter&) = delete;
  FreshFileWriter& operator=(const FreshFileWriter&) = delete;

  void write(std::string_view data);
  void commit();

 private:
  struct Impl;
  fs::path target_;
  std::unique_ptr<Impl> impl_;
};
// Copies a regular file (a link refused unless `links` is follow) as FreshFileWriter writes.
void copy_file_fresh(const fs::path& from, const fs::path& to, Links links);

// Streams a new file beside `target`; commit() renames it over (or, with `replace` false, to) the
// target. A writer destroyed without commit() removes its temporary file.
class SafeFileWriter {
 public:
  explicit SafeFileWriter(fs::path target, bool private_file = false);
  ~SafeFileWriter();
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  void write(std::string_view data);
  void commit(bool replace = true);
  [[nodiscard]] const fs::path& temporary_path() const { return tmp_; }

 private:
  struct Impl;
  fs::path target_;
  fs::path tmp_;
  Impl* impl_ = nullptr;
};

// Reads a whole regular file of at most `max_bytes`. A pipe, device, socket or folder fails with
// "<path> is not a regular file"; a bigger file with "<path> is bigger than <n> bytes"; other
// failures with the OS text. A final link is followed only with Links::follow; with never it is
// refused as "<path> is not a regular file".
[[nodiscard]] std::string read_file_bounded(const fs::path& file, std::uint64_t max_bytes, Links links);
// The same, nullopt on any failure.
[[nodiscard]] std::optional<std::string> read_file_bounded_opt(const fs::path& file, std::uint64_t max_bytes,
                                                               Links links);

// Streams a regular file (same refusals as read_file_bounded, no cap) in pieces, from `offset`.
void read_file_chunks(const fs::path& file, std::uint64_t offset, Links links,
                      const std::function<void(std::string_view)>& chunk);

// The first `max_bytes` of a regular file (same refusals as read_file_bounded); nullopt on failure.
[[nodiscard]] std::optional<std::string> read_file_head(const fs::path& file, std::uint64_t max_bytes, Links links);

// The last `max_bytes` of a regular file (same refusals as read_file_bounded); throws qm::Error.
[[nodiscard]] std::string read_file_end(const fs::path& file, std::uint64_t max_bytes, Links links);

// A regular file opened for reading at any offset (same refusals as read_file_bounded); throws
// qm::Error. For readers that seek about a big file (a log's end, an archive's directory).
[[nodiscard]] std::unique_ptr<platform::OpenFile> open_file_for_reading(const fs::path& file, Links links);
// Up to `n` bytes of an open file from `offset`: fewer only at its end. Throws qm::Error.
[[nodiscard]] std::string read_file_range(platform::OpenFile& in, std::uint64_t offset, std::size_t n);

// Checks that a file can be opened for reading and is a regular file (never waiting on a pipe);
// throws qm::Error as read_file_bounded does.
void check_regular_file(const fs::path& file, Links links);

// The whole content of a regular file of at most kDefaultReadCap, or nullopt when it cannot be read.
[[nodiscard]] std::optional<std::string> read_file(const fs::path& file, Links links);

// The whole content of a regular file of at most kDefaultReadCap; throws qm::Error.
[[nodiscard]] std::string read_file_or_throw(const fs::path& file, Links links);

// Whether a path (or a text of one) holds a NUL character, which no file name may hold.
[[nodiscard]] bool has_nul(std::string_view text);
// Refuses text from the pages that holds a NUL with "invalid path".
void refuse_nul(std::string_view path_text);

}  // namespace qm
