#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "core/error.hpp"
#include "download/download.hpp"
#include "download/download_pending.hpp"
#include "download/download_target_lock.hpp"

namespace qm {
namespace {

constexpr std::size_t kMaxWorkers = 12;
// Threads that put downloaded files on the disk and rename them, so no download worker waits
// for the disk: a flush costs about as much as a small file's request.
constexpr std::size_t kMaxFinishers = 4;
constexpr std::uint64_t kProgressEvery = 20;
// Presence checks of a large batch are shared among a few threads, each taking runs of items.
constexpr std::size_t kMaxPresenceThreads = 8;
constexpr std::size_t kPresenceRun = 128;

// Shared by a batch's workers and finishers for the length of one download_all call.
struct Batch {
  const HttpSettings& settings;
  const std::vector<const DownloadItem*>& items;  // the ones to fetch
  std::uint64_t total;                            // every item of the batch, present ones included
  std::string_view stage;
  std::string_view text;
  const ProgressSink& progress;
  std::function<void(const std::filesystem::path&)> flush_hook;
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> done{0};
  std::mutex error_mutex;
  std::optional<std::string> error;
  // Downloaded files waiting for their flush and rename.
  std::mutex pending_mutex;
  std::condition_variable pending_ready;
  std::deque<PendingFile> pending;
  bool downloads_over = false;

  bool failed() {
    std::lock_guard lock(error_mutex);
    return error.has_value();
  }
  // The last failure stored wins.
  void fail(std::string text_of_failure) {
    std::lock_guard lock(error_mutex);
    error = std::move(text_of_failure);
  }
  // Counts one more file in place and reports every 20 and the last.
  void count_done() {
    const std::uint64_t d = done.fetch_add(1) + 1;
    if (d == total || d % kProgressEvery == 0) {
      if (progress) progress(stage, d, total, text);
    }
  }
  void hand_on(PendingFile&& file) {
    {
      std::lock_guard lock(pending_mutex);
      pending.push_back(std::move(file));
    }
    pending_ready.notify_one();
  }
  // No more files will be handed on: the finishers end once the queue is empty.
  void end_downloads() {
    {
      std::lock_guard lock(pending_mutex);
      downloads_over = true;
    }
    pending_ready.notify_all();
  }
};

void download_worker(Batch& batch) {
  try {
    // One client per worker: its connection is reused for every item it takes.
    HttpClient client(batch.settings);
    const auto hand_on = [&batch](PendingFile&& file) { batch.hand_on(std::move(file)); };
    for (;;) {
      if (batch.failed()) return;
      const std::size_t i = batch.next.fetch_add(1);
      if (i >= batch.items.size()) return;
      bool handed_on = false;
      try {
        handed_on = download_file_handing_on(client, *batch.items[i], hand_on);
      } catch (const Error& e) {
        batch.fail(e.what());
        return;
      }
      // A file handed on counts once it is in place; one found present counts now.
      if (!handed_on) batch.count_done();
    }
  } catch (const std::exception& e) {
    batch.fail(std::string("download worker failed: ") + e.what());
  } catch (...) {
    batch.fail("download worker failed");
  }
}

// Flushes and renames the files handed on until the downloads are over and none is left. Every
// file handed on is finished, also after a failure: it is complete and verified.
void download_finisher(Batch& batch) {
  for (;;) {
    std::unique_lock lock(batch.pending_mutex);
    batch.pending_ready.wait(lock, [&batch] { return !batch.pending.empty() || batch.downloads_over; });
    if (batch.pending.empty()) return;
    PendingFile file = std::move(batch.pending.front());
    batch.pending.pop_front();
    lock.unlock();
    try {
      if (batch.flush_hook) batch.flush_hook(file.sink->part_path());
      finish_pending(file);
    } catch (const Error& e) {
      batch.fail(e.what());
      continue;
    } catch (const std::exception& e) {
      file.sink->discard();
      batch.fail(std::string("download worker failed: ") + e.what());
      continue;
    }
    batch.count_done();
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

  Batch batch{settings, to_fetch, total, stage, text, progress, download_flush_hook()};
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
  const std::size_t finisher_count = std::min<std::size_t>(to_fetch.size(), kMaxFinishers);
  std::vector<std::thread> finishers;
  finishers.reserve(finisher_count);
  for (std::size_t i = 0; i < finisher_count; ++i) {
    try {
      finishers.emplace_back(download_finisher, std::ref(batch));
    } catch (const std::system_error&) {
      break;  // fewer finishers; this thread finishes what is left below
    }
  }
  for (auto& w : workers) w.join();
  batch.end_downloads();
  // The batch ends only when every downloaded file is in place (or its failure stored).
  download_finisher(batch);
  for (auto& f : finishers) f.join();
  if (batch.error) throw Error(*batch.error);
}

}  // namespace qm
