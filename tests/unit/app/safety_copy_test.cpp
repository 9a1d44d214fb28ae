// The safety copy on a temporary data folder: replacing "state.json", the dated copies and their
// pruning, the size limit and the failure texts.
#include "app/safety_copy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/error.hpp"
#include "support/invoke.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::error_of;
using test::read_text;
using test::write_text;

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kToday = 20000;  // a day number

class SafetyCopy : public test::TempHomeTest {
 protected:
  Reply call(const std::string& name, const Json& args = Json::object()) { return test::invoke(app, name, args); }
  fs::path dir() const { return home.data() / "state"; }
  fs::path dated(std::int64_t day) const { return dir() / ("state-" + std::to_string(day) + ".json"); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string error_of_save(std::string_view json, std::int64_t at = kToday * kDay) {
    try {
      save_state(json, at);
      return "";
    } catch (const Error& e) {
      return e.what();
    }
  }
  App app;
};

TEST_F(SafetyCopy, SaveAndLoadThroughTheCommands) {
  EXPECT_TRUE(call("load_state").value.is_null());  // nothing saved yet: null, not an error
  EXPECT_TRUE(fs::is_directory(dir()));

  const std::string snapshot = R"({"v":1,"at":1700000000000,"data":{"qm.notes":"\"hi\""}})";
  const Reply saved = call("save_state", {{"json", snapshot}});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_TRUE(saved.value.is_null());
  EXPECT_EQ(read_text(dir() / "state.json"), snapshot);
  EXPECT_FALSE(fs::exists(dir() / "state.tmp"));

  // Today's dated copy, by the real clock.
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const bool dated_today = fs::exists(dated(now / kDay)) || fs::exists(dated(now / kDay - 1));
  EXPECT_TRUE(dated_today);

  const Reply loaded = call("load_state");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(loaded.value, Json(snapshot));  // the text, unparsed
}

TEST_F(SafetyCopy, RefusesWhatIsNotJsonOrTooLarge) {
  const struct {
    std::string json;
    bool ok;
  } rows[] = {
      {"", false},
      {"{", false},
      {"{} {}", false},
      {"not json", false},
      {"{\"a\":\"\xff\"}", false},  // not UTF-8
      {"null", true},               // any JSON value
      {"[1,2]", true},
      {"  {\"v\":1}\n", true},
      {"\"" + std::string(30'000'000 - 2, 'x') + "\"", true},   // exactly the limit
      {"\"" + std::string(30'000'000 - 1, 'x') + "\"", false},  // one byte more
  };
  for (const auto& row : rows) {
    fs::remove_all(dir());
    const std::string err = error_of_save(row.json);
    if (row.ok) {
      EXPECT_EQ(err, "") << row.json.substr(0, 20);
      EXPECT_EQ(read_text(dir() / "state.json").size(), row.json.size());
    } else {
      EXPECT_EQ(err, "The launcher data is not valid") << row.json.substr(0, 20);
      EXPECT_FALSE(fs::exists(dir() / "state.json"));
      EXPECT_FALSE(fs::exists(dated(kToday)));
    }
  }
  EXPECT_EQ(error_of(call("save_state", Json::object())), "command save_state missing required key json");
  EXPECT_EQ(error_of(call("save_state", {{"json", 5}})),
            "invalid args `json` for command `save_state`: invalid type: integer `5`, expected a string");
}

TEST_F(SafetyCopy, SameTextTwiceWritesNothing) {
  save_state("{\"n\":1}", kToday * kDay);
  fs::remove(dated(kToday));
  const auto before = fs::last_write_time(dir() / "state.json");
  save_state("{\"n\":1}", kToday * kDay + 5);
  EXPECT_FALSE(fs::exists(dated(kToday)));  // not even a dated copy
  EXPECT_EQ(fs::last_write_time(dir() / "state.json"), before);
  EXPECT_EQ(names(), std::vector<std::string>{"state.json"});
}

