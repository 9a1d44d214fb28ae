#pragma once
// A tiny tmpfs mounted on a folder for the life of the object, to see a full disk for real. Only
// root may mount one; tests skip when `mounted()` is false. Linux only.
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

namespace qm::test {

class SmallDisk {
 public:
  explicit SmallDisk(std::filesystem::path at, const char* size = "size=64k") : at_(std::move(at)) {
    std::filesystem::create_directories(at_);
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", at_.c_str(), "tmpfs", 0, size) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  [[nodiscard]] bool mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace qm::test
