// Reading the end of a 4 GiB log (a sparse file with 1 MiB of log lines at its end) against a
// 1 MiB log: time per call of the launch-log follower's first read, the Logs tab's read and the
// upload's preparation (tail, UTF-8 check, token mask). The aim is the same time for both sizes.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "core/secret_mask.hpp"
#include "core/utf8_text.hpp"
#include "instances/log_files.hpp"
#include "instances/log_upload.hpp"

namespace {

namespace fs = std::filesystem;

// The ULL suffix matters: 4 << 30 doesn't fit in a 32-bit int.
constexpr std::uint64_t kBig = 4ULL << 30;
constexpr std::uint64_t kSmall = 1ULL << 20;
constexpr int kCalls = 200;

// Builds numbered lines until there are at least `size` bytes, then cuts to exactly that length,
// so the last line may be incomplete. The accented letters put two-byte UTF-8 sequences into the
// text.
std::string log_lines(std::size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i) {
    s += "[12:34:56] [Render thread/INFO]: Loaded chunk " + std::to_string(i) + " of world \xC3\xA9t\xC3\xA9 in " +
         std::to_string(i % 97) + " ms\n";
  }
  s.resize(size);
  return s;
}

// Needs `size` to be at least the tail's length, since the unsigned subtraction would wrap round.
// With equal sizes the file holds nothing but the tail.
void write_log(const fs::path& p, std::uint64_t size, const std::string& tail) {
  fs::create_directories(p.parent_path());
  { std::ofstream(p, std::ios::binary | std::ios::trunc); }
  // For the big log this extends the empty file to 4,293,918,720 bytes that read as zeros, without
  // writing them.
  fs::resize_file(p, size - tail.size());
  // Append mode puts the text after the gap; opening with truncation would throw the gap away.
  std::ofstream out(p, std::ios::binary | std::ios::app);
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

// Returns the mean over kCalls timed calls, with the first call left out.
double micros_per_call(const std::function<std::size_t()>& call) {
  std::size_t sink = call();  // warm the page cache
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i) sink += call();
  const auto spent = std::chrono::steady_clock::now() - start;
  // Using the sum keeps the calls' results needed, and shows when every read came back empty.
  if (sink == 0) std::puts("(nothing read)");
  return std::chrono::duration<double, std::micro>(spent).count() / kCalls;
}

}  // namespace

int main() {
  std::random_device rd;
  const fs::path home = fs::temp_directory_path() / ("qm-bench-logs-" + std::to_string(rd()));
  ::setenv("APPDATA", home.c_str(), 1);
  const std::string tail = log_lines(kSmall);
  // The readers below are given just an instance id, so the logs must sit where the launcher looks
  // for them under APPDATA.
  const fs::path data = home / "com.ostrevik.quillmora" / "instances";
  // Both instances get the same tail, so the two columns differ only in file size.
  write_log(data / "big00001" / "logs" / "launcher.log", kBig, tail);
  write_log(data / "big00001" / "logs" / "latest.log", kBig, tail);
  write_log(data / "small001" / "logs" / "launcher.log", kSmall, tail);
  write_log(data / "small001" / "logs" / "latest.log", kSmall, tail);

  std::printf("log tails, %d calls each, microseconds per call\n", kCalls);
  std::printf("%-44s %12s %12s\n", "", "1 MiB log", "4 GiB log");
  struct Case {
    const char* name;
    // Takes the instance id, so one function serves both sizes.
    std::function<std::size_t(const char* id)> call;
  };
  const Case cases[] = {
      {"read_log, first read (last 65,536 bytes)",
       [](const char* id) { return qm::read_log(id, std::nullopt).text.size(); }},
      {"read_log_file (last 300,000 bytes)",
       [](const char* id) {
         return qm::read_log_tail(qm::log_file_path(id, "log", "latest.log", qm::LogUse::show), qm::LogUse::show)
             .size();
       }},
      {"upload text (last 400,000 bytes, masked)",
       [&](const char* id) {
         // This path is built from the instance folder rather than the id, hence the capture of
         // `data`.
         const auto bytes = qm::read_file_tail(qm::launch_log_path(data / id), qm::kLaunchLogUploadTail);
         return qm::mask_secrets(qm::utf8_lossy(*bytes)).size();
       }},
  };
  for (const Case& c : cases) {
    const double small = micros_per_call([&] { return c.call("small001"); });
    const double big = micros_per_call([&] { return c.call("big00001"); });
    std::printf("%-44s %12.1f %12.1f\n", c.name, small, big);
  }
  // With an error code, a failed removal doesn't throw after the results are printed.
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
