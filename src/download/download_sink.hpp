#pragma once
// Where one download streams: a ".part" file of its own beside the target, with a SHA-1 validator
// that sees every chunk as it arrives. The target is replaced only after the content has passed.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/files.hpp"
#include "download/sha1.hpp"

namespace qm {

// A download that never replaces met a file already at its target (commit(false)).
class TargetExists : public Error {
 public:
  using Error::Error;
};

// Whether `expected` names the same SHA-1 as `digest` (40 lower-case hex digits): equal length,
// and equal with ASCII letters compared case-insensitively.
[[nodiscard]] bool sha1_matches(std::string_view expected, std::string_view digest);

class DownloadSink {
 public:
  // `target` is the final file; the content goes to a private temporary name beside it first
  // (temporary_path_for), or straight to `target` when that is this writer's own temporary name.
  explicit DownloadSink(std::filesystem::path target);
  ~DownloadSink();
  DownloadSink(const DownloadSink&) = delete;
  DownloadSink& operator=(const DownloadSink&) = delete;

  // Takes one chunk; false when it could not be written (see write_error()).
  bool write(std::string_view chunk);
  // The system's text of a failed write, if one failed.
  [[nodiscard]] const std::optional<std::string>& write_error() const { return write_error_; }

  // Lower-case hex SHA-1 of everything written so far; call once, after the last chunk.
  [[nodiscard]] std::string sha1_hex();

  // Closes the temporary file (creating it for an empty body) and renames it over the target,
  // its data put on the disk first. Throws qm::Error with the system's text. Without `replace`
  // the rename never replaces: a target already there throws TargetExists (the temporary file
  // stays for discard()).
  void commit(bool replace = true);
  // Closes the temporary file (creating it for an empty body) without waiting for the disk, so
  // that commit() may follow on another thread: it then reopens the file to put it on the disk.
  // Throws qm::Error with the system's text.
  void close_unflushed();
  // Closes and deletes the temporary file, if this sink made one.
  void discard();

  [[nodiscard]] const std::filesystem::path& part_path() const { return part_; }

 private:
  bool open();
  void close_file();

  std::filesystem::path target_;
  std::filesystem::path part_;
  std::FILE* file_ = nullptr;
  bool created_ = false;
  bool closed_ = false;  // by close_unflushed(), not yet on the disk
  Sha1 sha1_;
  std::optional<std::string> write_error_;
};

}  // namespace qm
