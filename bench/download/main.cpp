// Downloads 4,000 small files and 50 larger ones from a loopback server that waits 20 ms before
// every answer, and compares the wall time with the floor that 12 workers allow:
// requests × 20 ms / 12. The same requests are then made again by 12 threads that only read
// the answers and write nothing: the floor as this machine reaches it at the moment, which a
// busy machine raises. QM_BENCH_DELAY (milliseconds) changes the wait, e.g. 0 to see the
// program's own cost per request.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "download/download.hpp"
#include "launch/loader_checksum.hpp"
#include "support/fake_server.hpp"
#include "support/temp_data.hpp"

namespace {

constexpr int kSmall = 4000;
constexpr int kLarge = 50;
constexpr std::size_t kSmallSize = 2 * 1024;
constexpr std::size_t kLargeSize = 2 * 1024 * 1024;
const int kDelayMs = std::getenv("QM_BENCH_DELAY") ? std::atoi(std::getenv("QM_BENCH_DELAY")) : 20;
constexpr int kWorkers = 12;

std::string content(std::size_t size, int seed) {
  std::string s(size, '\0');
  std::mt19937 gen(static_cast<unsigned>(seed));
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

std::string sha1_of(const std::string& data) { return qm::loader_checksum::sha1_hex(data); }

}  // namespace

int main() {
  // A data folder of its own: the writers' locks and lists never go into the player's.
  const qm::test::TempHome home;
  namespace fs = std::filesystem;
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("qm-bench-download-" + std::to_string(rd()));

  qm::test::FakeServer srv;
  std::vector<qm::DownloadItem> items;
  std::vector<std::string> bodies;
  for (int i = 0; i < kSmall + kLarge; ++i) {
    const bool large = i >= kSmall;
    bodies.push_back(content(large ? kLargeSize : kSmallSize, i));
    const std::string path = (large ? "/large/" : "/small/") + std::to_string(i);
    items.push_back(qm::DownloadItem{path, dir / path.substr(1), sha1_of(bodies.back()), bodies.back().size()});
  }
  // One route for all files: the server matches routes one by one, so 4,050 routes would cost
  // it more per request than the client spends.
  srv.get(R"(/(small|large)/(\d+))", [&bodies](const httplib::Request& req, httplib::Response& res) {
    const auto i = static_cast<std::size_t>(std::stoul(req.matches[2]));
    if (i >= bodies.size()) {
      res.status = 404;
      return;
    }
    res.set_content(bodies[i], "application/octet-stream");
  });
  srv.delay_all(std::chrono::milliseconds(kDelayMs));
  srv.start();
  for (auto& item : items) item.url = srv.url(item.url);

  std::uint64_t reports = 0;
  const auto start = std::chrono::steady_clock::now();
  try {
    qm::download_all(qm::HttpSettings{}, items, "assets", "Downloading game assets",
                     [&](std::string_view, std::uint64_t, std::uint64_t, std::string_view) { ++reports; });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "download failed: %s\n", e.what());
    fs::remove_all(dir);
    return 1;
  }
  const double wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const int requests = srv.total_hits();
  const double floor_ms = static_cast<double>(requests) * kDelayMs / kWorkers;
  std::printf("files:    %d small (%zu bytes) + %d large (%zu bytes)\n", kSmall, kSmallSize, kLarge, kLargeSize);
  std::printf("requests: %d (progress reports: %llu)\n", requests, static_cast<unsigned long long>(reports));
  std::printf("wall:     %.0f ms\n", wall_ms);
  std::printf("floor:    %.0f ms (requests x %d ms / %d workers)\n", floor_ms, kDelayMs, kWorkers);
  std::printf("ratio:    %.3f (target at most 1.10)\n", wall_ms / floor_ms);

  // The same requests by 12 threads that keep nothing: what the server and the network allow.
  std::atomic<std::size_t> next{0};
  const auto requests_only = std::chrono::steady_clock::now();
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kWorkers; ++t) {
      threads.emplace_back([&] {
        qm::HttpClient client(qm::HttpSettings{});
        for (std::size_t i = next.fetch_add(1); i < items.size(); i = next.fetch_add(1)) {
          (void)client.send(qm::HttpRequest{.url = items[i].url}, [](std::string_view) { return true; });
        }
      });
    }
    for (auto& t : threads) t.join();
  }
  const double measured_floor_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requests_only).count();
  std::printf("requests only: %.0f ms (%.3f of the floor); wall against it: %.3f\n", measured_floor_ms,
              measured_floor_ms / floor_ms, wall_ms / measured_floor_ms);

  // For comparison, the same files into another folder by 12 threads that each flush and rename
  // every file themselves before taking the next request (the single-file path).
  const fs::path inline_dir = dir.string() + "-inline";
  std::vector<qm::DownloadItem> inline_items = items;
  for (auto& item : inline_items) item.path = inline_dir / item.path.lexically_relative(dir);
  next = 0;
  const auto inline_start = std::chrono::steady_clock::now();
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kWorkers; ++t) {
      threads.emplace_back([&] {
        qm::HttpClient client(qm::HttpSettings{});
        for (std::size_t i = next.fetch_add(1); i < inline_items.size(); i = next.fetch_add(1)) {
          try {
            qm::download_file(client, inline_items[i]);
          } catch (const std::exception& e) {
            std::fprintf(stderr, "download failed: %s\n", e.what());
            std::exit(1);
          }
        }
      });
    }
    for (auto& t : threads) t.join();
  }
  const double inline_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inline_start).count();
  std::printf("flushed in the workers: %.0f ms (ratio %.3f)\n", inline_ms, inline_ms / floor_ms);
  fs::remove_all(inline_dir);

  // A second pass over the complete set makes no request at all (skip by size).
  const auto again = std::chrono::steady_clock::now();
  qm::download_all(qm::HttpSettings{}, items, "assets", "", {});
  std::printf("second pass: %.0f ms, %d new requests\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - again).count(),
              srv.total_hits() - requests - 2 * static_cast<int>(items.size()));
  fs::remove_all(dir);
  return 0;
}
