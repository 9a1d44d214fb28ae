/*
 * Lists Modrinth App profiles by joining two sources: database rows and the folders under
 * "profiles". The database files are first copied to a temporary folder, the rows are read from
 * that copy, and the copy is deleted before any entry is built. Rows that name an existing folder
 * become full entries, and their folder names are remembered. A second pass over the disk adds the
 * remaining folders with empty version and loader, so profiles still appear when the database is
 * missing or has an unknown layout.
 */
#include "transfer/modrinth_app.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "platform/folder_entries.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "transfer/launcher_files.hpp"
#include "transfer/launcher_scan.hpp"

namespace qm {

namespace {

// Each layout is tried first with its loader-version column (column 6) and then without it, for
// databases written before the column existed; the first that prepares is the only one run.
constexpr const char* kStatements[] = {
    "select i.path, i.name, coalesce(c.game_version,''), coalesce(c.loader,''), coalesce(i.last_played,0), "
    "coalesce(i.submitted_time_played,0), coalesce(c.loader_version,'') from instances i left join "
    "instance_content_sets c on c.id = i.applied_content_set_id",
    "select i.path, i.name, coalesce(c.game_version,''), coalesce(c.loader,''), coalesce(i.last_played,0), "
    "coalesce(i.submitted_time_played,0) from instances i left join instance_content_sets c on c.id = "
    "i.applied_content_set_id",
    "select path, name, coalesce(game_version,''), coalesce(mod_loader,''), coalesce(last_played,0), "
    "coalesce(submitted_time_played,0), coalesce(mod_loader_version,'') from profiles",
    "select path, name, coalesce(game_version,''), coalesce(mod_loader,''), coalesce(last_played,0), "
    "coalesce(submitted_time_played,0) from profiles"};

// Filled by position in read_rows, so the order of the members must match the order of the columns
// in kStatements.
struct ProfileRow {
  std::string path;
  std::string name;
  std::string mc;
  std::string loader;
  std::int64_t last_played = 0;
  std::int64_t played = 0;
  std::string loader_version;
};

std::optional<std::string> text_column(sqlite3_stmt* st, int col) {
  // The type is asked before the value is fetched, because SQLite leaves it undefined after a
  // conversion. NULL, numbers and blobs give nullopt.
  if (sqlite3_column_type(st, col) != SQLITE_TEXT) return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  // Copied at once, since SQLite's pointer is valid only until the next step or finalize. The byte
  // count is used instead of a terminator, so an embedded zero byte does not cut the text short.
  std::string s(p == nullptr ? "" : p, static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
  if (!is_utf8(s)) return std::nullopt;
  return s;
}

std::int64_t int_column(sqlite3_stmt* st, int col) {
  // No conversion is made: a number stored as text or as a real gives 0.
  return sqlite3_column_type(st, col) == SQLITE_INTEGER ? sqlite3_column_int64(st, col) : 0;
}

std::vector<ProfileRow> read_rows(const fs::path& db_file) {
  std::vector<ProfileRow> rows;
  sqlite3* db = nullptr;
  // Write access lets SQLite recover a copied write-ahead log. If copying app.db failed, the
  // create flag produces an empty database in which no statement prepares, and the result is no
  // rows.
  if (sqlite3_open_v2(platform::path_bytes(db_file).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    // SQLite can hand back a connection even when opening fails, and it has to be released;
    // closing null does nothing.
    sqlite3_close(db);
    return rows;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* st = nullptr;
  for (const char* sql : kStatements) {
    // Preparing fails when a table or column is missing, so this picks the layout without reading
    // the schema. After the last failure `st` stays null and the row loop is skipped.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && st != nullptr) break;
    sqlite3_finalize(st);
    st = nullptr;
  }
  // An error ends the loop just as the end of the data does; rows read up to then are kept.
  while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
    auto path = text_column(st, 0);
    auto name = text_column(st, 1);
    auto mc = text_column(st, 2);
    auto loader = text_column(st, 3);
    // The coalesce calls turn a NULL version or loader into empty text, but a NULL path or name
    // drops the row.
    if (!path || !name || !mc || !loader) continue;
    // Statements without the loader version return six columns, so index 6 exists only when the
    // count is above six.
    rows.push_back({std::move(*path), std::move(*name), std::move(*mc), std::move(*loader), int_column(st, 4),
                    int_column(st, 5), sqlite3_column_count(st) > 6 ? text_column(st, 6).value_or("") : std::string()});
  }
  // The statement must go first: sqlite3_close refuses to close a connection that still has one.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// The rows of a private copy of the database (with its write-ahead log), removed afterwards, so
// the Modrinth App's own file is never opened and a half-written state never blocks it.
std::vector<ProfileRow> read_database_copy(const fs::path& base) {
  if (!is_file(base / "app.db")) return {};
  fs::path temp;
  try {
    temp = platform::make_private_temp_dir("quillmora-mr-" + std::to_string(platform::current_process_id()) + "-");
  } catch (const Error&) {
    return {};
  }
  // Recent commits may exist only in the log, and SQLite finds it by name beside the database, so
  // the names are kept. The two side files are often absent, so copy errors are ignored.
  for (const char* name : {"app.db", "app.db-wal", "app.db-shm"}) {
    std::error_code ec;
    fs::copy_file(base / name, temp / name, fs::copy_options::overwrite_existing, ec);
  }
  // read_rows has closed the connection by the time it returns; Windows would not delete files
  // still open in it.
  auto rows = read_rows(temp / "app.db");
  (void)platform::remove_tree(temp);
  return rows;
}

// Compares the whole word, unlike the prefix match of normalize_loader_name: "Fabric" maps,
// "fabric-loader" gives "Vanilla".
std::string map_loader(std::string_view loader) {
  const std::string word = ascii_lower(loader);
  if (word == "fabric") return "Fabric";
  if (word == "quilt") return "Quilt";
  if (word == "forge") return "Forge";
  if (word == "neoforge") return "NeoForge";
  return "Vanilla";
}

// One plain path component: not empty, not "." or "..", without a separator, a drive colon or a
// control character. Dots inside a name ("Pack..v2") are part of the name.
bool plain_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and wrongly count as
    // control characters.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

}  // namespace

Json read_modrinth_app(const fs::path& base) {
  Json out = Json::array();
  const fs::path profiles = base / "profiles";
  std::vector<std::string> seen;
  for (const auto& row : read_database_copy(base)) {
    // The path column names one folder below "profiles"; anything else is not followed.
    if (!plain_name(row.path)) continue;
    const fs::path folder = profiles / utf8_path(row.path);
    if (!leads_to_folder(folder)) continue;
    // Noted only once the row is certain to become an entry, so a row skipped above does not hide
    // a folder from the second pass.
    seen.push_back(row.path);
    Json entry = make_launcher_entry("Modrinth App", row.name, folder, row.mc, map_loader(row.loader));
    entry["lastUsed"] = row.last_played;
    entry["playedSecs"] = row.played;
    // The member is left out when the version is unknown, so its presence means a non-empty value.
    if (!row.loader_version.empty()) entry["loaderVersion"] = row.loader_version;
    out.push_back(std::move(entry));
  }
  for (const auto& g : list_folder(profiles)) {
    const std::string name = folder_name(g);
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    out.push_back(make_launcher_entry("Modrinth App", name, g, "", ""));
  }
  return out;
}

}  // namespace qm
