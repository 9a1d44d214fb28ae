// The protected store of account tokens: round trip through the commands, a file only the user
// can read, written beside and renamed, every other shape refused before anything is written.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "auth/token_store.hpp"
#include "core/app.hpp"
#include "support/invoke.hpp"
#include "support/temp_data.hpp"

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

TEST_F(TokenStoreTest, AnUnreadableStoreGivesNoTokens) {
  for (const char* text : {"not json", "[1]", R"({"id": {"access": 1, "refresh": "r"}})"}) {
    write_text(file(), text);
    EXPECT_EQ(invoke(app, "load_account_tokens", Json::object()).value, Json::object()) << text;
  }
}

}  // namespace
}  // namespace qm::test