TEST_F(SafetyCopy, OneDatedCopyPerDayHoldsTheFirstChange) {
  save_state("{\"n\":1}", kToday * kDay);
  save_state("{\"n\":2}", kToday * kDay + kDay - 1);  // same day, last second
  EXPECT_EQ(read_text(dir() / "state.json"), "{\"n\":2}");
  EXPECT_EQ(read_text(dated(kToday)), "{\"n\":1}");

  save_state("{\"n\":3}", (kToday + 1) * kDay);  // the next day
  EXPECT_EQ(read_text(dated(kToday + 1)), "{\"n\":3}");
  EXPECT_EQ(read_text(dated(kToday)), "{\"n\":1}");
  EXPECT_EQ(names(), (std::vector<std::string>{"state-20000.json", "state-20001.json", "state.json"}));
}

TEST_F(SafetyCopy, KeepsTheFourteenNewestDatedCopies) {
  for (std::int64_t d = kToday - 14; d < kToday; ++d) write_text(dated(d), "old");
  write_text(dir() / "notes.txt", "not a dated copy");
  save_state("{}", kToday * kDay);
  EXPECT_FALSE(fs::exists(dated(kToday - 14)));  // 15 present after the new one: the smallest name goes
  EXPECT_TRUE(fs::exists(dated(kToday - 13)));
  EXPECT_TRUE(fs::exists(dated(kToday)));
  EXPECT_TRUE(fs::exists(dir() / "notes.txt"));

  // Any entry named "state-..." counts, and goes first when its name sorts first.
  // Here 16 remain after the new one: the stray entry and the oldest dated copy go.
  write_text(dir() / "state-0-stray.txt", "stray");
  save_state("{\"x\":1}", (kToday + 1) * kDay);
  EXPECT_FALSE(fs::exists(dir() / "state-0-stray.txt"));
  EXPECT_FALSE(fs::exists(dated(kToday - 13)));
  EXPECT_TRUE(fs::exists(dated(kToday - 12)));
  std::size_t count = 0;
  for (const auto& n : names()) count += n.starts_with("state-") ? 1 : 0;
  EXPECT_EQ(count, 14u);
}

TEST_F(SafetyCopy, FailuresKeepThePreviousCopy) {
  save_state("{\"n\":1}", kToday * kDay);
  // A folder (or a planted link) under the old fixed temporary name no longer blocks a save.
  fs::create_directories(dir() / "state.tmp");
  EXPECT_EQ(error_of_save("{\"n\":2}"), "");
  EXPECT_EQ(read_text(dir() / "state.json"), "{\"n\":2}");
  fs::remove(dir() / "state.tmp");

  // "state.json" cannot be replaced.
  fs::remove(dir() / "state.json");
  fs::create_directories(dir() / "state.json" / "inside");
  const std::string rename_err = error_of_save("{\"n\":3}");
  EXPECT_NE(rename_err.find(" (os error "), std::string::npos) << rename_err;
  fs::remove_all(dir() / "state.json");

  // A dated copy that cannot be written is no failure.
  fs::create_directories(dated(kToday + 1));
  fs::create_directories(dated(kToday + 1) / "x");
  EXPECT_EQ(error_of_save("{\"n\":4}", (kToday + 1) * kDay), "");
  EXPECT_EQ(read_text(dir() / "state.json"), "{\"n\":4}");
}

TEST_F(SafetyCopy, StateFolderThatCannotBeMade) {
  write_text(home.data() / "state", "a file in the way");
  const std::string save_err = error_of(call("save_state", {{"json", "{}"}}));
  EXPECT_NE(save_err.find(" (os error "), std::string::npos) << save_err;
  const std::string load_err = error_of(call("load_state"));
  EXPECT_NE(load_err.find(" (os error "), std::string::npos) << load_err;
}

TEST_F(SafetyCopy, UnreadableCopyLoadsAsNull) {
  write_text(dir() / "state.json", "{\"a\":\"\xff\xfe\"}");  // not UTF-8: cannot be replied as text
  EXPECT_TRUE(call("load_state").value.is_null());
  fs::remove(dir() / "state.json");
  fs::create_directories(dir() / "state.json");
  const Reply r = call("load_state");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());
}

}  // namespace
}  // namespace qm
