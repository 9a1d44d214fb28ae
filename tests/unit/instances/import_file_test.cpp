// Copying a dropped file into a content folder: refusals, replacing, and a file onto itself.
#include "platform/paths.hpp"
#include "support/links.hpp"
#include "worlds_fixture.hpp"

namespace qm {
namespace {

using test::read_text;
using test::write_text;

class ImportFile : public test::InstanceFilesTest {
 protected:
  Reply import(const std::string& folder, const fs::path& path) {
    return call("import_file", {{"instanceId", "i1"}, {"folder", folder}, {"path", path.string()}});
  }
  fs::path outside(const std::string& name) const { return home.root() / "Downloads" / name; }
};

TEST_F(ImportFile, CopiesAndReplacesByName) {
  write_text(outside("sodium.jar"), "new jar");
  write_text(inst("i1") / "mods" / "sodium.jar", "old jar");
  const Reply r = import("mods", outside("sodium.jar"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "sodium.jar");
  EXPECT_EQ(read_text(inst("i1") / "mods" / "sodium.jar"), "new jar");
  EXPECT_EQ(read_text(outside("sodium.jar")), "new jar");
  EXPECT_FALSE(fs::exists(inst("i1") / "mods" / "sodium.jar.part"));
  // A content folder that does not exist yet is created.
  write_text(outside("pack.zip"), "zip");
  EXPECT_EQ(import("shaderpacks", outside("pack.zip")).value, "pack.zip");
  EXPECT_EQ(read_text(inst("i1") / "shaderpacks" / "pack.zip"), "zip");
}

TEST_F(ImportFile, FileOntoItselfStaysWhole) {
  const fs::path own = inst("i1") / "mods" / "mine.jar";
  write_text(own, "precious content");
  EXPECT_EQ(import("mods", own).value, "mine.jar");
  EXPECT_EQ(read_text(own), "precious content");
  // The same file under a second name (a hard link) in another folder.
  fs::create_directories(outside(""));
  fs::create_hard_link(own, outside("mine.jar"));
  EXPECT_EQ(import("mods", outside("mine.jar")).value, "mine.jar");
  EXPECT_EQ(read_text(own), "precious content");
}

TEST_F(ImportFile, FileOntoItselfThroughALinkedFolder) {
  const fs::path own = inst("i1") / "mods" / "mine.jar";
  write_text(own, "precious content");
  test::make_link(inst("i1") / "mods", home.root() / "mods-link");
  EXPECT_EQ(import("mods", home.root() / "mods-link" / "mine.jar").value, "mine.jar");
  EXPECT_EQ(read_text(own), "precious content");
}

TEST_F(ImportFile, Refusals) {
  write_text(outside("ok.jar"), "jar");
  fs::create_directories(outside("folder.jar"));
  struct Row {
    std::string folder;
    fs::path path;
    std::string error;
  };
  std::vector<Row> rows = {
      {"saves", outside("ok.jar"), "invalid folder"},
      {"../mods", outside("ok.jar"), "invalid folder"},
      {"mods", outside("folder.jar"), "Not a file"},
      {"mods", outside("missing.jar"), "Not a file"},
      {"mods", "", "Not a file"},
  };
  // File names only Linux has: a ':' (a drive or a stream on Windows) and bytes that are not UTF-8
  // (Windows names are UTF-16).
  if (!platform::windows_file_names()) {
    write_text(outside("a:b.jar"), "jar");
    write_text(outside("bad\xff.jar"), "jar");
    rows.push_back({"mods", outside("a:b.jar"), "invalid name: a:b.jar"});
    rows.push_back({"mods", outside("bad\xff.jar"), "Bad file name"});
  }
  for (const auto& row : rows) EXPECT_EQ(test::error_of(import(row.folder, row.path)), row.error) << row.path;
  EXPECT_EQ(test::error_of(call("import_file",
                                {{"instanceId", "../x"}, {"folder", "mods"}, {"path", outside("ok.jar").string()}})),
            "invalid name: ../x");
  EXPECT_FALSE(fs::exists(inst("i1")));
}

}  // namespace
}  // namespace qm
