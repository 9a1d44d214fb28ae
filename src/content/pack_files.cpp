#include "content/pack_files.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string_view>

#include "content/cdn.hpp"
#include "content/parallel.hpp"
#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "download/download.hpp"
#include "download/download_sink.hpp"

namespace qm {
namespace {

constexpr std::size_t kMaxWorkers = 12;
constexpr int kRounds = 3;
constexpr std::uint64_t kProgressEvery = 20;

// "scheme://host[:port]" of an address.
std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, url.find('/', scheme_end + 3)));
}

// Why the file could not be had: the one address's reason, or each address's reason in the
// pack's order, each led by its address unless its text names it already.
std::string failures_text(const std::vector<std::string>& urls, const std::vector<std::string>& reasons) {
  if (urls.empty()) return "no address";
  if (urls.size() == 1) return reasons.front();
  std::string out;
  for (std::size_t u = 0; u < urls.size(); ++u) {
    if (!out.empty()) out += "; ";
    if (reasons[u].find(urls[u]) == std::string::npos) out += urls[u] + ": ";
    out += reasons[u];
  }
  return out;
}

}  // namespace

void download_pack_files(const HttpSettings& settings, const std::vector<PackFile>& files,
                         const std::vector<PackPrefix>& allowed, std::uint64_t max_bytes,
                         const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
  if (files.empty()) return;
  const std::uint64_t total = files.size();
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> written{0};
  std::atomic<bool> over{false};
  std::mutex progress_mutex;
  const auto report = [&](std::uint64_t d) {
    if (!progress) return;
    std::lock_guard lock(progress_mutex);
    progress(d, total);
  };
  report(0);

  // Hosts that let a request run into the read time-out: asked last for the rest of the install,
  // so a mirror that never answers costs its wait once, not once per file.
  std::mutex slow_mutex;
  std::set<std::string> slow_hosts;
  const auto is_slow = [&](const std::string& url) {
    std::lock_guard lock(slow_mutex);
    return slow_hosts.contains(origin_of(url));
  };

  for_each_parallel(files.size(), kMaxWorkers, [&](std::size_t i) {
    const PackFile& f = files[i];
    const DownloadItem probe{f.urls.empty() ? std::string() : f.urls.front(), f.target, f.sha1, f.size};
    if (!download_present(probe)) {
      std::error_code ec;
      std::filesystem::create_directories(f.target.parent_path(), ec);
      throw_if(ec);
      bool fetched = false;
      // Each address's last failure, by its place in the pack's list.
      std::vector<std::string> reasons(f.urls.size());
      // An address refused for certain (a redirect off the allowed prefixes, a body longer than
      // the pack claims) is not asked again.
      std::vector<bool> refused(f.urls.size(), false);
      const auto any_left = [&] { return std::find(refused.begin(), refused.end(), false) != refused.end(); };
      for (int round = 0; round < kRounds && !fetched && any_left(); ++round) {
        // The pack's order, with the addresses of hosts that timed out moved to the end.
        std::vector<std::size_t> order(f.urls.size());
        for (std::size_t u = 0; u < order.size(); ++u) order[u] = u;
        std::stable_partition(order.begin(), order.end(), [&](std::size_t u) { return !is_slow(f.urls[u]); });
        for (std::size_t k = 0; k < order.size() && !fetched; ++k) {
          const std::size_t u = order[k];
          if (refused[u]) continue;
          std::uint64_t mine = 0;
          bool too_long = false;
          const auto gate = [&](std::size_t n) {
            // Reading stops at the size the pack claims.
            if (f.size && mine + n > *f.size) {
              too_long = true;
              return false;
            }
            if (written.fetch_add(n) + n > max_bytes) {
              over = true;
              written.fetch_sub(n);
              return false;
            }
            mine += n;
            return true;
          };
          try {
            fetch_to_file(
                settings, f.urls[u], redirect_targets(f.urls[u], allowed), f.target,
                [&](const FetchedFile& got) -> std::optional<std::string> {
                  if (!sha1_matches(f.sha1, got.sha1)) return std::string("checksum mismatch");
                  if (f.size && got.size != *f.size) return std::string("size mismatch");
                  return std::nullopt;
                },
                gate);
            fetched = true;
          } catch (const Error& e) {
            written.fetch_sub(mine);
            if (over) throw Error("The pack's files are larger than they claim");
            refused[u] = too_long || dynamic_cast<const DownloadRefused*>(&e) != nullptr;
            if (dynamic_cast<const DownloadTimedOut*>(&e) != nullptr) {
              std::lock_guard lock(slow_mutex);
              slow_hosts.insert(origin_of(f.urls[u]));
            }
            std::string reason =
                too_long ? "larger than the " + std::to_string(*f.size) + " bytes the pack gives" : e.text();
            // The text names the address already; keep only what went wrong.
            if (reason.starts_with("Download failed: ")) reason.erase(0, 17);
            reasons[u] = std::move(reason);
          }
        }
      }
      if (!fetched) throw Error("Could not download " + f.path + " (" + failures_text(f.urls, reasons) + ")");
    }
    const std::uint64_t d = done.fetch_add(1) + 1;
    if (d == total || d % kProgressEvery == 0) report(d);
  });
}

}  // namespace qm
