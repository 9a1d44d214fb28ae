#pragma once
// Helpers shared by the log tests: an instance folder in a temporary home, files of a known
// pattern, file dates, sparse files and the bytes this process has read.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/app.hpp"
#include "core/json.hpp"
#include "support/file_times.hpp"
#include "support/invoke.hpp"
#include "support/temp_data.hpp"

namespace qm::test {

// Text whose every byte tells its position: byte i is 'a' + i % 23, with a line feed every 61 bytes.
inline std::string pattern(std::uint64_t from, std::uint64_t to) {
  std::string s;
  s.reserve(static_cast<std::size_t>(to - from));
  for (std::uint64_t i = from; i < to; ++i) s += i % 61 == 60 ? '\n' : static_cast<char>('a' + i % 23);
  return s;
}

inline void append_text(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::app);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A file of `size` bytes that holds only `tail` at its end; the rest is a hole (no disk space).
inline void write_sparse(const fs::path& p, std::uint64_t size, std::string_view tail) {
  fs::create_directories(p.parent_path());
  { std::ofstream(p, std::ios::binary | std::ios::trunc); }
  fs::resize_file(p, size - tail.size());
  append_text(p, tail);
}

// Sets a file's last-write time to now plus `offset`.
inline void age_file(const fs::path& p, std::chrono::seconds offset) {
  set_write_time(p, std::chrono::system_clock::now() + offset);
}

constexpr std::chrono::seconds kDay{86'400};

// Bytes this process has read through the system so far (Linux "rchar"), when the system tells.
inline std::optional<std::uint64_t> bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return std::nullopt;
}

// A temporary home with one instance folder.
class LogsTest : public TempHomeTest {
 protected:
  static constexpr const char* kId = "inst0001";
  // The arguments go through their text, as a page's request does (whole numbers become unsigned).
  Reply call(const std::string& name, const Json& args) { return invoke(app, name, parse_json(args.dump())); }
  [[nodiscard]] fs::path inst() const { return home.data() / "instances" / kId; }
  [[nodiscard]] fs::path launch_log() const { return inst() / "logs" / "launcher.log"; }
  App app;
};

}  // namespace qm::test
