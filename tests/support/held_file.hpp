#pragma once
// A file held open without sharing, as another program may hold one on Windows (an editor, a
// virus scanner): no other open of it succeeds while it is held. Other systems have no such
// hold; there `held()` is false.
#include <filesystem>

namespace qm::test {

class HeldFile {
 public:
  explicit HeldFile(const std::filesystem::path& file);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  [[nodiscard]] bool held() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace qm::test
