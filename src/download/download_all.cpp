#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "core/error.hpp"
#include "download/download.hpp"
#include "download/download_target_lock.hpp"

namespace qm {
namespace {

constexpr std::size_t kMaxWorkers = 12;
constexpr std::uint64_t kProgressEvery = 20;
// Presence checks of a large batch are shared among a few threads, each taking runs of items.
constexpr std::size_t kMaxPresenceThreads = 8;
constexpr std::size_t kPresenceRun = 128;

// Shared by a batch's workers for the length of one download_all call.
struct Batch {
  const HttpSettings& settings;
  const std::vector<const DownloadItem*>& items;  // the ones to fetch
  std::uint64_t total;                            // every item of the batch, present ones included
  std::string_view stage;
  std::string_view text;
  const ProgressSink& progress;
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> done{0};
  std::mutex error_mutex;
  std::optional<std::string> error;

  bool failed() {
    std::lock_guard lock(error_mutex);
    return error.has_value();
  }
  // The last failure stored wins.
  void fail(std::string text_of_failure) {
    std::lock_guard lock(error_mutex);
    error = std::move(text_of_failure);
  }
};

void download_worker(Batch& batch) {
  try {
    // One client per worker: its connection is reused for every item it takes.
    HttpClient client(batch.settings);
    const std::uint64_t total = batch.total;
    for (;;) {
      if (batch.failed()) return;
      const std::size_t i = batch.next.fetch_add(1);
      if (i >= batch.items.size()) return;
      try {
        download_file(client, *batch.items[i]);
      } catch (const Error& e) {
        batch.fail(e.what());
        return;
      }
      const std::uint64_t d = batch.done.fetch_add(1) + 1;
      if (d == total || d % kProgressEvery == 0) {
        if (batch.progress) batch.progress(batch.stage, d, total, batch.text);
      }
    }
  } catch (const std::exception& e) {
    batch.fail(std::string("download worker failed: ") + e.what());
  } catch (...) {
    batch.fail("download worker failed");
  }
}

// The items in their order, each target path once (the first item for it is kept).
std::vector<const DownloadItem*> unique_targets(const std::vector<DownloadItem>& items) {
  std::unordered_set<std::string> seen;
  seen.reserve(items.size());
  std::vector<const DownloadItem*> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    if (seen.insert(download_target_key(item.path)).second) out.push_back(&item);
  }
  return out;
}

// Whether each item's file is present. A second launch looks up thousands of asset files and each
// look-up walks its path in the kernel, so a large batch is checked on a few threads at once; the
// calling thread takes part, and a helper that cannot start only leaves more to the others.
std::vector<char> presence(const std::vector<const DownloadItem*>& items) {
  std::vector<char> present(items.size(), 0);
  std::atomic<std::size_t> next{0};
  const auto check = [&] {
    for (;;) {
      const std::size_t start = next.fetch_add(kPresenceRun);
      if (start >= items.size()) return;
      const std::size_t end = std::min(start + kPresenceRun, items.size());
      for (std::size_t i = start; i < end; ++i) present[i] = download_present(*items[i]) ? 1 : 0;
    }
  };
  const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  const std::size_t threads = std::min({kMaxPresenceThreads, cores, items.size() / (4 * kPresenceRun) + 1});
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (std::size_t i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(check);
    } catch (const std::system_error&) {
      break;
    }
  }
  check();
  for (auto& h : helpers) h.join();
  return present;
}

}  // namespace

void download_all(const HttpSettings& settings, const std::vector<DownloadItem>& items, std::string_view stage,
                  std::string_view text, const ProgressSink& progress) {
  if (items.empty()) return;
  const std::vector<const DownloadItem*> batch_items = unique_targets(items);
  const std::uint64_t total = batch_items.size();
  if (progress) progress(stage, 0, total, text);

  // Files already in place are counted here, one metadata look-up each, so a batch that finds
  // everything present (a second launch) starts no download worker and opens no connection.
  const std::vector<char> is_present = presence(batch_items);
  std::vector<const DownloadItem*> to_fetch;
  std::uint64_t present = 0;
  for (std::size_t i = 0; i < batch_items.size(); ++i) {
    if (is_present[i] == 0) {
      to_fetch.push_back(batch_items[i]);
      continue;
    }
    ++present;
    if (progress && (present == total || present % kProgressEvery == 0)) progress(stage, present, total, text);
  }
  if (to_fetch.empty()) return;

  Batch batch{settings, to_fetch, total, stage, text, progress};
  batch.done = present;
  const std::size_t count = std::min<std::size_t>(to_fetch.size(), kMaxWorkers);
  std::vector<std::thread> workers;
  workers.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    try {
      workers.emplace_back(download_worker, std::ref(batch));
    } catch (const std::system_error& e) {
      // Stop taking items; the workers already running finish what they hold.
      batch.fail(std::string("could not start a download worker: ") + e.what());
      break;
    }
  }
  for (auto& w : workers) w.join();
  if (batch.error) throw Error(*batch.error);
}

}  // namespace qm
