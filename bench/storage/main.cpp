// Measures `storage_usage` on a generated data folder of 100,000 files in 2,000 folders (20
// instances and the shared folder) against `du -sb` on the same tree, both with a warm cache.
// Prints the best of three runs of each and the ratio (ours / du).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/invoke.hpp"
#include "support/temp_data.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kInstances = 20;
constexpr int kFoldersPerTree = 95;  // per instance; the shared folder gets 100
constexpr int kFilesPerFolder = 50;

void fill(const fs::path& root, int folders, int& files) {
  for (int f = 0; f < folders; ++f) {
    const fs::path dir = root / ("d" + std::to_string(f / 10)) / ("f" + std::to_string(f));
    fs::create_directories(dir);
    for (int i = 0; i < kFilesPerFolder; ++i) {
      std::ofstream(dir / ("file" + std::to_string(i) + ".dat"))
          << std::string(static_cast<std::size_t>(i * 37 % 900), 'x');
      ++files;
    }
  }
}

template <class F>
double best_ms(F&& f) {
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  qm::test::TempHome home;
  const fs::path data = home.data();
  int files = 0;
  fill(data / "shared", 100, files);
  for (int i = 0; i < kInstances; ++i) fill(data / "instances" / ("inst" + std::to_string(i)), kFoldersPerTree, files);
  std::printf("tree: %d files in %d leaf folders\n", files, 100 + kInstances * kFoldersPerTree);

  qm::App app;
  std::uint64_t total = 0;
  const double ours = best_ms([&] {
    const qm::Reply r = qm::test::invoke(app, "storage_usage", qm::Json::object());
    total = r.value["shared"].get<std::uint64_t>();
    for (const auto& i : r.value["instances"]) total += i["size"].get<std::uint64_t>();
  });
  const std::string du = "du -sb '" + data.string() + "' > /dev/null";
  const double theirs = best_ms([&] {
    if (std::system(du.c_str()) != 0) std::printf("du failed\n");
  });
  std::printf("storage_usage: %.1f ms (%llu bytes)\n", ours, static_cast<unsigned long long>(total));
  std::printf("du -sb:        %.1f ms\n", theirs);
  std::printf("ratio (ours / du): %.2f\n", ours / theirs);
  return 0;
}
