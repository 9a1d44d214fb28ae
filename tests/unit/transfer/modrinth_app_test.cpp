// The Modrinth App reader against real SQLite databases of both layouts.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/data_dir.hpp"
#include "transfer/modrinth_app.hpp"
#include "unit/transfer/transfer_fixture.hpp"

namespace qm {
namespace {

using test::write_text;

class ModrinthApp : public test::TransferTest {
 protected:
  fs::path base() const { return roaming() / "ModrinthApp"; }

  // Opening creates app.db when it is missing and otherwise adds to it. A failed ASSERT here
  // leaves only this helper, not the calling test, which goes on.
  void sql(const std::string& statements) const {
    fs::create_directories(base());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_to_string(base() / "app.db").c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    // Runs the semicolon-separated statements in order and stops at the first error; err stays
    // null on success, and sqlite3_free accepts null.
    const int rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
  }
  void profile_folder(const std::string& name) const { fs::create_directories(base() / "profiles" / name); }

  // Leftover copies of the database in the temporary folder.
  std::vector<std::string> temp_copies() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(home.root() / "temp")) {
      if (e.path().filename().string().starts_with("quillmora-mr-")) out.push_back(e.path().string());
    }
    return out;
  }

  // EXPECT is used because a gtest ASSERT returns without a value and does not compile in a
  // function that returns Json.
  Json scan() {
    const Reply r = call("scan_launchers");
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  }
};

// No column is NOT NULL or strict, so tests can store NULL names and text in integer columns. It
// ends with a semicolon so that inserts can be appended directly.
constexpr const char* kProfilesTable =
    "create table profiles (path text, name text, game_version text, mod_loader text, last_played integer, "
    "submitted_time_played integer);";

TEST_F(ModrinthApp, ProfilesTableRowsThenBareFolders) {
  sql(std::string(kProfilesTable) +
      "insert into profiles values ('Pack A', 'Pack A!', '1.20.1', 'NeoForge', 1717000000, 3600);"
      "insert into profiles values ('Gone', 'Gone', '1.20.1', 'fabric', 1, 1);"
      "insert into profiles values ('NoName', NULL, '1.20.1', 'fabric', 1, 1);"
      "insert into profiles values ('Zero', 'Zero', NULL, 'vanilla', NULL, -5);"
      "insert into profiles values ('Lite', 'Lite', '1.12.2', 'liteloader', 0, 'x');");
  // "Gone" gets no folder, so its row must vanish, and "Other" gets no row. Three rows are usable
  // (Pack A, Zero, Lite) and two folders come bare (Other, NoName), which makes five entries.
  for (const char* f : {"Pack A", "Other", "NoName", "Zero", "Lite"}) profile_folder(f);
  const Json entries = scan();
  ASSERT_EQ(entries.size(), 5u) << entries.dump(1);
  EXPECT_EQ(entries[0]["launcher"], "Modrinth App");
  EXPECT_EQ(entries[0]["name"], "Pack A!");
  EXPECT_EQ(entries[0]["path"], (base() / "profiles" / "Pack A").string());
  EXPECT_EQ(entries[0]["mc"], "1.20.1");
  EXPECT_EQ(entries[0]["loader"], "NeoForge");
  EXPECT_EQ(entries[0]["lastUsed"], 1717000000);
  EXPECT_EQ(entries[0]["playedSecs"], 3600);
  EXPECT_EQ(entries[1]["name"], "Zero");
  EXPECT_EQ(entries[1]["mc"], "");
  // Loader names are brought to their display form: "vanilla" becomes "Vanilla", and the
  // unsupported "liteloader" also ends as "Vanilla".
  EXPECT_EQ(entries[1]["loader"], "Vanilla");
  // A NULL time reads as 0, while the negative play time below passes through without being
  // clamped.
  EXPECT_EQ(entries[1]["lastUsed"], 0);
  EXPECT_EQ(entries[1]["playedSecs"], -5);
  EXPECT_EQ(entries[2]["name"], "Lite");
  EXPECT_EQ(entries[2]["loader"], "Vanilla");
  // SQLite keeps 'x' as text even in an integer column, and the reader turns it into 0.
  EXPECT_EQ(entries[2]["playedSecs"], 0);
  // The folders without a usable row come bare, in listing order.
  std::set<std::string> bare;
  // Names are gathered in a set because directory listing order is unspecified. The two time keys
  // must be absent, not 0, so that "unknown" differs from "never played".
  for (std::size_t i = 3; i < entries.size(); ++i) {
    bare.insert(entries[i]["name"]);
    EXPECT_EQ(entries[i]["mc"], "");
    EXPECT_EQ(entries[i]["loader"], "");
    EXPECT_FALSE(entries[i].contains("lastUsed"));
    EXPECT_FALSE(entries[i].contains("playedSecs"));
  }
  EXPECT_EQ(bare, (std::set<std::string>{"Other", "NoName"}));
  EXPECT_TRUE(temp_copies().empty());
}

