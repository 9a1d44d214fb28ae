#pragma once
// A temporary home for one test: APPDATA, LOCALAPPDATA, USERPROFILE and TEMP point into a
// fresh folder that is removed afterwards.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace qm {
namespace fs = std::filesystem;
}  // namespace qm

namespace qm::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  [[nodiscard]] const fs::path& root() const { return root_; }
  // Where data_dir() lands.
  [[nodiscard]] fs::path data() const;

 private:
  fs::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// A GoogleTest fixture holding a TempHome.
class TempHomeTest : public ::testing::Test {
 protected:
  TempHome home;
};

// Writes a file, creating its folders.
void write_text(const fs::path& p, std::string_view text);
// Reads a whole file ("" when missing).
[[nodiscard]] std::string read_text(const fs::path& p);

// Polls `pred` until it holds or `timeout` passes.
bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The number a file holds: decimal digits, optionally followed by one line end. nullopt while the
// file is missing or holds anything else (a writer that has not finished).
[[nodiscard]] std::optional<long> number_in(const fs::path& p);
// Waits until `p` holds a number (as `number_in`), at most `timeout`.
[[nodiscard]] std::optional<long> wait_for_number(const fs::path& p,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace qm::test
