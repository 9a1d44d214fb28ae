#pragma once
// The shared downloader: a batch of items on up to 12 worker threads, each file verified and
// written beside its target before it is renamed into place. A body streams into
// "<target>.part" while its SHA-1 is computed, so no whole file is held in memory; the ".part"
// file is renamed over the target only when the SHA-1 matches and is removed otherwise.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "net/http.hpp"

namespace qm {

struct DownloadItem {
  std::string url;
  std::filesystem::path path;
  std::optional<std::string> sha1;  // 40 hex digits, either case
  std::optional<std::uint64_t> size;
};

// Progress of a long operation: stage, done, total, text. May be called from several threads at once.
using ProgressSink =
    std::function<void(std::string_view stage, std::uint64_t done, std::uint64_t total, std::string_view text)>;

// Downloads every item; throws qm::Error with the text of a failed item (the last one stored).
// Each target path is fetched once per batch (later items for the same path are dropped), and a
// target that another batch of this process is writing is waited for, not written twice.
// Progress: (0, total) first, then every 20 finished items and at the end, from the workers.
void download_all(const HttpSettings& settings, const std::vector<DownloadItem>& items, std::string_view stage,
                  std::string_view text, const ProgressSink& progress);

// The skip rule: the item's file is present (its metadata can be read) and of the expected size
// when one is given. A present file is never hashed.
[[nodiscard]] bool download_present(const DownloadItem& item);

// Makes sure one item's file is present (skip by size, three attempts, SHA-1 check):
// "Could not download {url} ({last attempt's text})", or the system's text of a folder, write or
// rename failure at once. A body over the client's size limit is a failed attempt.
void download_file(HttpClient& client, const DownloadItem& item);

// GET of a document: its reply, or "Download failed ({}): {}" naming the address once.
[[nodiscard]] HttpResponse fetch_document(HttpClient& client, std::string_view url);
// GET of a JSON document: "Download failed ({}): {}" or "Failed to read JSON: {}".
[[nodiscard]] Json fetch_json(HttpClient& client, std::string_view url);

}  // namespace qm