TEST_F(ModrinthApp, InstancesTablesComeFirst) {
  // The version and loader of an instance sit in a second table: applied_content_set_id 1 leads to
  // the row with '1.21.1' and 'fabric'. The "plain" instance has NULL there and must still be
  // listed.
  sql("create table instance_content_sets (id integer primary key, game_version text, loader text);"
      "create table instances (path text, name text, applied_content_set_id integer, last_played integer, "
      "submitted_time_played integer);"
      "insert into instance_content_sets values (1, '1.21.1', 'fabric');"
      "insert into instances values ('new', 'New layout', 1, 1730000000123, 60);"
      "insert into instances values ('plain', 'No content set', NULL, NULL, NULL);" +
      std::string(kProfilesTable) + "insert into profiles values ('old', 'Old layout', '1.0', 'forge', 1, 1);");
  for (const char* f : {"new", "plain"}) profile_folder(f);
  const Json entries = scan();
  ASSERT_EQ(entries.size(), 2u) << entries.dump(1);
  EXPECT_EQ(entries[0]["name"], "New layout");
  EXPECT_EQ(entries[0]["mc"], "1.21.1");
  EXPECT_EQ(entries[0]["loader"], "Fabric");
  // The stored number is passed on unscaled, and it needs 64 bits, hence the LL suffix.
  EXPECT_EQ(entries[0]["lastUsed"], 1730000000123LL);
  EXPECT_EQ(entries[1]["name"], "No content set");
  EXPECT_EQ(entries[1]["loader"], "Vanilla");
}

// The presence of the instances table decides the layout, not whether it has rows. The profiles
// row for "old" is therefore ignored and its folder comes bare, named "old" and not "Old layout".
TEST_F(ModrinthApp, EmptyInstancesTableDoesNotFallBack) {
  sql("create table instance_content_sets (id integer primary key, game_version text, loader text);"
      "create table instances (path text, name text, applied_content_set_id integer, last_played integer, "
      "submitted_time_played integer);" +
      std::string(kProfilesTable) + "insert into profiles values ('old', 'Old layout', '1.0', 'forge', 1, 1);");
  profile_folder("old");
  const Json entries = scan();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["name"], "old");
  EXPECT_FALSE(entries[0].contains("lastUsed"));
}

TEST_F(ModrinthApp, DatabaseChangesInTheWriteAheadLogAreSeen) {
  // A writer keeps the database open in WAL mode: its rows sit in app.db-wal, not yet in app.db.
  fs::create_directories(base());
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(path_to_string(base() / "app.db").c_str(), &writer), SQLITE_OK);
  // With automatic checkpoints off, SQLite does not move the rows into app.db by itself while this
  // connection stays open.
  ASSERT_EQ(sqlite3_exec(writer,
                         "pragma journal_mode=wal; pragma wal_autocheckpoint=0;"
                         "create table profiles (path text, name text, game_version text, mod_loader text,"
                         " last_played integer, submitted_time_played integer);"
                         "insert into profiles values ('w', 'From the log', '1.20.4', 'quilt', 5, 6);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Guards the setup: without a log file the scan would prove nothing about reading one.
  ASSERT_TRUE(fs::exists(base() / "app.db-wal"));
  profile_folder("w");
  const Json entries = scan();
  // Closing must wait until after the scan, because the last connection to close moves the log
  // into app.db and deletes it.
  sqlite3_close(writer);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["name"], "From the log");
  EXPECT_EQ(entries[0]["loader"], "Quilt");
}

