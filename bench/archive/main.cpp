// Exports a generated instance of 1 GiB in 20,000 files to a .qminst archive and unpacks it into
// a new instance, and compares the wall times with `zip -r` and `unzip` of the same tree in the
// same run. QM_BENCH_MIB changes the size. Everything generated is removed at the end.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "platform/platform.hpp"
#include "support/temp_data.hpp"
#include "transfer/archive_export.hpp"
#include "transfer/unpack_archive.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 20'000;
const std::uint64_t kMiB = std::getenv("QM_BENCH_MIB") ? std::strtoull(std::getenv("QM_BENCH_MIB"), nullptr, 10) : 1024;

// A third each: mod jars (stored in the archive), world region files (random bytes) and config
// text (compresses well).
void generate(const fs::path& inst) {
  const std::size_t each = static_cast<std::size_t>(kMiB * 1024 * 1024 / kFiles);
  std::mt19937_64 gen(7);
  std::string block(each, '\0');
  const std::string words = "enabled=true\nrenderDistance=12\n# a comment line of settings text\n";
  for (int i = 0; i < kFiles; ++i) {
    fs::path p;
    if (i % 3 == 2) {
      for (std::size_t k = 0; k < block.size(); ++k) block[k] = words[(k + i) % words.size()];
      p = inst / "config" / ("mod" + std::to_string(i / 300)) / ("c" + std::to_string(i) + ".toml");
    } else {
      for (std::size_t k = 0; k + 8 <= block.size(); k += 8) {
        const std::uint64_t v = gen();
        std::memcpy(block.data() + k, &v, 8);
      }
      p = i % 3 == 0 ? inst / "mods" / ("m" + std::to_string(i) + ".jar")
                     : inst / "saves" / "World" / "region" / ("r." + std::to_string(i) + ".mca");
    }
    qm::test::write_text(p, block);
  }
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double run_tool(const std::string& program, std::vector<std::string> args, const fs::path& cwd) {
  qm::platform::SpawnOptions opts;
  opts.program = program;
  opts.args = std::move(args);
  opts.cwd = cwd;
  const auto start = Clock::now();
  const auto proc = qm::platform::spawn(opts);
  const auto code = qm::platform::wait_process(proc.pid);
  const double t = seconds_since(start);
  if (!code || *code != 0) std::printf("%s failed\n", program.c_str());
  return t;
}

}  // namespace

int main() {
  // A data folder of its own: the writers' locks and lists never go into the player's.
  const qm::test::TempHome home;
  const fs::path root =
      qm::platform::temp_dir() / ("qm-bench-archive-" + std::to_string(Clock::now().time_since_epoch().count()));
  const fs::path inst = root / "inst";
  std::printf("generating %llu MiB in %d files...\n", static_cast<unsigned long long>(kMiB), kFiles);
  generate(inst);

  const fs::path archive = root / "out.qminst";
  const qm::ArchiveChoice choice{true, true, {"World"}};
  auto start = Clock::now();
  qm::write_instance_archive(archive, inst, "{\"name\":\"bench\"}", choice, {});
  const double export_s = seconds_since(start);
  const auto archive_size = fs::file_size(archive);

  start = Clock::now();
  const auto count = qm::unpack_instance_archive(archive, root / "unpacked", qm::instance_archive_limits(), {});
  const double unpack_s = seconds_since(start);

  const double zip_s =
      run_tool("/usr/bin/zip", {"-q", "-r", (root / "tool.zip").string(), "mods", "config", "saves"}, inst);
  const auto zip_size = fs::file_size(root / "tool.zip");
  fs::create_directories(root / "tool-unpacked");
  const double unzip_s =
      run_tool("/usr/bin/unzip", {"-q", (root / "tool.zip").string(), "-d", (root / "tool-unpacked").string()}, root);

  const double mib = static_cast<double>(kMiB);
  std::printf("export   %7.2f s  %7.1f MiB/s  archive %llu bytes\n", export_s, mib / export_s,
              static_cast<unsigned long long>(archive_size));
  std::printf("zip -r   %7.2f s  %7.1f MiB/s  archive %llu bytes\n", zip_s, mib / zip_s,
              static_cast<unsigned long long>(zip_size));
  std::printf("unpack   %7.2f s  %7.1f MiB/s  %llu files\n", unpack_s, mib / unpack_s,
              static_cast<unsigned long long>(count));
  std::printf("unzip    %7.2f s  %7.1f MiB/s\n", unzip_s, mib / unzip_s);
  std::printf("export / zip -r = %.2f, unpack / unzip = %.2f\n", export_s / zip_s, unpack_s / unzip_s);

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
