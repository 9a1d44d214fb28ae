#include "download/download_sink.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>
#include <system_error>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/leftovers.hpp"
#include "core/utf8_text.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace {

// A failure names the file the player will look for (the target, not its private temporary name).
std::string failed_on(const std::filesystem::path& target, const std::string& text) {
  return path_to_string(target) + ": " + text;
}

}  // namespace

bool sha1_matches(std::string_view expected, std::string_view digest) {
  if (expected.size() != digest.size()) return false;
  if (ascii_lower(expected) != ascii_lower(digest)) return false;
  return true;
}

DownloadSink::DownloadSink(std::filesystem::path target) : target_(std::move(target)) {
  if (temporary_name_writer(platform::path_bytes(target_.filename())) == writer_tag()) {
    // Already this writer's own temporary name (a pack read and removed again): written straight,
    // one temporary suffix is enough.
    part_ = target_;
    note_writer_folder(target_.parent_path());
  } else {
    // A long name is shortened, so the temporary name stays a valid file name.
    part_ = temporary_path_for(target_);
  }
}

DownloadSink::~DownloadSink() { close_file(); }

bool DownloadSink::open() {
  // Created exclusively and never through a link.
  std::error_code ec;
  file_ = platform::fopen_exclusive(part_, ec);
  if (file_ == nullptr) {
    write_error_ = failed_on(target_, platform::os_error_text(ec));
    return false;
  }
  created_ = true;
  // Larger writes than the default buffer: fewer system calls for big files.
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  return true;
}

void DownloadSink::close_file() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

bool DownloadSink::write(std::string_view chunk) {
  if (write_error_) return false;
  if (file_ == nullptr && !open()) return false;
  if (!chunk.empty() && std::fwrite(chunk.data(), 1, chunk.size(), file_) != chunk.size()) {
    write_error_ = failed_on(target_, platform::os_error_text(errno));
    return false;
  }
  sha1_.update(chunk.data(), chunk.size());
  return true;
}

std::string DownloadSink::sha1_hex() { return sha1_.hex(); }

void DownloadSink::close_unflushed() {
  if (file_ == nullptr && !closed_ && !open()) throw Error(*write_error_);
  if (file_ == nullptr) return;
  const bool closed = std::fclose(file_) == 0;
  const int close_errno = errno;
  file_ = nullptr;
  if (!closed) throw Error(failed_on(target_, platform::os_error_text(close_errno)));
  closed_ = true;
}

void DownloadSink::commit(bool replace) {
  if (file_ == nullptr && !closed_ && !open()) throw Error(*write_error_);
  // The data is on the disk before the rename makes it the target.
  std::error_code ec;
  if (file_ != nullptr) {
    ec = platform::flush_to_disk(file_);
    const bool closed = std::fclose(file_) == 0;
    const int close_errno = errno;
    file_ = nullptr;
    if (!ec && !closed) ec = std::error_code(close_errno, std::generic_category());
  } else {
    ec = platform::sync_file(part_);
  }
  if (ec) throw Error(failed_on(target_, platform::os_error_text(ec)));
  if (part_ != target_) {
    if (replace) {
      std::filesystem::rename(part_, target_, ec);
    } else {
      ec = platform::rename_no_replace(part_, target_);
      if (ec == std::errc::file_exists) throw TargetExists(failed_on(target_, platform::os_error_text(ec)));
    }
  }
  if (ec) throw Error(failed_on(target_, platform::os_error_text(ec)));
  created_ = false;
  closed_ = false;
}

void DownloadSink::discard() {
  close_file();
  closed_ = false;
  if (created_) {
    (void)platform::remove_file(part_);
    created_ = false;
  }
}

}  // namespace qm