// Three states in turn: folders without a database, a database without folders, and a file that is
// no database. The second removes "profiles", so the third has to make "Bare" again.
TEST_F(ModrinthApp, WithoutDatabaseOrProfilesFolder) {
  profile_folder("Bare");
  Json entries = scan();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["name"], "Bare");

  fs::remove_all(base() / "profiles");
  sql(std::string(kProfilesTable) + "insert into profiles values ('Bare', 'Bare', '1.0', 'forge', 1, 1);");
  // A row alone yields nothing; the result is an empty array, not null or an error.
  EXPECT_EQ(scan(), Json::array());

  // Not a database at all: every folder bare, nothing left in the temporary folder.
  write_text(base() / "app.db", "not sqlite");
  profile_folder("Bare");
  entries = scan();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].contains("lastUsed"));
  EXPECT_TRUE(temp_copies().empty());
}

TEST_F(ModrinthApp, PathColumnIsOneFolderName) {
  // A row naming a path outside "profiles" is not followed, even when that folder exists.
  fs::create_directories(roaming() / "Elsewhere");
  fs::create_directories(base() / "profiles" / "a" / "b");
  // Each of these paths leads to a folder that exists: '' and '.' would mean "profiles" itself,
  // and 'a/b' is a real nested folder. A mere existence check would accept them all, so only the
  // bare "a" may remain.
  sql(std::string(kProfilesTable) +
      "insert into profiles values ('../../Elsewhere', 'Escape', '1.0', 'forge', 1, 1);"
      "insert into profiles values ('a/b', 'Nested', '1.0', 'forge', 1, 1);"
      "insert into profiles values ('', 'Empty', '1.0', 'forge', 1, 1);"
      "insert into profiles values ('.', 'Dot', '1.0', 'forge', 1, 1);");
  const Json entries = scan();
  ASSERT_EQ(entries.size(), 1u) << entries.dump(1);
  EXPECT_EQ(entries[0]["name"], "a");
  EXPECT_FALSE(entries[0].contains("lastUsed"));
}

// A folder name with dots inside it is still one plain name: its row's facts are kept. The
// loader version comes along where the database keeps it.
TEST_F(ModrinthApp, DotsInsideANameAndTheLoaderVersion) {
  // The row '..' is the counterpart: it would lead to the ModrinthApp folder, which exists, yet
  // must give no entry. "Pack..v2" shows that searching for two dots anywhere in the name would
  // refuse too much.
  sql("create table profiles (path text, name text, game_version text, mod_loader text, mod_loader_version text, "
      "last_played integer, submitted_time_played integer);"
      "insert into profiles values ('Pack..v2', 'Pack v2', '1.20.1', 'fabric', '0.15.7', 5, 6);"
      "insert into profiles values ('..', 'Up', '1.20.1', 'fabric', '', 1, 1);");
  profile_folder("Pack..v2");
  const Json entries = scan();
  ASSERT_EQ(entries.size(), 1u) << entries.dump(1);
  EXPECT_EQ(entries[0]["name"], "Pack v2");
  EXPECT_EQ(entries[0]["mc"], "1.20.1");
  EXPECT_EQ(entries[0]["loader"], "Fabric");
  EXPECT_EQ(entries[0]["loaderVersion"], "0.15.7");
  EXPECT_EQ(entries[0]["playedSecs"], 6);
}

TEST_F(ModrinthApp, TwoScansAtOnceUseTheirOwnCopies) {
  sql(std::string(kProfilesTable) + "insert into profiles values ('p', 'P', '1.0', 'forge', 1, 1);");
  profile_folder("p");
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates under them.
  std::vector<Json> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results)
    threads.emplace_back([&r] { r = read_modrinth_app(fs::path(std::getenv("APPDATA")) / "ModrinthApp"); });
  // Results are read and checked only after all four threads have ended.
  for (auto& t : threads) t.join();
  for (const auto& r : results) {
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["name"], "P");
  }
  // Each scan must have removed its own temporary copy, even with others running beside it.
  EXPECT_TRUE(temp_copies().empty());
}

}  // namespace
}  // namespace qm
