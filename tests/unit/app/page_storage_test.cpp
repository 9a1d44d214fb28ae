// The check of the web view's storage database against the page's values, on a real SQLite file
// laid out as the engine keeps it (values as UTF-16LE blobs): values held, values not there yet
// while the folder takes writes, a folder that refuses the check's write, and the command's reply
// where the host keeps no database.
#include "app/page_storage.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.hpp"
#include "support/invoke.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

// SHA-1 of the UTF-16LE code units of "hello", of "héllo ✓" and of "[1,2]".
constexpr const char* kHello = "b6d795fbd58cc7592d955a219374339a323801a9";
constexpr const char* kAccented = "fa99f9ea6e3be1895d88fec8d015018a2f26f53a";
constexpr const char* kList = "7f8ab0e0e145e7422ff93965289dfbb087c10424";

// The engine's table with each key's value as UTF-16LE bytes (ASCII and "héllo ✓" only).
void write_engine_database(const fs::path& file, const std::vector<std::pair<std::string, std::u16string>>& items) {
  fs::create_directories(file.parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(platform::path_bytes(file).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL; CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value "
                         "BLOB NOT NULL ON CONFLICT FAIL);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "insert into ItemTable values (?1, ?2)", -1, &st, nullptr), SQLITE_OK);
  for (const auto& [key, value] : items) {
    std::string bytes;
    for (const char16_t c : value) {
      bytes.push_back(static_cast<char>(c & 0xff));
      bytes.push_back(static_cast<char>(c >> 8));
    }
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
}

class PageStorage : public test::TempHomeTest {
 protected:
  fs::path folder() const { return home.root() / "webview" / "localstorage"; }
  fs::path database() const { return folder() / "qm_app_0.localstorage"; }
};

TEST_F(PageStorage, ValuesHeldOnTheWayOrRefused) {
  write_engine_database(database(), {{"qm.a", u"hello"}, {"qm.b", u"h\u00e9llo \u2713"}, {"qm.c", u"[1]"}});
  const Json none = Json(nullptr);
  struct Case {
    const char* what;
    std::vector<PageValue> values;
    Json missing;
  };
  const Case cases[] = {
      {"every value as the page has it", {{"qm.a", kHello}, {"qm.b", kAccented}}, Json::array()},
      {"a value the database has another of, and one it lacks",
       {{"qm.a", kHello}, {"qm.c", kList}, {"qm.new", kHello}},
       Json::array({"qm.c", "qm.new"})},
      {"nothing asked", {}, Json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Json r = check_page_storage(database(), c.values, 1 << 20);
    EXPECT_EQ(r, (Json{{"missing", c.missing}, {"refused", none}}));
  }
  // The check's own write leaves nothing behind.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename().string());
  for (const auto& n : names) EXPECT_TRUE(n.starts_with("qm_app_0.localstorage")) << n;

  // No database yet: nothing is held, and the folder takes writes (the engine is on its way).
  fs::remove_all(folder());
  fs::create_directories(folder());
  EXPECT_EQ(check_page_storage(database(), {{"qm.a", kHello}}, 10),
            (Json{{"missing", Json::array({"qm.a"})}, {"refused", none}}));
  // A folder that takes no write: the system's text.
  fs::remove_all(folder());
  const Json r = check_page_storage(database(), {{"qm.a", kHello}}, 10);
  EXPECT_EQ(r["missing"], Json::array({"qm.a"}));
  // (the system's own words: Windows says "Path not found")
  ASSERT_TRUE(r["refused"].is_string());
  EXPECT_NE(r["refused"].get<std::string>().find("(os error "), std::string::npos) << r["refused"];
}

class StorageHost : public test::RecordingHost {
 public:
  explicit StorageHost(fs::path file) : file_(std::move(file)) {}
  [[nodiscard]] std::optional<fs::path> page_storage_file() const override { return file_; }

 private:
  fs::path file_;
};

TEST_F(PageStorage, TheCommandAsksTheHostsDatabase) {
  write_engine_database(database(), {{"qm.a", u"hello"}});
  const Json args = {{"keys", {"qm.a", "qm.b"}}, {"digests", {kHello, kHello}}, {"bytes", 20u}};
  App app;
  test::RecordingHost browser;
  app.host = &browser;
  // A host whose page keeps its storage where the program cannot read it: nothing to check.
  const Reply none = test::invoke(app, "check_page_storage", args);
  EXPECT_EQ(test::error_of(none), "");
  EXPECT_TRUE(none.value.is_null());
  StorageHost window(database());
  app.host = &window;
  const Reply checked = test::invoke(app, "check_page_storage", args);
  EXPECT_EQ(test::error_of(checked), "");
  EXPECT_EQ(checked.value, (Json{{"missing", Json::array({"qm.b"})}, {"refused", nullptr}}));
  EXPECT_EQ(test::error_of(test::invoke(app, "check_page_storage",
                                        {{"keys", {"qm.a"}}, {"digests", Json::array()}, {"bytes", 0u}})),
            "invalid args `digests` for command `check_page_storage`: one digest for each key");
}

}  // namespace
}  // namespace qm
