#pragma once
// Last-write times of files and folders for tests on every system. The Windows C library behind
// std::filesystem sets only regular files' times, and none before 1970; there the time is set
// through the system's own call, which takes both.
#include <chrono>
#include <cstdint>
#include <filesystem>

namespace qm::test {

// Sets the last-write time of a file or folder. Fails the test when it cannot.
void set_write_time(const std::filesystem::path& p, std::chrono::system_clock::time_point t);

// The same, in seconds since 1970 (negative: before).
inline void set_write_time(const std::filesystem::path& p, std::int64_t unix_seconds) {
  set_write_time(p, std::chrono::system_clock::time_point(std::chrono::seconds(unix_seconds)));
}

}  // namespace qm::test
