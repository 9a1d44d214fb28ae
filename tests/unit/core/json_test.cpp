/*
 * Feeds JSON texts to read_json_body and parse_json and compares either the value or the exact
 * message of the refusal. Most refusals go through body_error, which turns the thrown Error into
 * its text, so a table of inputs can be held against a table of messages. The messages carry a
 * line and column counted from 1, and the tables fix where that place lies for early ends, stray
 * bytes, huge tokens, numbers out of range and deep nesting.
 */
#include "core/json.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"

namespace qm {
namespace {

// An accepted body gives an empty string, so a row that expects a refusal fails instead of passing
// unnoticed. Only Error is caught; an exception of another kind escapes and fails the test.
std::string body_error(std::string_view body) {
  try {
    (void)read_json_body(body);
    return "";
  } catch (const Error& e) {
    return e.what();
  }
}

TEST(ReadJsonBody, AcceptsOneValueWithTrailingWhiteSpace) {
  EXPECT_EQ(read_json_body("{}\r\n"), Json::object());
  EXPECT_EQ(read_json_body(" [1,2] \t"), Json::parse("[1,2]"));
  EXPECT_EQ(read_json_body("null"), Json());
  // Json keeps members in the order of the text: one that sorted its keys would give "a" first.
  EXPECT_EQ(read_json_body("{\"b\":1,\"a\":2}").begin().key(), "b");  // declared order kept
}

TEST(ReadJsonBody, RefusalsNameTheProblemAndPlace) {
  EXPECT_EQ(body_error("{} x"), "Failed to read JSON: trailing characters at line 1 column 4");
  EXPECT_EQ(body_error("{\n  \"a\": tru\n}"), body_error("{\n  \"a\": tru\n}"));
  const std::string bad = body_error("{\n  \"a\": tru\n}");
  EXPECT_TRUE(bad.starts_with("Failed to read JSON: ")) << bad;
  EXPECT_NE(bad.find(" at line 2 column "), std::string::npos) << bad;
  EXPECT_TRUE(body_error("").starts_with("Failed to read JSON: ")) << body_error("");
}

TEST(ReadJsonBody, EachRefusalNamesItsOwnProblem) {
  // Input that ends early is never "trailing characters" (that is only for text after a value).
  const struct {
    std::string body;
    std::string error;
  } rows[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {"  \n", "EOF while parsing a value at line 2 column 1"},
      {"{", "EOF while parsing an object at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 7"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 5"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 6"},
      {"[1,2", "EOF while parsing a list at line 1 column 5"},
      {"[1,", "EOF while parsing a value at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 5"},
      {"{\"a\":\"b", "EOF while parsing a string at line 1 column 8"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"[]]", "trailing characters at line 1 column 3"},
  };
  for (const auto& row : rows) EXPECT_EQ(body_error(row.body), "Failed to read JSON: " + row.error) << row.body;
}

TEST(ReadJsonBody, ANulByteIsNoEndOfTextAndRawBytesAreNamedByCode) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after a NUL, which a plain literal turned into std::string would
  // lose. The literal with "b\x00" is split before the c because a hex escape takes every hex
  // digit that follows, and c is one.
  const struct {
    std::string body;
    std::string error;
  } rows[] = {
      {"\x00\xffnot json{{{"s, "expected value at line 1 column 1"},
      {"{\"a\":\x00}"s, "expected value at line 1 column 6"},
      {"{\"a\":1}\x00x"s, "trailing characters at line 1 column 8"},
      {"[1]\n\x00"s, "trailing characters at line 2 column 1"},
      {"{\"a\":\"b\x00"
       "c\"}"s,
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
      {"[tru\x00]"s, "syntax error while parsing value - invalid literal; last read: '[tru' at line 1 column 5"},
      {"[1,\xff]", "syntax error while parsing value - invalid literal; last read: '1,<0xFF>' at line 1 column 4"},
  };
  for (const auto& row : rows) EXPECT_EQ(body_error(row.body), "Failed to read JSON: " + row.error) << row.body;
  EXPECT_EQ(read_json_body("{\"a\":\"\\u0000\"}").at("a"), "\0"s);
}

TEST(ReadJsonBody, ALongTokenIsQuotedOnlyByItsEnd) {
  // A megabyte string with a bad byte at its end: the message keeps the last 100 bytes it read.
  const std::string body = "[\"" + std::string(1 << 20, 'a') + "b\xff\"]";
  // The last 100 bytes read are 98 letters a, the b and the bad byte, which is then written as
  // <0xFF>. The column counts the two opening bytes, 1048576 letters a, the b and the bad byte
  // itself: 1048580.
  EXPECT_EQ(body_error(body), "Failed to read JSON: syntax error while parsing value - invalid string: ill-formed "
                              "UTF-8 byte; last read: '..." +
                                  std::string(98, 'a') + "b<0xFF>' at line 1 column 1048580");
}

TEST(ReadJsonBody, NumbersOutOfRangeAndByteOrderMarksAreRefusals) {
  // The column is where the number begins, not where it ends: the 1 of 1e999 is the fifth byte.
  EXPECT_EQ(body_error("[1, 1e999]"), "Failed to read JSON: number out of range at line 1 column 5");
  EXPECT_EQ(body_error("\n-1e400"), "Failed to read JSON: number out of range at line 2 column 1");
  // A byte order mark is not skipped, so the text already fails at its first byte.
  EXPECT_EQ(body_error("\xEF\xBB\xBF{}"), "Failed to read JSON: expected value at line 1 column 1");
  EXPECT_EQ(read_json_body("1e300"), Json(1e300));
}

// 128 nested lists are the most that is accepted. The 129th opening bracket is refused at its own
// column, before any closing bracket is read.
TEST(ReadJsonBody, NestingLimit) {
  const std::string ok = std::string(128, '[') + std::string(128, ']');
  EXPECT_NO_THROW((void)read_json_body(ok));
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  const std::string err = body_error(deep);
  EXPECT_EQ(err, "Failed to read JSON: recursion limit exceeded at line 1 column 129");
  // Brackets inside strings do not count.
  EXPECT_NO_THROW((void)read_json_body("\"" + std::string(500, '[') + "\""));
}

TEST(ParseJson, MessageWithoutPrefix) {
  try {
    (void)parse_json("[1,");
    // Without this, a parse_json that accepted the unfinished list would let the test pass with
    // nothing checked.
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_TRUE(std::string(e.what()).find(" at line 1 column ") != std::string::npos) << e.what();
    // The "Failed to read JSON: " prefix belongs to read_json_body; parse_json reports the problem
    // and the place alone.
    EXPECT_FALSE(std::string(e.what()).starts_with("Failed")) << e.what();
  }
}

}  // namespace
}  // namespace qm
