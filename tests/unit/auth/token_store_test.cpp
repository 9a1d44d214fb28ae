// The protected store of account tokens: round trip through the commands, a file only the user
// can read, written beside and renamed, every other shape refused before anything is written.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "auth/token_store.hpp"
#include "core/app.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "support/invoke.hpp"
#include "support/links.hpp"
#ifndef _WIN32
#include "support/small_disk.hpp"
#endif
#include "support/temp_data.hpp"
#include "support/wine.hpp"

namespace qm::test {
namespace {

class TokenStoreTest : public TempHomeTest {
 protected:
  App app;
  fs::path file() const { return home.data() / "account-tokens.json"; }
};

TEST_F(TokenStoreTest, RoundTripInAPrivateFile) {
  EXPECT_EQ(invoke(app, "load_account_tokens", Json::object()).value, Json::object());
  const Json tokens = {{"ab12cd34", {{"access", "game-token"}, {"refresh", "ms-refresh"}}},
                       {"zz-9_x", {{"access", ""}, {"refresh", "only-refresh"}}}};
  ASSERT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", tokens}})), "");
  EXPECT_EQ(invoke(app, "load_account_tokens", Json::object()).value, tokens);
  // File modes are Linux's (Windows files have none).
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
#endif
  // Replacing leaves no part file beside and keeps the mode.
  ASSERT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", Json::object()}})), "");
  EXPECT_EQ(invoke(app, "load_account_tokens", Json::object()).value, Json::object());
#ifndef _WIN32
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
#endif
  for (const auto& e : fs::directory_iterator(home.data())) EXPECT_FALSE(e.path().string().ends_with(".part"));
}

TEST_F(TokenStoreTest, OtherShapesAreRefusedAndWriteNothing) {
  const Json good = {{"id1", {{"access", "a"}, {"refresh", "r"}}}};
  ASSERT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", good}})), "");
  const Json bad[] = {
      Json::array({1, 2}),
      Json{{"", {{"access", "a"}, {"refresh", "r"}}}},
      Json{{"../x", {{"access", "a"}, {"refresh", "r"}}}},
      Json{{std::string(65, 'a'), {{"access", "a"}, {"refresh", "r"}}}},
      Json{{"id1", "token"}},
      Json{{"id1", {{"access", "a"}}}},
      Json{{"id1", {{"access", "a"}, {"refresh", 5}}}},
      Json{{"id1", {{"access", "a"}, {"refresh", "r"}, {"extra", "x"}}}},
      Json{{"id1", {{"access", "a\r\nX-Evil: 1"}, {"refresh", "r"}}}},
      Json{{"id1", {{"access", std::string(16 * 1024 + 1, 'a')}, {"refresh", "r"}}}},
  };
  for (const auto& tokens : bad) {
    const Reply r = invoke(app, "save_account_tokens", {{"tokens", tokens}});
    if (tokens.is_array()) {
      EXPECT_FALSE(r.ok) << tokens.dump().substr(0, 80);
    } else {
      EXPECT_EQ(r.error, "invalid tokens") << tokens.dump().substr(0, 80);
    }
    EXPECT_EQ(invoke(app, "load_account_tokens", Json::object()).value, good);
  }
  EXPECT_NE(error_of(invoke(app, "save_account_tokens", Json::object())), "");
}

TEST_F(TokenStoreTest, ADamagedStoreKeepsItsGoodEntries) {
  const Json good = {{"good1", {{"access", "a1"}, {"refresh", "r1"}}}, {"good2", {{"access", ""}, {"refresh", "r2"}}}};
  struct Row {
    std::string stored;
    Json expected;
  };
  const std::vector<Row> rows = {
      {"not json", Json::object()},
      {"[1]", Json::object()},
      {"", Json::object()},
      {R"({"good1": {"access": "a1", "refresh": "r1")", Json::object()},
      {R"({"id": {"access": 1, "refresh": "r"}})", Json::object()},
      // One bad entry costs only itself.
      {R"({"good1": {"access": "a1", "refresh": "r1"}, "bad": {"access": 1, "refresh": "r"},)"
       R"( "../x": {"access": "a", "refresh": "r"}, "good2": {"access": "", "refresh": "r2"}, "odd": "text"})",
       good},
  };
  for (const auto& row : rows) {
    write_text(file(), row.stored);
    EXPECT_EQ(invoke(app, "load_account_tokens", Json::object()).value, row.expected) << row.stored;
  }
}

// The files beside the store that a save set aside, by name.
std::vector<fs::path> set_aside(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with("account-tokens.json.damaged-")) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(TokenStoreTest, ASaveNeverWritesOverADamagedStore) {
  const Json mine = {{"new1", {{"access", "a"}, {"refresh", "r"}}}};
  const std::vector<std::string> damaged = {
      "not json",
      R"({"keep": {"access": "a1", "refresh": "r1"}, "bad": {"access": 1, "refresh": "r"}})",
      std::string("{\"cut\": {\"access\": \"a"),
  };
  for (std::size_t n = 0; n < damaged.size(); ++n) {
    write_text(file(), damaged[n]);
#ifndef _WIN32
    ASSERT_EQ(::chmod(file().c_str(), 0600), 0);
#endif
    ASSERT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", mine}})), "") << damaged[n];
    EXPECT_EQ(invoke(app, "load_account_tokens", Json::object()).value, mine);
    // Every damaged store is kept whole beside, none written over by the next, still private.
    const auto kept = set_aside(home.data());
    ASSERT_EQ(kept.size(), n + 1) << damaged[n];
    std::vector<std::string> texts;
    for (const auto& k : kept) texts.push_back(read_text(k));
    EXPECT_NE(std::find(texts.begin(), texts.end(), damaged[n]), texts.end()) << damaged[n];
#ifndef _WIN32
    for (const auto& k : kept) {
      struct stat st {};
      ASSERT_EQ(::stat(k.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600);
    }
#endif
  }
  // A whole valid store is simply replaced.
  ASSERT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", Json::object()}})), "");
  EXPECT_EQ(set_aside(home.data()).size(), damaged.size());
}

#ifndef _WIN32
// The mode bits of a file (0 when it cannot be read).
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}
#endif

TEST_F(TokenStoreTest, EveryCopyOfTheStoreIsTheUsersAlone) {
  // A damaged store that others could read is set aside for the user alone, and a copy an earlier
  // version set aside readable by others becomes so at the next save that looks at the copies;
  // neither loses a byte.
  const Json mine = {{"keep", {{"access", "a"}, {"refresh", "r"}}}};
  const std::string damaged = R"({"keep": {"access": "a1", "refresh": "r1"}, "bad": 1})";
  const std::string older_text = R"({"keep": {"access": "a0", "refresh": "r0"}})";
  const fs::path older = home.data() / "account-tokens.json.damaged-100";
  write_text(older, older_text);
  write_text(file(), damaged);
#ifndef _WIN32
  ASSERT_EQ(::chmod(older.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
#endif
  ASSERT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", mine}})), "");
  auto kept = set_aside(home.data());
  ASSERT_EQ(kept.size(), 2u);
  const fs::path fresh = kept[0] == older ? kept[1] : kept[0];
  EXPECT_EQ(read_text(fresh), damaged);
#ifndef _WIN32
  EXPECT_EQ(mode_of(fresh), 0600u);
  EXPECT_EQ(mode_of(file()), 0600u);
#endif
  ASSERT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", mine}, {"accounts", {"keep", "bad"}}})), "");
  kept = set_aside(home.data());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(read_text(older), older_text);
  EXPECT_EQ(read_text(fresh), damaged);
#ifndef _WIN32
  for (const auto& k : kept) EXPECT_EQ(mode_of(k), 0600u) << k;
#endif
}

TEST_F(TokenStoreTest, AStoreThatIsALinkIsReadThroughButNeverWrittenThrough) {
  // The player's link: its tokens are read where it leads; a save neither writes there nor puts a
  // plain file in the link's place (which would leave the tokens of removed accounts behind it),
  // and says why by name.
  const fs::path away = home.root() / "elsewhere" / "tokens.json";
  const std::string stored = R"({"gone": {"access": "a1", "refresh": "r1"}})";
  write_text(away, stored);
  fs::create_directories(home.data());
  make_link(away, file());
  EXPECT_EQ(invoke(app, "load_account_tokens", Json::object()).value, parse_json(stored));
  const Json mine = {{"kept", {{"access", "a"}, {"refresh", "r"}}}};
  EXPECT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", mine}, {"accounts", {"kept"}}})),
            "account-tokens.json is a link to another place: Quillmora does not follow it");
  EXPECT_TRUE(is_link(file()));
  EXPECT_EQ(read_text(away), stored);
  EXPECT_TRUE(set_aside(home.data()).empty());
  // A link to nothing is the player's too: nothing is written in its place. (Wine shows a host
  // link that leads nowhere as no entry at all.)
  if (!under_wine()) {
    remove_link(file());
    make_link(home.root() / "elsewhere" / "missing.json", file());
    EXPECT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", mine}})),
              "account-tokens.json is a link to another place: Quillmora does not follow it");
    EXPECT_TRUE(is_link(file()));
    EXPECT_FALSE(fs::exists(home.root() / "elsewhere" / "missing.json"));
  }
  // The network sign-in's store the same.
  const fs::path net_away = home.root() / "elsewhere" / "net.json";
  write_text(net_away, R"({"token":"old-token"})");
  make_link(net_away, network_token_file());
  EXPECT_EQ(load_network_token(), "old-token");
  try {
    save_network_token("new-token");
    ADD_FAILURE() << "written through the link";
  } catch (const Error& e) {
    EXPECT_EQ(e.text(), "network-token.json is a link to another place: Quillmora does not follow it");
  }
  EXPECT_TRUE(is_link(network_token_file()));
  EXPECT_EQ(read_text(net_away), R"({"token":"old-token"})");
}

TEST_F(TokenStoreTest, AStoreThatCannotBeReadIsToldAndSetAsideBeforeASave) {
  // Bigger than any reader takes: the pages hear that the store could not be read, and a later
  // save keeps it aside whole instead of writing over it.
  write_text(file(), R"({"old": {"access": "a", "refresh": "r"}})");
  fs::resize_file(file(), (64u << 20) + 1);
  const std::string e = error_of(invoke(app, "load_account_tokens", Json::object()));
  EXPECT_TRUE(e.starts_with("The stored sign-ins could not be read: ")) << e;
  const Json mine = {{"new1", {{"access", "a"}, {"refresh", "r"}}}};
  ASSERT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", mine}})), "");
  EXPECT_EQ(invoke(app, "load_account_tokens", Json::object()).value, mine);
  const auto kept = set_aside(home.data());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(fs::file_size(kept[0]), (64u << 20) + 1);
}

TEST_F(TokenStoreTest, AStoreThatCannotBeWrittenFailsTheSave) {
  // A folder in the store's place is not the program's file: left alone, and the save says so.
  fs::create_directories(file() / "inside");
  const std::string e =
      error_of(invoke(app, "save_account_tokens", {{"tokens", {{"id1", {{"access", "a"}, {"refresh", "r"}}}}}}));
  EXPECT_NE(e, "");
  EXPECT_TRUE(fs::is_directory(file() / "inside"));
  EXPECT_TRUE(set_aside(home.data()).empty());
  EXPECT_EQ(invoke(app, "load_account_tokens", Json::object()).value, Json::object());
}

TEST_F(TokenStoreTest, DamagedCopiesNeverOutliveTheirAccounts) {
  const Json mine = {{"kept", {{"access", "a"}, {"refresh", "r"}}}};
  struct Row {
    std::string copy;                 // a damaged store kept beside
    Json listed;                      // the Microsoft accounts the pages still list (null: not told)
    std::optional<std::string> left;  // what remains of the copy (nullopt: gone)
  };
  const std::string both = R"({"gone": {"access": "a1", "refresh": "r1"}, "kept": {"access": 1, "refresh": "r2"}})";
  const std::string cut = R"({"gone": {"access": "a1", "refresh": "r1"}, "kept": {"access": "a2", "refr)";
  const std::string whole = R"({"gone": {"access": "a1", "refresh": "r1"}, "kept": {"access": "a2", "refresh": "r2"}, "x)";
  const std::string kept_whole = R"({"kept":{"access":"a2","refresh":"r2"}})";
  const std::vector<Row> rows = {
      // Readable: the entries of removed accounts go, the rest stays as it was.
      {both, Json::array({"kept"}), R"({"kept":{"access":1,"refresh":"r2"}})"},
      {both, Json::array({"kept", "gone"}), both},
      {both, Json::array(), std::nullopt},
      {R"({"gone": 5})", Json::array({"kept"}), std::nullopt},
      // Not JSON: only the whole entries of listed accounts are kept, written as a store; the
      // copy goes when none is left.
      {whole, Json::array({"kept"}), kept_whole},
      {whole, Json::array({"kept", "gone"}),
       R"({"gone":{"access":"a1","refresh":"r1"},"kept":{"access":"a2","refresh":"r2"}})"},
      {std::string("\xff\xfe") + "garbage" + whole.substr(1), Json::array({"kept"}), kept_whole},
      {cut, Json::array({"kept"}), std::nullopt},
      {cut, Json::array({"other"}), std::nullopt},
      {"not json at all", Json::array({"kept"}), std::nullopt},
      {cut, Json::array(), std::nullopt},
      {whole, Json::array(), std::nullopt},
      // Either order, blanks and escapes as any JSON writer puts them; the store's order back.
      {"{\"kept\" :\n {\"refresh\": \"r\\u00e9\\\"2\" , \"access\":\"\"}, \"gone\": {\"acc",
       Json::array({"kept"}), std::string(R"({"kept":{"access":"","refresh":"r)") + "\xc3\xa9" + R"(\"2"}})"},
      // Nothing else of the copy passes for a listed account's entry: a listed id as a token, an
      // entry of another shape, a token the store refuses.
      {R"({"gone": {"access": "kept", "refresh": "kept"}, "x)", Json::array({"kept"}), std::nullopt},
      {R"({"kept": {"access": "a2", "refresh": "r2", "gone": "r1"}, "x)", Json::array({"kept"}), std::nullopt},
      {R"({"kept": {"access": "a\u0001", "refresh": "r2"}, "x)", Json::array({"kept"}), std::nullopt},
      {R"({"kept": {"access": "a2", "access": "r1", "refresh": "r2"}, "x)", Json::array({"kept"}), std::nullopt},
      // Callers that do not say which accounts are listed prune nothing.
      {cut, nullptr, cut},
      {both, nullptr, both},
  };
  for (const auto& row : rows) {
    const fs::path copy = home.data() / "account-tokens.json.damaged-100";
    write_text(copy, row.copy);
    Json args = {{"tokens", mine}};
    if (!row.listed.is_null()) args["accounts"] = row.listed;
    ASSERT_EQ(error_of(invoke(app, "save_account_tokens", args)), "") << row.copy;
    if (row.left) {
      ASSERT_TRUE(fs::exists(copy)) << row.copy << " " << row.listed.dump();
      EXPECT_EQ(read_text(copy), *row.left) << row.listed.dump();
    } else {
      EXPECT_FALSE(fs::exists(copy)) << row.copy << " " << row.listed.dump();
    }
    std::error_code ec;
    fs::remove(copy, ec);
  }
  // A store damaged now is set aside and, once its account is removed, goes too.
  write_text(file(), R"({"kept": {"access": "a", "refresh": "r"}, "bad": 1})");
  ASSERT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", mine}, {"accounts", {"kept"}}})), "");
  ASSERT_EQ(set_aside(home.data()).size(), 1u);
  ASSERT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", Json::object()}, {"accounts", Json::array()}})),
            "");
  EXPECT_TRUE(set_aside(home.data()).empty());
  EXPECT_EQ(invoke(app, "load_account_tokens", Json::object()).value, Json::object());
}

