#include "download/download.hpp"

#include <memory>
#include <mutex>
#include <system_error>

#include "core/error.hpp"
#include "core/files.hpp"
#include "download/download_pending.hpp"
#include "download/download_sink.hpp"
#include "download/download_target_lock.hpp"
#include "download/sha1.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr int kAttempts = 3;

// What went wrong in a transport failure, for a text that names the address `url` once, up
// front: the HTTP client's texts begin with the address, which is left out here.
std::string failure_of(std::string text, std::string_view url) {
  const std::string named = std::string(url) + ": ";
  if (text.starts_with(named)) text.erase(0, named.size());
  return text;
}
// An error status names the address that answered it, and the first address after a redirect.
std::string failure_of(const HttpResponse& resp) { return resp.status_text(); }

// Whether the target holds the wanted file after all: another copy of the program fetched it at
// the same time and renamed it into place first, and Windows refuses our rename over it while
// that copy's rename (or anyone's reading) still holds it open.
bool placed_meanwhile(const DownloadItem& item) {
  if (!download_present(item)) return false;
  if (!item.sha1) return true;
  Sha1 sha1;
  try {
    read_file_chunks(item.path, 0, Links::follow,
                     [&](std::string_view chunk) { sha1.update(chunk.data(), chunk.size()); });
  } catch (const Error&) {
    return false;
  }
  return sha1_matches(*item.sha1, sha1.hex());
}

// Outcome of one attempt: nullopt when `sink` holds the verified body, else the attempt's
// failure text. A failure to write the file is thrown at once (no further attempt).
std::optional<std::string> attempt(HttpClient& client, const DownloadItem& item, DownloadSink& sink) {
  HttpResponse resp;
  try {
    resp = client.send(HttpRequest{.url = item.url}, [&sink](std::string_view chunk) { return sink.write(chunk); });
  } catch (const HttpError& e) {
    sink.discard();
    if (sink.write_error()) throw Error(*sink.write_error());
    return failure_of(e.text(), item.url);
  }
  if (resp.status >= 400) {
    sink.discard();
    return failure_of(resp);
  }
  if (item.sha1 && !sha1_matches(*item.sha1, sink.sha1_hex())) {
    sink.discard();
    return std::string("checksum mismatch");
  }
  return std::nullopt;
}

// Flushes the verified file and renames it over the target; the system's text on failure.
void put_in_place(const DownloadItem& item, DownloadSink& sink) {
  try {
    sink.commit();
  } catch (const Error&) {
    sink.discard();
    if (placed_meanwhile(item)) return;
    throw;
  }
}

// The skip rule, the parent folder, the target's lock and up to three attempts. A verified file
// is put in place here, or handed on when `hand_on` is given. Returns whether it was handed on.
bool fetch(HttpClient& client, const DownloadItem& item, const std::function<void(PendingFile&&)>* hand_on) {
  if (download_present(item)) return false;
  const auto parent = item.path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) throw Error(platform::os_error_text(ec));
  }
  // Another download of this very file in this process finishes first; it may leave nothing to do.
  TargetLock lock(item.path);
  if (download_present(item)) return false;
  std::string last;
  for (int i = 0; i < kAttempts; ++i) {
    auto sink = std::make_unique<DownloadSink>(item.path);
    auto failure = attempt(client, item, *sink);
    if (failure) {
      last = std::move(*failure);
      continue;
    }
    if (hand_on == nullptr) {
      put_in_place(item, *sink);
      return false;
    }
    try {
      sink->close_unflushed();
    } catch (const Error&) {
      sink->discard();
      throw;
    }
    (*hand_on)(PendingFile{&item, std::move(sink), std::move(lock)});
    return true;
  }
  throw Error("Could not download " + item.url + " (" + last + ")");
}

std::mutex flush_hook_mutex;
std::function<void(const std::filesystem::path&)> flush_hook;

}  // namespace

// One metadata look-up per file: the size alone when one is expected (it fails for a missing
// file), else whether the path exists.
bool download_present(const DownloadItem& item) {
  std::error_code ec;
  if (item.size) {
    const std::uintmax_t size = std::filesystem::file_size(item.path, ec);
    return !ec && size == *item.size;
  }
  return std::filesystem::exists(std::filesystem::status(item.path, ec));
}

void download_file(HttpClient& client, const DownloadItem& item) { (void)fetch(client, item, nullptr); }

bool download_file_handing_on(HttpClient& client, const DownloadItem& item,
                              const std::function<void(PendingFile&&)>& hand_on) {
  return fetch(client, item, &hand_on);
}

void finish_pending(PendingFile& file) { put_in_place(*file.item, *file.sink); }

void set_download_flush_hook(std::function<void(const std::filesystem::path&)> hook) {
  std::lock_guard lock(flush_hook_mutex);
  flush_hook = std::move(hook);
}

std::function<void(const std::filesystem::path&)> download_flush_hook() {
  std::lock_guard lock(flush_hook_mutex);
  return flush_hook;
}

HttpResponse fetch_document(HttpClient& client, std::string_view url) {
  HttpResponse resp;
  try {
    resp = client.send(HttpRequest{.url = std::string(url)});
  } catch (const HttpError& e) {
    throw Error("Download failed (" + std::string(url) + "): " + failure_of(e.text(), url));
  }
  if (resp.status >= 400) throw Error("Download failed (" + std::string(url) + "): " + failure_of(resp));
  return resp;
}

Json fetch_json(HttpClient& client, std::string_view url) { return read_json_body(fetch_document(client, url).body); }

}  // namespace qm
