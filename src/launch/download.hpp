#pragma once
// The shared downloader: a batch of items on up to 12 worker threads, each file verified and
// written beside its target before it is renamed into place.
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
using ProgressSink = std::function<void(std::string_view stage, std::uint64_t done, std::uint64_t total,
                                        std::string_view text)>;

// Downloads every item; throws qm::Error with the text of a failed item.
void download_all(const HttpSettings& settings, std::vector<DownloadItem> items, std::string_view stage,
                  std::string_view text, const ProgressSink& progress);

// Makes sure one item's file is present (skip by size, three attempts, SHA-1 check).
void download_file(HttpClient& client, const DownloadItem& item);

// GET of a JSON document: "Download failed ({}): {}" or "Failed to read JSON: {}".
[[nodiscard]] Json fetch_json(HttpClient& client, std::string_view url);

}  // namespace qm
