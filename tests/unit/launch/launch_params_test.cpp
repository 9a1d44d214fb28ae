/*
 * Feeds request text through parse_json, Args and decode_launch_params and compares the decoded
 * fields or the exact refusal text. Tests start from text, not from ready-made Json, because
 * repeated keys are noted by the parser in a separate list that has to travel with the value.
 * Small helpers build the text from one minimal accepted request. The last tests check the noted
 * key paths themselves and then take the same route through dispatch_command.
 */
#include "launch/launch_params.hpp"

#include <gtest/gtest.h>

#include "core/dispatch.hpp"
#include "core/error.hpp"
#include "launch/running.hpp"

namespace qm {
namespace {

// Stands before every refusal of the `params` value, so the table rows below hold just the part
// that differs.
constexpr const char* kPrefix = "invalid args `params` for command `launch_game`: ";

// Decodes the text of a whole request's arguments as a host would receive it.
LaunchParams decode_text(const std::string& args_text) {
  // parse_json fills this list while it reads. The Json object keeps one value per key, so a
  // repeat can't be found from `args` afterwards.
  std::vector<std::string> duplicates;
  const Json args = parse_json(args_text, duplicates);
  return decode_launch_params(Args("launch_game", args, duplicates));
}

// Gives the refusal text, or "" when the params decode. An exception other than Error passes
// through and fails the calling test.
std::string error_for(const std::string& params_text) {
  try {
    (void)decode_text(R"({"params": )" + params_text + "}");
  } catch (const Error& e) {
    return e.what();
  }
  return {};
}

// The braces are left off so that with() can append fields. `loader` is already here, so naming it
// again in the extra text makes a duplicate.
constexpr const char* kMinimal =
    R"("instanceId": "pack", "mcVersion": "1.21.4", "loader": "Fabric", "ramMb": 4096, "username": "Steve")";

std::string with(const std::string& extra) { return std::string("{") + kMinimal + ", " + extra + "}"; }

// The minimal request with one required field's value replaced (its JSON text).
std::string replacing(const std::string& key, const std::string& value) {
  // A vector keeps the fields in this order. A key that isn't in the list changes nothing.
  std::vector<std::pair<std::string, std::string>> fields = {{"instanceId", R"("pack")"},
                                                             {"mcVersion", R"("1.21.4")"},
                                                             {"loader", R"("Fabric")"},
                                                             {"ramMb", "4096"},
                                                             {"username", R"("Steve")"}};
  std::string out = "{";
  for (const auto& [k, v] : fields) {
    // With just the opening brace written the size is 1, so the first field gets no comma.
    if (out.size() > 1) out += ", ";
    // The value goes in as raw JSON: "4096" gives a number, while R"("4096")" gives a string.
    out += "\"" + k + "\": " + (k == key ? value : v);
  }
  return out + "}";
}

TEST(LaunchParams, DecodesEveryField) {
  const LaunchParams p = decode_text(R"({"params": {
    "instanceId": "pack", "mcVersion": "1.21.4", "loader": "NeoForge", "ramMb": 4294967295,
    "javaPath": "/opt/java/bin/java", "jvmArgs": "-XX:+UseG1GC", "username": "Steve",
    "uuid": "0123", "accessToken": "tok", "userType": "msa", "width": 854, "height": 480,
    "fullscreen": true, "join": "example.org:25565", "preCmd": "echo pre", "postCmd": "echo post"}})");
  EXPECT_EQ(p.instance_id, "pack");
  EXPECT_EQ(p.mc_version, "1.21.4");
  EXPECT_EQ(p.loader, "NeoForge");
  // 4294967295 is 2^32 - 1, the largest value that fits; RefusalTexts has 4294967296 refused.
  EXPECT_EQ(p.ram_mb, 4294967295u);
  EXPECT_EQ(p.java_path, "/opt/java/bin/java");
  EXPECT_EQ(p.jvm_args, "-XX:+UseG1GC");
  EXPECT_EQ(p.username, "Steve");
  EXPECT_EQ(p.uuid, "0123");
  EXPECT_EQ(p.access_token, "tok");
  EXPECT_EQ(p.user_type, "msa");
  EXPECT_EQ(p.width, 854u);
  EXPECT_EQ(p.height, 480u);
  EXPECT_TRUE(p.fullscreen);
  EXPECT_EQ(p.join, "example.org:25565");
  EXPECT_EQ(p.pre_cmd, "echo pre");
  EXPECT_EQ(p.post_cmd, "echo post");
}

TEST(LaunchParams, OptionalFieldsAbsentNullOrUnknownKeys) {
  // The last request repeats an unknown key, which must pass: a repeat is refused only where it
  // hits a known field.
  for (const std::string& params :
       {std::string("{") + kMinimal + "}", with(R"("fullscreen": null, "javaPath": null, "width": null)"),
        with(R"("somethingElse": [1, 2], "somethingElse": 3)")}) {
    const LaunchParams p = decode_text(R"({"params": )" + params + "}");
    EXPECT_FALSE(p.fullscreen) << params;
    EXPECT_FALSE(p.java_path) << params;
    EXPECT_FALSE(p.width) << params;
    EXPECT_EQ(p.username, "Steve") << params;
  }
}

