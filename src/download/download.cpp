#include "download/download.hpp"

#include <system_error>

#include "core/error.hpp"
#include "core/files.hpp"
#include "download/download_sink.hpp"
#include "download/download_target_lock.hpp"
#include "download/sha1.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr int kAttempts = 3;

// What went wrong, for a text that names the address `url` once, up front: the HTTP client's
// texts begin with the address, which is left out here; a redirect names where it led.
std::string failure_of(std::string text, std::string_view url) {
  const std::string named = std::string(url) + ": ";
  if (text.starts_with(named)) text.erase(0, named.size());
  return text;
}
std::string failure_of(const HttpResponse& resp) {
  std::string text = "status code " + std::to_string(resp.status);
  if (resp.redirected) text += " (redirected to " + resp.url + ")";
  return text;
}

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

// Outcome of one attempt: nullopt on success, else the attempt's failure text.
// A failure to write or rename the file is thrown at once (no further attempt).
std::optional<std::string> attempt(HttpClient& client, const DownloadItem& item) {
  DownloadSink sink(item.path);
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
  try {
    sink.commit();
  } catch (const Error&) {
    sink.discard();
    if (placed_meanwhile(item)) return std::nullopt;
    throw;
  }
  return std::nullopt;
}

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

void download_file(HttpClient& client, const DownloadItem& item) {
  if (download_present(item)) return;
  const auto parent = item.path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) throw Error(platform::os_error_text(ec));
  }
  // Another download of this very file in this process finishes first; it may leave nothing to do.
  const TargetLock lock(item.path);
  if (download_present(item)) return;
  std::string last;
  for (int i = 0; i < kAttempts; ++i) {
    auto failure = attempt(client, item);
    if (!failure) return;
    last = std::move(*failure);
  }
  throw Error("Could not download " + item.url + " (" + last + ")");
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
