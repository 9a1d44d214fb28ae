#pragma once
// One lock per target file within this process, so two batches that fetch the same file at the
// same time (two launches of one game version) take turns on its ".part" file instead of
// writing into each other's.
#include <filesystem>
#include <memory>
#include <string>

namespace qm {

// The text that identifies a target file: its absolute, normalised path.
[[nodiscard]] std::string download_target_key(const std::filesystem::path& target);

// Held from the download of a file until it is in place. It may be handed to another thread and
// released there (a downloaded file is flushed and renamed off the download worker).
class TargetLock {
 public:
  // Waits until no other download in this process holds `target`.
  explicit TargetLock(const std::filesystem::path& target);
  ~TargetLock();
  TargetLock(TargetLock&& other) noexcept;
  TargetLock& operator=(TargetLock&&) = delete;
  TargetLock(const TargetLock&) = delete;
  TargetLock& operator=(const TargetLock&) = delete;

  struct Slot;

 private:
  std::string key_;
  std::shared_ptr<Slot> slot_;
};

}  // namespace qm
