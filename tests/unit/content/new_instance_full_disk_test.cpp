// A full disk under the commands that make a new instance: a copy of an instance, a modpack
// install, an unpacked instance archive and an import from another launcher's folder. Each fails
// with the system's text naming the instance's folder or the file that did not fit in it, never
// the hidden temporary name the folder or the pack is made under, and leaves no folder behind.
#ifndef _WIN32
#include <algorithm>
#include <cstdio>
#include <functional>

#include "content_fakes.hpp"
#include "support/small_disk.hpp"

namespace qm::test {
namespace {

constexpr const char* kNoSpace = ": No space left on device (os error 28)";

class NewInstanceFullDisk : public ContentFakes {
 protected:
  [[nodiscard]] fs::path instances() const { return home.data() / "instances"; }

  // Fills the disk at `folder` up to the last byte with a file of its own.
  static void fill(const fs::path& folder) {
    FILE* f = std::fopen((folder / "filler.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string chunk = noise(4096, 9);
    while (std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }

  // Entries of the instances folder, sorted.
  [[nodiscard]] std::vector<std::string> listing() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(instances())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(NewInstanceFullDisk, EachNamesTheInstanceNotItsTemporaryName) {
  // What each command makes, from sources that lie off the small disk.
  const std::string big = noise(120'000, 3);
  const fs::path archive = home.root() / "pack.qminst";
  make_zip(archive, {{"instance.json", "{}"}, {"files/mods/big.jar", big}});
  const fs::path launcher = home.root() / "roaming" / "PrismLauncher" / "instances" / "Pack" / "minecraft";
  write_text(launcher / "mods" / "big.jar", big);
  const fs::path pack = home.root() / "cozy.mrpack";
  make_zip(pack, {{"modrinth.index.json", Json{{"formatVersion", 1},
                                               {"game", "minecraft"},
                                               {"versionId", "1"},
                                               {"name", "Cozy"},
                                               {"dependencies", {{"minecraft", "1.20.1"}}},
                                               {"files", Json::array()}}
                                              .dump()},
                  {"overrides/config/big.txt", big}});
  cdn_routes.file("/packs/cozy.mrpack", read_text(pack));

  struct Row {
    std::string command;
    std::function<Json(const std::string& id)> args;
  };
  const std::vector<Row> rows{
      {"copy_instance_files",
       [](const std::string& id) {
         return Json{{"fromId", "src00001"}, {"toId", id}};
       }},
      {"install_mrpack",
       [&](const std::string& id) {
         return Json{{"instanceId", id}, {"url", cdn.url("/packs/cozy.mrpack")}};
       }},
      {"extract_instance_file",
       [&](const std::string& id) {
         return Json{{"path", path_to_string(archive)}, {"instanceId", id}};
       }},
      {"import_folder",
       [&](const std::string& id) {
         return Json{{"instanceId", id}, {"src", path_to_string(launcher)}, {"parts", {"mods"}}};
       }},
  };
  // A disk with no byte left (the folder cannot even be marked as new), and one with a little room
  // (the folder is made, what goes into it does not fit).
  for (const bool some_room : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.command + (some_room ? " with some room" : " on a full disk"));
      const SmallDisk disk(instances(), "size=256k");
      if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here";
      write_text(instances() / "src00001" / "mods" / "big.jar", big);
      write_text(instances() / "spare.bin", noise(32'768, 5));
      fill(instances());
      if (some_room) fs::remove(instances() / "spare.bin");
      const std::vector<std::string> before = listing();
      const std::string id = "new00001";
      const std::string err = error_of(call(row.command, row.args(id)));
      // The new instance's folder by its path, or a file in it: by its path (a copy) or, for the
      // installs and imports, as the player knows it inside the instance ("mods/big.jar").
      EXPECT_TRUE(err.starts_with(path_to_string(instances() / id)) ||
                  (row.command != "copy_instance_files" && (err.starts_with("mods/") || err.starts_with("config/"))))
          << err;
      EXPECT_TRUE(err.ends_with(kNoSpace)) << err;
      for (const char* hidden : {".part", ".quillmora-new", ".qm-"})
        EXPECT_EQ(err.find(hidden), std::string::npos) << err;
      // Nothing half-made stays.
      EXPECT_EQ(listing(), before);
    }
  }
}

}  // namespace
}  // namespace qm::test
#endif
