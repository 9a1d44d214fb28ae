// Backs up a generated world of 1 GiB in 20,000 files with the launcher's backup and compares the
// wall time with `cp -r` of the same tree in the same run (each measured twice, alternating, the
// best of each kept). QM_BENCH_MIB changes the world's size. Everything generated is removed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "core/data_dir.hpp"
#include "instances/backups.hpp"
#include "platform/platform.hpp"
#include "support/temp_data.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// With 100 files to a folder this makes 200 region folders, numbered 0 to 199.
constexpr int kFiles = 20'000;
constexpr int kFilesPerFolder = 100;
// Read once at startup as a decimal number. Text that isn't a number parses as 0, which gives a
// world of empty files.
const std::uint64_t kMiB = std::getenv("QM_BENCH_MIB") ? std::strtoull(std::getenv("QM_BENCH_MIB"), nullptr, 10) : 1024;

// A world-like tree: region folders of 100 files each, two levels deep.
void generate(const fs::path& world) {
  const std::uint64_t total = kMiB * 1024 * 1024;
  // Integer division drops the remainder: 1024 MiB is 1,073,741,824 bytes, so each file gets
  // 53,687 and the world ends 1,824 bytes short of the full size.
  const std::size_t each = static_cast<std::size_t>(total / kFiles);
  // The fixed seed gives every run the same bytes, and the generator runs on from file to file, so
  // contents differ between files.
  std::mt19937_64 gen(42);
  std::string block(each, '\0');
  for (int i = 0; i < kFiles; ++i) {
    // Fills whole 8-byte words only; a 53,687-byte block keeps its last 7 bytes as zeros.
    for (std::size_t k = 0; k + 8 <= block.size(); k += 8) {
      const std::uint64_t v = gen();
      std::memcpy(block.data() + k, &v, 8);
    }
    // File 12345 falls in folder 123 and lands at dim3/region123/r.12345.mca.
    const int folder = i / kFilesPerFolder;
    const fs::path p = world / ("dim" + std::to_string(folder % 4)) / ("region" + std::to_string(folder)) /
                       ("r." + std::to_string(i) + ".mca");
    qm::test::write_text(p, block);
  }
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The time covers starting the process as well as the copy. The target must not exist yet, since
// cp -r would otherwise copy into it, one level deeper.
double time_cp(const fs::path& from, const fs::path& to) {
  qm::platform::SpawnOptions opts;
  opts.program = "/bin/cp";
  opts.args = {"-r", from.string(), to.string()};
  const auto start = Clock::now();
  const auto proc = qm::platform::spawn(opts);
  const auto code = qm::platform::wait_process(proc.pid);
  const double t = seconds_since(start);
  // A failed copy is only reported; its time is still returned and counts towards the best.
  if (!code || *code != 0) std::printf("cp -r failed\n");
  return t;
}

double time_backup(const fs::path& instance_backups) {
  const auto start = Clock::now();
  const std::string made = qm::backup_world("bench", "World");
  // The clock stops before the clean-up, so deleting the backup isn't measured.
  const double t = seconds_since(start);
  std::error_code ec;
  fs::remove_all(made, ec);
  // Clears the whole backups folder so that the second round starts from the same state as the
  // first.
  fs::remove_all(instance_backups, ec);
  return t;
}

}  // namespace

int main() {
  qm::test::TempHome home;
  const fs::path instance = home.data() / "instances" / "bench";
  const fs::path world = instance / "saves" / "World";
  std::printf("generating %llu MiB in %d files...\n", static_cast<unsigned long long>(kMiB), kFiles);
  generate(world);
  std::printf("world: %llu bytes\n", static_cast<unsigned long long>(qm::dir_size(world)));

  double best_backup = 1e9;
  double best_cp = 1e9;
  for (int round = 0; round < 2; ++round) {
    const fs::path cp_target = home.root() / "cp-copy";
    const double c = time_cp(world, cp_target);
    std::error_code ec;
    // Has to happen before the next round, because cp needs a fresh target.
    fs::remove_all(cp_target, ec);
    const double b = time_backup(instance / "backups");
    std::printf("round %d: backup_world %.2f s, cp -r %.2f s\n", round + 1, b, c);
    // Keeping the minimum leaves out a round slowed by other work on the machine.
    best_backup = std::min(best_backup, b);
    best_cp = std::min(best_cp, c);
  }
  std::printf("backup_world: %.2f s\ncp -r:        %.2f s\nratio:        %.2fx (aim: within 1.2x)\n", best_backup,
              best_cp, best_backup / best_cp);
  return 0;
}
