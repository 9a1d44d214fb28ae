// Launch preparation of a synthetic version with 4,000 asset objects and 60 libraries served from
// loopback: the cold preparation (empty data folder, everything downloaded) and the warm one
// (everything in place: one manifest request, then presence checks only), each the median of
// several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "launch/prepare.hpp"
#include "unit/launch/prepare_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// With the sizes used in grow, the version holds 60 x 64 KiB = 3,840 KiB of libraries and 4,000 x
// 1 KiB of assets, so the two kinds weigh about the same in bytes but differ greatly in file
// count.
constexpr int kLibraries = 60;
constexpr int kAssets = 4000;
// QM_BENCH_COLD_RUNS and QM_BENCH_WARM_RUNS change the number of runs (e.g. many warm runs
// under a profiler).
int runs(const char* name, int fallback) {
  // Text that atoi reads as zero or less gives the fallback, so both run counts are at least 1.
  // The warm runs' folder, the median and the divisions by kWarmRuns rely on that.
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}
const int kColdRuns = runs("QM_BENCH_COLD_RUNS", 5);
const int kWarmRuns = runs("QM_BENCH_WARM_RUNS", 15);

// The same size and seed give the same bytes in every run of the benchmark, because the output of
// mt19937 is fixed by the standard. The cast keeps only part of each generated number.
std::string content(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  std::mt19937 gen(seed);
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

// The mirror's version, grown to the benchmark's size.
void grow(qm::test::FakeMirror& mirror) {
  qm::Json libraries = qm::Json::array();
  for (int i = 0; i < kLibraries; ++i) {
    const std::string n = std::to_string(i);
    libraries.push_back({{"name", "org.bench:lib" + n + ":1.0"},
                         {"downloads",
                          {{"artifact", mirror.artifact("org/bench/lib" + n + "/1.0/lib" + n + "-1.0.jar",
                                                        content(64 * 1024, 1000U + i))}}}});
  }
  mirror.version["libraries"] = libraries;

  qm::Json objects = qm::Json::object();
  for (int i = 0; i < kAssets; ++i) {
    // The loop index is the seed, so the objects get differing bodies and hashes instead of
    // sharing one.
    const std::string body = content(1024, static_cast<unsigned>(i));
    const std::string hash = qm::test::sha1_of(body);
    // The folder is the first two hex digits of the hash: a hash starting "ab12" is served below
    // "/objects/ab/".
    mirror.serve("/objects/" + hash.substr(0, 2) + "/" + hash, body);
    objects["minecraft/bench/object" + std::to_string(i) + ".ogg"] = {{"hash", hash}, {"size", body.size()}};
  }
  // Serialised once: the same text is served, hashed and measured, so the declared sha1 and size
  // match the bytes sent.
  const std::string index = qm::Json{{"objects", objects}}.dump();
  mirror.serve("/indexes/19.json", index);
  mirror.version["assetIndex"] = {{"id", "19"},
                                  {"url", mirror.srv.url("/indexes/19.json")},
                                  {"sha1", qm::test::sha1_of(index)},
                                  {"size", index.size()}};
  // Must stay after both changes to mirror.version above.
  mirror.publish();
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's run order alone. The list must not be empty.
void print(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  // The median is the element at half the count: the 8th of 15 sorted times. An even count takes
  // the upper middle one, the 3rd of 4, without averaging.
  std::printf("%s: median %.1f ms over %zu runs (min %.1f, max %.1f)\n", what, times[times.size() / 2], times.size(),
              times.front(), times.back());
}

}  // namespace

int main() {
  std::random_device rd;
  const fs::path root = fs::temp_directory_path() / ("qm-bench-prepare-" + std::to_string(rd()));
  fs::create_directories(root);
  int status = 0;
  {
    // The inner block ends the mirror, then the guard, before the folder is removed below.
    qm::test::EnvGuard env;
    qm::test::FakeMirror mirror(env, root);
    grow(mirror);

    qm::LaunchParams params;
    params.instance_id = "bench";
    params.mc_version = mirror.mc();
    params.loader = "Vanilla";
    params.ram_mb = 2048;
    params.username = "Bench";
    const qm::ProgressSink quiet = [](std::string_view, std::uint64_t, std::uint64_t, std::string_view) {};

    try {
      std::vector<double> cold;
      // Each run gets a new folder, cold0, cold1 and so on, so it finds nothing left by the one
      // before.
      for (int i = 0; i < kColdRuns; ++i) {
        const auto start = Clock::now();
        (void)qm::prepare_launch(root / ("cold" + std::to_string(i)), params, quiet);
        cold.push_back(ms_since(start));
      }
      // The first cold run has already filled this folder.
      const fs::path warm_data = root / "cold0";
      std::vector<double> warm;
      // Taken after the cold runs, so the difference printed below counts warm requests only.
      const std::size_t before = mirror.paths().size();
      // Processor time of the whole process (the mirror's one answer included): a figure that a
      // busy machine disturbs less than the wall time.
      const std::clock_t cpu_start = std::clock();
      for (int i = 0; i < kWarmRuns; ++i) {
        const auto start = Clock::now();
        (void)qm::prepare_launch(warm_data, params, quiet);
        warm.push_back(ms_since(start));
      }
      // Ticks become milliseconds, then an average: 3 seconds over 15 runs gives 200 ms.
      const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC / kWarmRuns;
      std::printf("synthetic version: %d libraries, %d asset objects, loopback\n", kLibraries, kAssets);
      print("cold preparation", cold);
      print("warm preparation", warm);
      std::printf("processor time per warm preparation: %.1f ms\n", cpu_ms);
      std::printf("requests per warm preparation: %.1f\n",
                  static_cast<double>(mirror.paths().size() - before) / kWarmRuns);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "preparation failed: %s\n", e.what());
      status = 1;
    }
  }
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing or changing the exit status.
  fs::remove_all(root, ec);
  return status;
}