// Every file under `dir` (any depth) whose bytes hold `secret`.
std::vector<fs::path> files_holding(const fs::path& dir, const std::string& secret) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file() && read_text(e.path()).find(secret) != std::string::npos) out.push_back(e.path());
  }
  return out;
}

TEST_F(TokenStoreTest, ARemovedAccountLeavesNoTokenInAnyFile) {
  // A store damaged so that it is no JSON, naming a listed and a removed account: once the pages
  // save without the removed one, no file of the data folder holds a byte of its tokens, and the
  // listed account's whole entry stays kept beside.
  const std::string gone_refresh = "M.C5_BAY.0.U.-refresh-of-the-removed-account";
  const std::string gone_access = "eyJ-access-of-the-removed-account";
  const std::string entries = R"({"keep1": {"access": "acc-kept", "refresh": "ref-kept"}, "gone1": {"access": ")" +
                              gone_access + R"(", "refresh": ")" + gone_refresh + R"("}, "cut": {"acc)";
  // The copy is read in pieces of 1 MiB: the listed entry here lies across the first end of one.
  const std::string padding((1u << 20) - 30, '\xff');
  struct Row {
    std::string what;
    std::string stored;
    bool set_aside_first;  // set aside by a save while both were listed, or by the removal itself
  };
  const std::vector<Row> rows = {
      {"damaged", entries, true},
      {"damaged, found by the removal", entries, false},
      {"padded", padding + entries + padding, true},
      {"over the read cap", entries + std::string((64u << 20) + 1, ' '), true},
  };
  const Json keep1 = {{"keep1", {{"access", "acc-kept"}, {"refresh", "ref-kept"}}}};
  for (const auto& row : rows) {
    write_text(file(), row.stored);
    if (row.set_aside_first) {
      ASSERT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", keep1}, {"accounts", {"keep1", "gone1"}}})),
                "")
          << row.what;
      ASSERT_EQ(set_aside(home.data()).size(), 1u) << row.what;
    }
    ASSERT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", keep1}, {"accounts", {"keep1"}}})), "")
        << row.what;
    for (const auto& secret : {gone_refresh, gone_refresh.substr(0, 16), gone_access}) {
      EXPECT_EQ(files_holding(home.data(), secret), std::vector<fs::path>{}) << row.what << ": " << secret;
    }
    const auto kept = set_aside(home.data());
    ASSERT_EQ(kept.size(), 1u) << row.what;
    EXPECT_EQ(read_text(kept[0]), keep1.dump()) << row.what;
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(kept[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600) << row.what;
#endif
    // Once the listed account goes too, so does the copy.
    ASSERT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", Json::object()}, {"accounts", Json::array()}})),
              "");
    EXPECT_TRUE(set_aside(home.data()).empty()) << row.what;
    EXPECT_EQ(files_holding(home.data(), "ref-kept"), std::vector<fs::path>{}) << row.what;
  }
}

