// Deletes inside the data folder go through the platform's removal: a link (a junction on
// Windows, a host link under Wine) goes as the link, and what it leads to stays untouched.
#include <gtest/gtest.h>

#include "core/app.hpp"
#include "launch/natives.hpp"
#include "launch/running.hpp"
#include "platform/folder_entries.hpp"
#include "support/invoke.hpp"
#include "support/links.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::read_text;
using test::write_text;

class RemoveTree : public test::TempHomeTest {
 protected:
  // Files outside the tree that links inside it lead to.
  void SetUp() override {
    write_text(outside / "file.txt", "outside file");
    write_text(outside / "folder" / "inside.txt", "outside folder");
  }
  // A tree holding a link to the file, a link to the folder, and real files and folders.
  void fill(const fs::path& tree) {
    write_text(tree / "real" / "deep" / "a.txt", "a");
    write_text(tree / "b.txt", "b");
    test::make_link(outside / "file.txt", tree / "file-link.txt");
    test::make_link(outside / "folder", tree / "folder-link");
    test::make_link(outside / "folder", tree / "real" / "deep" / "nested-link");
  }
  void expect_outside_untouched() {
    EXPECT_EQ(read_text(outside / "file.txt"), "outside file");
    EXPECT_EQ(read_text(outside / "folder" / "inside.txt"), "outside folder");
  }
  fs::path outside = home.root() / "outside";
  App app{nullptr, std::make_shared<Running>()};
};

TEST_F(RemoveTree, LinksGoAsLinks) {
  const fs::path tree = home.root() / "tree";
  fill(tree);
  EXPECT_FALSE(platform::remove_tree(tree)) << "the tree could not be removed";
  EXPECT_FALSE(platform::entry_info(tree).has_value());
  expect_outside_untouched();
  // A link on its own, and a path that is not there.
  test::make_link(outside / "folder", home.root() / "alone");
  EXPECT_FALSE(platform::remove_tree(home.root() / "alone"));
  EXPECT_FALSE(platform::entry_info(home.root() / "alone").has_value());
  EXPECT_FALSE(platform::remove_tree(home.root() / "missing"));
  expect_outside_untouched();
}

TEST_F(RemoveTree, DeletingAnInstanceHoldingLinksRemovesTheLinksOnly) {
  const fs::path instance = home.data() / "instances" / "linked01";
  fill(instance);
  write_text(instance / "saves" / "World" / "level.dat", "world");
  test::make_link(outside / "folder", instance / "saves" / "Linked World");
  const Reply r = test::invoke(app, "delete_instance_files", {{"instanceId", "linked01"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(platform::entry_info(instance).has_value());
  expect_outside_untouched();
}

TEST_F(RemoveTree, NativesAreEmptiedWithoutEnteringALink) {
  const fs::path natives = home.data() / "instances" / "nat00001" / "natives";
  fill(natives);
  extract_natives({}, natives);
  EXPECT_TRUE(fs::is_directory(natives));
  std::error_code ec;
  EXPECT_TRUE(platform::list_folder_entries(natives, ec).empty());
  EXPECT_FALSE(ec);
  expect_outside_untouched();
  // The natives folder itself a link: the link goes, a real folder takes its place.
  EXPECT_FALSE(platform::remove_tree(natives));
  test::make_link(outside / "folder", natives);
  extract_natives({}, natives);
  EXPECT_FALSE(test::is_link(natives));
  EXPECT_TRUE(fs::is_directory(natives));
  expect_outside_untouched();
}

}  // namespace
}  // namespace qm
