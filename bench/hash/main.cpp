// hash_files over 300 generated jars of 1-8 MiB, against sha1sum and sha512sum over the same
// files in the same run. The files are written first (so all three read them from the page
// cache), then each tool is timed once. QM_BENCH_FILES changes the number of files.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "content/content_files.hpp"
#include "support/temp_data.hpp"

namespace {

namespace fs = std::filesystem;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a shell command, discarding its output; the wall time in seconds.
double time_command(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system((command + " > /dev/null").c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return seconds_since(start);
}

}  // namespace

int main() {
  // A data folder of its own: the writers' locks and lists never go into the player's.
  const qm::test::TempHome home;
  const int files = std::getenv("QM_BENCH_FILES") ? std::atoi(std::getenv("QM_BENCH_FILES")) : 300;
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("qm-bench-hash-" + std::to_string(rd()));
  fs::create_directories(dir);

  std::mt19937_64 gen(42);
  std::uniform_int_distribution<std::size_t> size_of(1 << 20, 8 << 20);
  std::uint64_t total = 0;
  std::string data;
  for (int i = 0; i < files; ++i) {
    data.resize(size_of(gen));
    for (std::size_t k = 0; k + 8 <= data.size(); k += 8) {
      const std::uint64_t v = gen();
      std::memcpy(data.data() + k, &v, 8);
    }
    std::FILE* f = std::fopen((dir / ("mod-" + std::to_string(i) + ".jar")).c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    total += data.size();
  }
  const double mib = static_cast<double>(total) / (1 << 20);
  std::printf("%d files, %.0f MiB, %u cores\n", files, mib, std::thread::hardware_concurrency());

  // One untimed pass so every tool finds the files in the page cache.
  (void)time_command("cat " + (dir / "*.jar").string());

  auto start = std::chrono::steady_clock::now();
  const auto hashes = qm::hash_folder(dir);
  const double ours = seconds_since(start);
  const std::string all = "'" + dir.string() + "'/*.jar";
  const double sha1sum = time_command("sha1sum " + all);
  const double sha512sum = time_command("sha512sum " + all);

  std::printf("hash_files: %.3f s (%.0f MiB/s, %zu files)\n", ours, mib / ours, hashes.size());
  std::printf("sha1sum:    %.3f s (%.0f MiB/s)\n", sha1sum, mib / sha1sum);
  std::printf("sha512sum:  %.3f s (%.0f MiB/s)\n", sha512sum, mib / sha512sum);
  const double faster = std::min(sha1sum, sha512sum);
  std::printf("hash_files / faster tool: %.2f (aim: at most 1.00)\n", ours / faster);

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