// With several required fields missing, the text names the first in the order instanceId,
// mcVersion, loader, ramMb, username. The row without mcVersion and username therefore expects
// `mcVersion`.
TEST(LaunchParams, RefusalTexts) {
  struct Row {
    std::string params;
    std::string description;  // "" when it decodes
  };
  // Null is refused for a required field though an optional one takes it. Repeats inside `nested`
  // don't count as repeats of the request's own fields. An array is read by position and needs all
  // 16 places; the seventh is the username, "s" in the last row.
  const Row rows[] = {
      {R"({"instanceId": "a", "mcVersion": "1", "loader": "Vanilla", "ramMb": 1})", "missing field `username`"},
      {R"({"instanceId": "a", "loader": "Vanilla", "ramMb": 1})", "missing field `mcVersion`"},
      {"{}", "missing field `instanceId`"},
      {R"({"instanceId": "a", "mcVersion": "1", "username": "s"})", "missing field `loader`"},
      {R"({"instanceId": "a", "mcVersion": "1", "loader": "Vanilla", "username": "s"})", "missing field `ramMb`"},
      {replacing("ramMb", "4096.5"), "invalid type: floating point `4096.5`, expected u32"},
      {replacing("ramMb", "-1"), "invalid value: integer `-1`, expected u32"},
      {replacing("ramMb", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {replacing("ramMb", R"("4096")"), "invalid type: string \"4096\", expected u32"},
      {with(R"("width": -5)"), "invalid value: integer `-5`, expected u32"},
      {with(R"("fullscreen": "yes")"), "invalid type: string \"yes\", expected a boolean"},
      {with(R"("fullscreen": 1)"), "invalid type: integer `1`, expected a boolean"},
      {with(R"("javaPath": 7)"), "invalid type: integer `7`, expected a string"},
      {replacing("instanceId", "null"), "invalid type: null, expected a string"},
      {replacing("ramMb", "null"), "invalid type: null, expected u32"},
      {replacing("username", "[]"), "invalid type: sequence, expected a string"},
      {with(R"("loader": "Forge")"), "duplicate field `loader`"},
      {with(R"("preCmd": "a", "preCmd": "b")"), "duplicate field `preCmd`"},
      {with(R"("extra": 1, "extra": 2, "loader": "Forge")"), "duplicate field `loader`"},
      {with(R"("extra": 1, "extra": 2)"), ""},
      {with(R"("nested": {"loader": 1, "loader": 2})"), ""},
      {R"("just text")", "invalid type: string \"just text\", expected struct LaunchParams"},
      {R"(["a", "1", "Vanilla", 1])", "invalid length 4, expected struct LaunchParams with 16 elements"},
      {R"(["a", "1", "Vanilla", 1, null, null, "s", null, null, null, null, null, null, null, null, null])", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(error_for(row.params), row.description.empty() ? "" : kPrefix + row.description) << row.params;
  }
}

TEST(LaunchParams, MissingParamsIsTheCommandLayersText) {
  // Needed beside the try block, which would pass without a word if nothing were thrown.
  EXPECT_THROW((void)decode_text("{}"), Error);
  try {
    (void)decode_text("{}");
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "command launch_game missing required key params");
  }
}

TEST(DuplicateKeys, NotedByJsonPointer) {
  std::vector<std::string> duplicates;
  const Json v =
      parse_json(R"({"a": 1, "b": [{"x": 1, "x": 2}, 3, {"y~/": 0, "y~/": 1}], "a": 2, "c": {"a": 1}})", duplicates);
  // Repeats are listed in the order they are met, so the outer "a" comes after those inside "b".
  // In a pointer "~" is written "~0" and "/" is written "~1", which turns the key "y~/" into
  // "y~0~1". The "a" inside "c" belongs to another object and is no repeat.
  EXPECT_EQ(duplicates, (std::vector<std::string>{"/b/0/x", "/b/2/y~0~1", "/a"}));
  EXPECT_EQ(v.at("c").at("a"), 1);
  // Without repeats, nothing is noted and the value is the plain parse.
  duplicates.clear();
  // The same key in two array elements is not a repeat, since each object is looked at by itself.
  EXPECT_EQ(parse_json(R"([{"a": 1}, {"a": 2}])", duplicates), parse_json(R"([{"a": 1}, {"a": 2}])"));
  EXPECT_TRUE(duplicates.empty());
  // A parse failure keeps its text.
  EXPECT_THROW((void)parse_json("{\"a\": ", duplicates), Error);
}

TEST(DuplicateKeys, ReachTheCommandThroughTheDispatcher) {
  CommandTable table;
  // Added as sync, so the reply can be read right after dispatch_command returns, with no waiting.
  table.add("launch_game", Shape::sync,
            [](CommandContext&, const Args& args) { return Json(decode_launch_params(args).loader); });
  App app{nullptr, std::make_shared<Running>()};
  Reply reply;
  Request request{"launch_game", Json(), "main", [&](Reply r) { reply = std::move(r); }};
  // The parser writes straight into the request's own list; without that the second `loader` would
  // go unnoticed.
  request.args = parse_json(R"({"params": )" + with(R"("loader": "Quilt")") + "}", request.duplicate_keys);
  // True here although the command fails: the failure arrives in the reply, not in the return
  // value.
  ASSERT_TRUE(dispatch_command(app, request, table));
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, std::string(kPrefix) + "duplicate field `loader`");

  // This request leaves duplicate_keys at its default, so the same command now succeeds.
  Request plain{"launch_game", parse_json(R"({"params": )" + std::string("{") + kMinimal + "}}"), "main",
                [&](Reply r) { reply = std::move(r); }};
  ASSERT_TRUE(dispatch_command(app, plain, table));
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, "Fabric");
}

}  // namespace
}  // namespace qm