#ifndef _WIN32
class FullDiskTokenStoreTest : public TokenStoreTest {
 protected:
  void SetUp() override {
    if (!disk_.mounted()) GTEST_SKIP() << "no small file system can be mounted here";
  }
  SmallDisk disk_{home.data(), "size=64k"};
};

TEST_F(FullDiskTokenStoreTest, AFailedSaveLeavesTheStoreItFound) {
  // A damaged store and a disk with no room left: the new store cannot be written, and the one
  // found stays where it was, with every token it holds.
  const std::string damaged = R"({"keep": {"access": "a1", "refresh": "r1"}, "bad": {"access": 1, "refresh": "r"}})";
  write_text(file(), damaged);
  ASSERT_EQ(::chmod(file().c_str(), 0600), 0);
  {
    std::ofstream filler(home.data() / "filler", std::ios::binary);
    const std::string chunk(512, 'x');
    while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size())) && filler.flush()) {
    }
  }
  const Json mine = {{"new1", {{"access", std::string(4096, 'a')}, {"refresh", "r"}}}};
  const std::string e = error_of(invoke(app, "save_account_tokens", {{"tokens", mine}, {"accounts", {"new1"}}}));
  EXPECT_NE(e.find("No space left on device"), std::string::npos) << e;
  EXPECT_EQ(read_text(file()), damaged);
  EXPECT_TRUE(set_aside(home.data()).empty());
  EXPECT_EQ(invoke(app, "load_account_tokens", Json::object()).value,
            (Json{{"keep", {{"access", "a1"}, {"refresh", "r1"}}}}));
  // With room again the save goes through, and the damaged store is kept aside (without the entry
  // of no listed account).
  fs::remove(home.data() / "filler");
  ASSERT_EQ(error_of(invoke(app, "save_account_tokens", {{"tokens", mine}, {"accounts", {"new1", "keep"}}})), "");
  ASSERT_EQ(set_aside(home.data()).size(), 1u);
  EXPECT_EQ(read_text(set_aside(home.data())[0]), R"({"keep":{"access":"a1","refresh":"r1"}})");
}
#endif

}  // namespace
}  // namespace qm::test
