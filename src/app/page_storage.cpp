#include "app/page_storage.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/files.hpp"
#include "download/sha1.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::uint64_t kBlock = 4096;
constexpr std::size_t kChunk = 64 * 1024;

// The keys of `values` whose stored value differs from the page's or is absent. Read only, so the
// engine's own connection keeps its database as it is; a database that cannot be opened or read
// holds nothing.
std::vector<std::string> not_held(const fs::path& database, const std::vector<PageValue>& values) {
  std::vector<std::string> missing;
  for (const auto& v : values) missing.push_back(v.key);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(platform::path_bytes(database).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return missing;
  }
  sqlite3_busy_timeout(db, 2000);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "select value from ItemTable where key = ?1", -1, &st, nullptr) == SQLITE_OK) {
    missing.clear();
    for (const auto& v : values) {
      bool held = false;
      sqlite3_bind_text(st, 1, v.key.data(), static_cast<int>(v.key.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) {
        Sha1 sha;
        const void* blob = sqlite3_column_blob(st, 0);
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, 0));
        if (blob != nullptr) sha.update(blob, n);
        held = sha.hex() == v.digest;
      }
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
      if (!held) missing.push_back(v.key);
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return missing;
}

// Writes `bytes` bytes to a new file in `folder`, puts them on the disk and removes the file: the
// system's text when the folder does not take them, else nullopt.
std::optional<std::string> write_refused(const fs::path& folder, std::uint64_t bytes) {
  const fs::path probe = temporary_path_for(folder / "write-check");
  std::error_code ec;
  auto file = platform::create_file_exclusive(probe, false, ec);
  if (!file) return platform::os_error_text(ec);
  const std::string chunk(kChunk, '\0');
  for (std::uint64_t left = std::clamp(bytes, kBlock, kLargestWriteCheck); left > 0 && !ec;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
    ec = file->write(std::string_view(chunk).substr(0, n));
    left -= n;
  }
  const std::error_code finished = file->finish();
  if (!ec) ec = finished;
  file.reset();
  std::error_code ignored;
  fs::remove(probe, ignored);
  if (ec) return platform::os_error_text(ec);
  return std::nullopt;
}

Json reply(const std::vector<std::string>& missing, const std::optional<std::string>& refused) {
  Json keys = Json::array();
  for (const auto& k : missing) keys.push_back(k);
  return Json{{"missing", keys}, {"refused", refused ? Json(*refused) : Json(nullptr)}};
}

}  // namespace

Json check_page_storage(const fs::path& database, const std::vector<PageValue>& values, std::uint64_t bytes) {
  auto missing = not_held(database, values);
  if (missing.empty()) return reply(missing, std::nullopt);
  // Not there yet, or not to come: a disk that refuses a write of the same size now refused the
  // engine's too. One that takes it is slow at most, and the page asks again later.
  const auto refused = write_refused(database.parent_path(), bytes);
  if (!refused) return reply(missing, std::nullopt);
  // (the engine's write may have landed while the check wrote)
  missing = not_held(database, values);
  return reply(missing, missing.empty() ? std::nullopt : refused);
}

}  // namespace qm
