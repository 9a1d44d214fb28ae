// Game options: reading, replacing (beside and renamed, the previous file kept) and copying the
// options files, with unknown keys, line order and line ends kept as written.
#include "worlds_fixture.hpp"

namespace qm {
namespace {

using test::read_text;
using test::write_text;

class Options : public test::InstanceFilesTest {};

TEST_F(Options, RoundTripKeepsEveryLineAndTheOldFile) {
  // The first write creates the folder and no old copy.
  const std::string first = "renderDistance:8\r\nmodded_key_xyz:some:colons\r\n\r\n# comment line\r\ngamma:0.5";
  EXPECT_TRUE(ok("write_options", {{"instanceId", "i1"}, {"text", first}}).is_null());
  EXPECT_EQ(read_text(inst("i1") / "options.txt"), first);
  EXPECT_FALSE(fs::exists(inst("i1") / "options.txt.quillmora-old"));
  EXPECT_EQ(ok("read_options", {{"instanceId", "i1"}}), first);

  const std::string second = "renderDistance:12\nmodded_key_xyz:some:colons\n\n# comment line\ngamma:0.5\n";
  ok("write_options", {{"instanceId", "i1"}, {"text", second}});
  EXPECT_EQ(ok("read_options", {{"instanceId", "i1"}}), second);
  EXPECT_EQ(read_text(inst("i1") / "options.txt.quillmora-old"), first);
  ok("write_options", {{"instanceId", "i1"}, {"text", "third"}});
  EXPECT_EQ(read_text(inst("i1") / "options.txt.quillmora-old"), second);
  EXPECT_FALSE(fs::exists(inst("i1") / "options.txt.part"));
}

TEST_F(Options, WrittenBesideAndRenamedNotInPlace) {
  // A second name for the same file shows whether the file was rewritten in place.
  write_text(inst("i1") / "options.txt", "old");
  fs::create_hard_link(inst("i1") / "options.txt", home.root() / "other-name.txt");
  ok("write_options", {{"instanceId", "i1"}, {"text", "new"}});
  EXPECT_EQ(read_text(inst("i1") / "options.txt"), "new");
  EXPECT_EQ(read_text(home.root() / "other-name.txt"), "old");
}

TEST_F(Options, SizeLimit) {
  const std::string limit(2'000'000, 'a');
  ok("write_options", {{"instanceId", "i1"}, {"text", "keep"}});
  EXPECT_EQ(test::error_of(call("write_options", {{"instanceId", "i1"}, {"text", limit + "b"}})),
            "options.txt is too big");
  EXPECT_EQ(read_text(inst("i1") / "options.txt"), "keep");
  // The size is checked before the id.
  EXPECT_EQ(test::error_of(call("write_options", {{"instanceId", "../x"}, {"text", limit + "b"}})),
            "options.txt is too big");
  ok("write_options", {{"instanceId", "i1"}, {"text", limit}});
  EXPECT_EQ(fs::file_size(inst("i1") / "options.txt"), 2'000'000u);
}

TEST_F(Options, NonUtf8FileReadsEmptyAndIsNeverOverwritten) {
  const std::string bad = "renderDistance:8\nname:\xff\xfe broken\n";
  write_text(inst("i1") / "options.txt", bad);
  EXPECT_EQ(ok("read_options", {{"instanceId", "i1"}}), "");
  // The editor asks strictly, so it can say the file could not be read.
  EXPECT_EQ(test::error_of(call("read_options_checked", {{"instanceId", "i1"}})),
            "options.txt could not be read as text");
  EXPECT_EQ(ok("read_options_checked", {{"instanceId", "never-started"}}), "");
  write_text(inst("i2") / "options.txt", "gamma:1\n");
  EXPECT_EQ(ok("read_options_checked", {{"instanceId", "i2"}}), "gamma:1\n");
  // The editor would send only its changed keys: refused, the file stays as it was.
  const Reply r = call("write_options", {{"instanceId", "i1"}, {"text", "renderDistance:12\n"}});
  EXPECT_EQ(test::error_of(r), "options.txt could not be read as text, so it was left unchanged");
  EXPECT_EQ(read_text(inst("i1") / "options.txt"), bad);
  EXPECT_FALSE(fs::exists(inst("i1") / "options.txt.quillmora-old"));
}

TEST_F(Options, ReadWithoutFileOrFolderIsEmpty) {
  EXPECT_EQ(ok("read_options", {{"instanceId", "never-started"}}), "");
  EXPECT_FALSE(fs::exists(inst("never-started")));
}

TEST_F(Options, RefusedIds) {
  for (const std::string id : {"..", "a/b", "c:d", ".", "a..b", ""}) {
    EXPECT_EQ(test::error_of(call("read_options", {{"instanceId", id}})), "invalid name: " + id);
    EXPECT_EQ(test::error_of(call("write_options", {{"instanceId", id}, {"text", "x"}})), "invalid name: " + id);
  }
  EXPECT_EQ(test::error_of(call("read_options", Json::object())),
            "command read_options missing required key instanceId");
}

TEST_F(Options, CopyBetweenInstances) {
  write_text(inst("src") / "options.txt", "renderDistance:16\n");
  write_text(inst("src") / "optionsof.txt", "ofFogType:1\n");
  write_text(inst("src") / "optionsshaders.txt", "shaderPack=x\n");
  write_text(inst("dst") / "options.txt", "renderDistance:2\n");
  EXPECT_EQ(ok("copy_options", {{"fromId", "src"}, {"toId", "dst"}}), 3);
  for (const char* f : {"options.txt", "optionsof.txt", "optionsshaders.txt"}) {
    EXPECT_EQ(read_text(inst("dst") / f), read_text(inst("src") / f)) << f;
  }
  EXPECT_FALSE(fs::exists(inst("dst") / "options.txt.quillmora-old"));
}

TEST_F(Options, CopyOnlyWhatExists) {
  write_text(inst("src") / "optionsof.txt", "ofFogType:1\n");
  write_text(inst("dst") / "options.txt", "mine\n");
  EXPECT_EQ(ok("copy_options", {{"fromId", "src"}, {"toId", "dst"}}), 1);
  EXPECT_EQ(read_text(inst("dst") / "options.txt"), "mine\n");
  // A target without a folder gets one.
  EXPECT_EQ(ok("copy_options", {{"fromId", "src"}, {"toId", "fresh"}}), 1);
  EXPECT_EQ(read_text(inst("fresh") / "optionsof.txt"), "ofFogType:1\n");
}

TEST_F(Options, CopyRefusals) {
  const struct {
    std::string from, to, error;
  } rows[] = {
      {"same", "same", "Pick a different instance"},
      {"a/b", "c/d", "invalid name: a/b"},  // fromId first
      {"ok", "..", "invalid name: .."},
      {"empty", "dst", "The source instance has no saved options yet. Start it once first"},
  };
  fs::create_directories(inst("empty"));
  fs::create_directories(inst("empty") / "options.txt");  // a folder is no options file
  for (const auto& row : rows) {
    EXPECT_EQ(test::error_of(call("copy_options", {{"fromId", row.from}, {"toId", row.to}})), row.error) << row.from;
  }
}

}  // namespace
}  // namespace qm
