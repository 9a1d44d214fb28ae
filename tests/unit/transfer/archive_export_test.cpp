// The instance archive written by export_instance: entry order and methods, left-out files,
// names in Downloads, progress texts, and failures that leave nothing behind.
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <map>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "platform/paths.hpp"
#include "support/links.hpp"
#include "support/scoped_env.hpp"
#ifndef _WIN32
#include "support/small_disk.hpp"
#include "support/sparse_file.hpp"
#endif
#include "transfer/archive_export.hpp"
#include "transfer/unpack_archive.hpp"
#include "unit/content/content_fakes.hpp"

namespace qm::test {
namespace {

struct EntryFacts {
  std::string name;
  int method;
  zip_uint8_t opsys;
  zip_uint32_t attributes;
};

std::vector<EntryFacts> entry_facts(const fs::path& file) {
  std::vector<EntryFacts> out;
  int code = 0;
  zip_t* za = zip_open(path_to_string(file).c_str(), ZIP_RDONLY, &code);
  EXPECT_NE(za, nullptr);
  if (za == nullptr) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, i, 0, &st);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    EXPECT_EQ(zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes), 0);
    out.push_back({st.name, st.comp_method, opsys, attributes});
  }
  zip_discard(za);
  return out;
}

class ArchiveExport : public TempHomeTest {
 protected:
  RecordingHost host;
  App app{&host};
  fs::path inst = home.data() / "instances" / "inst1";
  fs::path downloads = home.root() / "profile" / "Downloads";

  Reply run(const Json& manifest, bool content, bool settings, Json worlds = Json::array(),
            const std::string& id = "inst1") {
    return invoke(app, "export_instance",
                  {{"instanceId", id},
                   {"manifest", manifest.is_string() ? manifest.get<std::string>() : manifest.dump()},
                   {"content", content},
                   {"settings", settings},
                   {"worlds", std::move(worlds)}});
  }
  std::vector<std::string> progress() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : host.events()) {
      if (name == "export-progress") out.push_back(payload.get<std::string>());
    }
    return out;
  }
  std::vector<std::string> downloads_listing() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(downloads, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ArchiveExport, WritesEntriesInOrderWithTheirMethods) {
  write_text(inst / "mods" / "a.jar", "jar a");
  write_text(inst / "mods" / "b.JAR", "jar b");
  write_text(inst / "mods" / "c.jar.disabled", "jar c");
  write_text(inst / "mods" / "d.txt", "text d");
  write_text(inst / "resourcepacks" / "pack.zip", "pack");
  write_text(inst / "config" / "x.json", "{}");
  write_text(inst / "config" / "x.json.quillmora-old", "old");
  write_text(inst / "options.txt", "fov:90");
  write_text(inst / "servers.dat", "servers");
  write_text(inst / "saves" / "World" / "level.dat", "level");
  write_text(inst / "saves" / "World" / "session.lock", "lock");
  write_text(inst / "saves" / "Other" / "level.dat", "other");
  fs::create_directories(inst / "shaderpacks" / "empty");

  const Json manifest = {{"format", 1}, {"name", "My Pack"}};
  const Reply r = run(manifest, true, true, Json::array({"World", "Missing"}));
  ASSERT_EQ(error_of(r), "");
  const fs::path archive = downloads / "My Pack.qminst";
  EXPECT_EQ(r.value.get<std::string>(), archive.string());

  std::map<std::string, int> methods;
  const auto facts = entry_facts(archive);
  ASSERT_FALSE(facts.empty());
  EXPECT_EQ(facts.front().name, "instance.json");
  for (const auto& f : facts) {
    methods[f.name] = f.method;
    // No Unix permissions: made by a DOS host, no attribute bits.
    EXPECT_EQ(f.opsys, ZIP_OPSYS_DOS) << f.name;
    EXPECT_EQ(f.attributes, 0u) << f.name;
  }
  const std::map<std::string, int> expected = {
      {"instance.json", ZIP_CM_DEFLATE},       {"files/mods/a.jar", ZIP_CM_STORE},
      {"files/mods/b.JAR", ZIP_CM_DEFLATE},    {"files/mods/c.jar.disabled", ZIP_CM_STORE},
      {"files/mods/d.txt", ZIP_CM_DEFLATE},    {"files/resourcepacks/pack.zip", ZIP_CM_STORE},
      {"files/config/x.json", ZIP_CM_DEFLATE}, {"files/options.txt", ZIP_CM_DEFLATE},
      {"files/servers.dat", ZIP_CM_DEFLATE},   {"files/saves/World/level.dat", ZIP_CM_DEFLATE},
  };
  EXPECT_EQ(methods, expected);
  // Entries in their fixed order: content folders, settings, then the chosen worlds.
  std::vector<std::string> order;
  for (const auto& f : facts) order.push_back(f.name.substr(0, f.name.find('/', 6)));
  order.erase(std::unique(order.begin(), order.end()), order.end());
  EXPECT_EQ(order, (std::vector<std::string>{"instance.json", "files/mods", "files/resourcepacks", "files/config",
                                             "files/options.txt", "files/servers.dat", "files/saves"}));
  for (const auto& [name, data] : read_zip(archive)) {
    if (name == "instance.json") {
      EXPECT_EQ(data, manifest.dump());
    }
  }
  EXPECT_EQ(progress(),
            (std::vector<std::string>{"Packing mods...", "Packing resourcepacks...", "Packing shaderpacks...",
                                      "Packing settings...", "Packing world World..."}));
}

TEST_F(ArchiveExport, LinksAreLeftOutAndNamed) {
  write_text(inst / "mods" / "a.jar", "jar a");
  write_text(home.root() / "outside" / "secret.txt", "secret");
  make_link(home.root() / "outside", inst / "mods" / "link-out");
  make_link(inst / "mods" / "a.jar", inst / "mods" / "link-file.jar");
  const Reply r = run(Json{{"name", "x"}}, true, false);
  ASSERT_EQ(error_of(r), "");
  std::vector<std::string> names;
  for (const auto& f : entry_facts(r.value.get<std::string>())) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"instance.json", "files/mods/a.jar"}));
  EXPECT_EQ(progress(), (std::vector<std::string>{"Packing mods...",
                                                  "Left out 2 links to other places, which Quillmora does not follow: "
                                                  "mods/link-file.jar; mods/link-out"}));
}

// A world the player ticked is read where it lives: in a "saves" folder linked to a folder shared
// between instances, or as a world folder that is itself a link. Links inside such a world are
// still left out and named, nothing of an unticked world is packed, and the archive unpacks into a
// new instance with the worlds whole.
TEST_F(ArchiveExport, TickedWorldsAreReadThroughTheirLinks) {
  const fs::path shared = home.root() / "shared-saves";
  write_text(shared / "Shared" / "level.dat", "shared");
  write_text(shared / "Shared" / "region" / "r.0.0.mca", "region");
  write_text(shared / "Other" / "level.dat", "not ticked");
  write_text(home.root() / "private" / "secret.txt", "secret");
  make_link(home.root() / "private", shared / "Shared" / "out");
  fs::create_directories(inst);
  make_link(shared, inst / "saves");
  // In another instance, a plain saves folder holding a world that is a link.
  const fs::path other = home.data() / "instances" / "inst2";
  write_text(other / "saves" / "Mine" / "level.dat", "mine");
  write_text(home.root() / "moved" / "Moved" / "level.dat", "moved");
  make_link(home.root() / "moved" / "Moved", other / "saves" / "Moved");

  const auto names_in = [](const Reply& r) {
    std::map<std::string, std::string> out;
    for (const auto& [name, data] : read_zip(utf8_path(r.value.get<std::string>()))) out[name] = data;
    return out;
  };
  const Reply shared_export = run(Json{{"name", "Shared"}}, false, false, {"Shared"});
  ASSERT_EQ(error_of(shared_export), "");
  EXPECT_EQ(names_in(shared_export), (std::map<std::string, std::string>{
                                         {"instance.json", R"({"name":"Shared"})"},
                                         {"files/saves/Shared/level.dat", "shared"},
                                         {"files/saves/Shared/region/r.0.0.mca", "region"},
                                     }));
  EXPECT_EQ(progress(), (std::vector<std::string>{"Packing world Shared...",
                                                  "Left out 1 link to other places, which Quillmora does not follow: "
                                                  "saves/Shared/out"}));

  const Reply moved_export = run(Json{{"name", "Moved"}}, false, false, {"Moved", "Mine"}, "inst2");
  ASSERT_EQ(error_of(moved_export), "");
  EXPECT_EQ(names_in(moved_export), (std::map<std::string, std::string>{
                                        {"instance.json", R"({"name":"Moved"})"},
                                        {"files/saves/Moved/level.dat", "moved"},
                                        {"files/saves/Mine/level.dat", "mine"},
                                    }));

  // The import takes them back as plain worlds.
  EXPECT_EQ(error_of(invoke(app, "extract_instance_file", {{"path", shared_export.value}, {"instanceId", "back1"}})),
            "");
  EXPECT_EQ(error_of(invoke(app, "extract_instance_file", {{"path", moved_export.value}, {"instanceId", "back2"}})),
            "");
  const fs::path back1 = home.data() / "instances" / "back1" / "saves";
  const fs::path back2 = home.data() / "instances" / "back2" / "saves";
  EXPECT_EQ(read_text(back1 / "Shared" / "region" / "r.0.0.mca"), "region");
  EXPECT_FALSE(fs::exists(back1 / "Shared" / "out"));
  EXPECT_FALSE(fs::exists(back1 / "Other"));
  EXPECT_FALSE(is_link(back2 / "Moved"));
  EXPECT_EQ(read_text(back2 / "Moved" / "level.dat"), "moved");
  // Nothing where the links lead was changed.
  EXPECT_TRUE(is_link(inst / "saves"));
  EXPECT_EQ(read_text(home.root() / "private" / "secret.txt"), "secret");
}

TEST_F(ArchiveExport, NothingChosenGivesTheManifestAlone) {
  write_text(inst / "mods" / "a.jar", "jar");
  ASSERT_EQ(error_of(run(Json{{"name", "x"}}, false, false)), "");
  const auto entries = read_zip(downloads / "x.qminst");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, "instance.json");
  EXPECT_TRUE(progress().empty());
}

TEST_F(ArchiveExport, FileNames) {
  const struct {
    Json manifest;
    std::string file;
  } rows[] = {
      {Json{{"format", 1}}, "instance.qminst"},
      {Json{{"name", 5}}, "instance.qminst"},
      {Json::array({1, 2}), "instance.qminst"},
      {Json{{"name", "A/B: test?"}}, "A_B_ test_.qminst"},
      {Json{{"name", "Мир 世界"}}, "Мир 世界.qminst"},
      {Json{{"name", "../../etc/x"}}, "______etc_x.qminst"},
      {Json{{"name", ""}}, ".qminst"},
      // Device names open the device on Windows, whatever their letter case.
      {Json{{"name", "CON"}}, "CON_.qminst"},
      {Json{{"name", "nul"}}, "nul_.qminst"},
      {Json{{"name", "Lpt1"}}, "Lpt1_.qminst"},
      {Json{{"name", "Aux"}}, "Aux_.qminst"},
      {Json{{"name", "com1"}}, "com1_.qminst"},
      {Json{{"name", "con "}}, "con _.qminst"},
      {Json{{"name", "CONSOLE"}}, "CONSOLE.qminst"},
  };
  for (const auto& row : rows) {
    fs::remove_all(downloads);
    const Reply r = run(row.manifest, false, false);
    ASSERT_EQ(error_of(r), "") << row.manifest.dump();
    EXPECT_EQ(path_to_string(utf8_path(r.value.get<std::string>()).filename()), row.file) << row.manifest.dump();
    EXPECT_EQ(fs::path(r.value.get<std::string>()).parent_path(), downloads);
  }
}

// A name longer than the system's file names fails, naming the archive it could not make, and
// leaves nothing in Downloads.
TEST_F(ArchiveExport, ANameLongerThanTheSystemTakesNamesTheFile) {
  const std::string name(300, 'x');
  const std::string err = error_of(run(Json{{"name", name}}, false, false));
  EXPECT_TRUE(err.starts_with(path_to_string(downloads / (name + ".qminst")) + ": ")) << err;
  EXPECT_NE(err.find("(os error "), std::string::npos) << err;
  EXPECT_TRUE(downloads_listing().empty());
}

TEST_F(ArchiveExport, TakesTheNextFreeNumberAndNeverOverwrites) {
  write_text(downloads / "x.qminst", "mine");
  write_text(downloads / "x 2.qminst", "mine too");
  const Reply r = run(Json{{"name", "x"}}, false, false);
  ASSERT_EQ(error_of(r), "");
  EXPECT_EQ(fs::path(r.value.get<std::string>()).filename(), "x 3.qminst");
  EXPECT_EQ(read_text(downloads / "x.qminst"), "mine");
  EXPECT_EQ(read_text(downloads / "x 2.qminst"), "mine too");
}

TEST_F(ArchiveExport, RefusedArguments) {
  EXPECT_EQ(error_of(run(Json{{"name", "x"}}, false, false, Json::array({"../other"}))), "invalid name: ../other");
  EXPECT_EQ(error_of(run(Json{{"name", "x"}}, false, false, Json::array(), "..")), "invalid name: ..");
  EXPECT_NE(error_of(run(Json("{not json"), false, false)), "");
  EXPECT_EQ(error_of(invoke(app, "export_instance", {{"instanceId", "inst1"}})),
            "command export_instance missing required key manifest");
  EXPECT_TRUE(downloads_listing().empty());
}

// A pipe is no file to read: it never becomes an empty entry (nor is it waited on); the export
// leaves it out and names it, and nothing else stays in Downloads.
#ifndef _WIN32  // a FIFO
TEST_F(ArchiveExport, APipeNeverBecomesAnEmptyEntry) {
  write_text(inst / "mods" / "a.jar", "jar");
  ASSERT_EQ(::mkfifo((inst / "mods" / "pipe.jar").c_str(), 0644), 0);
  const Reply r = run(Json{{"name", "x"}}, true, false);
  ASSERT_EQ(error_of(r), "");
  for (const auto& e : entry_facts(r.value.get<std::string>())) EXPECT_EQ(e.name.find("pipe.jar"), std::string::npos);
  EXPECT_NE(progress().back().find("mods/pipe.jar"), std::string::npos) << progress().back();
  EXPECT_EQ(downloads_listing(), std::vector<std::string>{"x.qminst"});
}
#endif

TEST_F(ArchiveExport, FileVanishingBeforeItIsReadFailsWithItsName) {
  write_text(inst / "mods" / "a.jar", "jar");
  // Too large to be read ahead of its turn (smaller files are: the zip writer's tests).
  write_text(inst / "mods" / "b.jar", std::string(9 << 20, 'x'));
  fs::create_directories(downloads);
  const fs::path target = downloads / "x.qminst";
  // The files are read at the end; the hook removes one just before its turn.
  const auto remove_b = [&](const std::string& text) {
    if (text == "Packing mods...") fs::remove(inst / "mods" / "b.jar");
  };
  try {
    write_instance_archive(target, inst, "{}", ArchiveChoice{true, false, {}}, remove_b);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("b.jar"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(fs::path(target.string() + ".part")));
}

// A file whose name its own unpack would refuse (a line break, a character or device name that
// Windows cannot hold) would make the whole archive refused: the export leaves it out and says so,
// and what it wrote unpacks.
TEST_F(ArchiveExport, NamesTheUnpackRefusesAreLeftOutAndReported) {
  if (platform::windows_file_names()) GTEST_SKIP() << "Windows cannot hold these names";
  write_text(inst / "mods" / "ok.jar", "ok");
  write_text(inst / "mods" / "bad\nname.jar", "x");
  write_text(inst / "mods" / "what?.jar", "x");
  write_text(inst / "mods" / "a\xe2\x80\xaegpj.jar", "x");
  write_text(inst / "config" / "CON" / "a.json", "x");
  write_text(inst / "config" / "kept.json", "k");
  const Reply r = run(Json{{"name", "x"}}, true, true);
  ASSERT_EQ(error_of(r), "");
  std::vector<std::string> names;
  for (const auto& e : entry_facts(r.value.get<std::string>())) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"files/config/kept.json", "files/mods/ok.jar", "instance.json"}));
  const auto texts = progress();
  ASSERT_FALSE(texts.empty());
  const std::string& last = texts.back();
  EXPECT_TRUE(last.starts_with("Left out 4 files that could not be unpacked again: ")) << last;
  EXPECT_NE(last.find("The archive entry files/mods/a?gpj.jar has a control character in its name"), std::string::npos)
      << last;
  EXPECT_NE(last.find("The archive entry files/mods/bad?name.jar has a control character in its name"),
            std::string::npos)
      << last;
  EXPECT_NE(last.find("files/mods/what?.jar has a character Windows does not allow"), std::string::npos) << last;
  EXPECT_NE(last.find("files/config/CON uses a name Windows keeps for a device"), std::string::npos) << last;
  EXPECT_EQ(error_of(invoke(app, "extract_instance_file", {{"path", r.value}, {"instanceId", "again"}})), "");
}

// Names that differ only in letter case fit one Linux folder but not one Windows folder, where the
// unpack would refuse the whole archive: the first in byte order is packed, the others are left
// out and named (Windows cannot hold such names at all).
TEST_F(ArchiveExport, NamesDifferingOnlyInLetterCaseAreLeftOutAndReported) {
  if (platform::windows_file_names()) GTEST_SKIP() << "one Windows folder cannot hold both names";
  write_text(inst / "mods" / "a2.jar", "lower");
  write_text(inst / "mods" / "A2.jar", "upper");
  write_text(inst / "config" / "sub" / "y.json", "y");
  write_text(inst / "config" / "Sub" / "x.json", "x");
  write_text(inst / "config" / "\xC3\x84.json", "upper umlaut");
  write_text(inst / "config" / "\xC3\xA4.json", "lower umlaut");
  const Reply r = run(Json{{"name", "x"}}, true, true);
  ASSERT_EQ(error_of(r), "");
  std::vector<std::string> names;
  for (const auto& e : entry_facts(r.value.get<std::string>())) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"files/config/Sub/x.json", "files/config/\xC3\x84.json",
                                             "files/mods/A2.jar", "instance.json"}));
  const std::string last = progress().empty() ? "" : progress().back();
  EXPECT_TRUE(last.starts_with("Left out 3 files that could not be unpacked again: ")) << last;
  for (const char* text : {"The archive entry files/mods/a2.jar differs from files/mods/A2.jar only in letter case",
                           "The archive entry files/config/sub differs from files/config/Sub only in letter case",
                           "The archive entry files/config/\xC3\xA4.json differs from files/config/\xC3\x84.json only "
                           "in letter case"}) {
    EXPECT_NE(last.find(text), std::string::npos) << text << "\n" << last;
  }
  EXPECT_EQ(error_of(invoke(app, "extract_instance_file", {{"path", r.value}, {"instanceId", "again"}})), "");
}

// The letter-case check covers the whole archive: two chosen worlds that Windows takes for one are
// packed once, the later one left out and named; a world chosen twice is packed once.
TEST_F(ArchiveExport, LetterCaseIsCheckedAcrossTheWholeArchive) {
  if (platform::windows_file_names()) GTEST_SKIP() << "one Windows folder cannot hold both worlds";
  write_text(inst / "saves" / "World" / "level.dat", "upper");
  write_text(inst / "saves" / "world" / "level.dat", "lower");
  const Reply r = run(Json{{"name", "x"}}, false, false, Json::array({"World", "world", "World"}));
  ASSERT_EQ(error_of(r), "");
  std::vector<std::string> names;
  for (const auto& e : entry_facts(r.value.get<std::string>())) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"instance.json", "files/saves/World/level.dat"}));
  EXPECT_EQ(progress(), (std::vector<std::string>{"Packing world World...",
                                                  "Left out 1 file that could not be unpacked again: The archive "
                                                  "entry files/saves/world differs from files/saves/World only in "
                                                  "letter case"}));
  EXPECT_EQ(error_of(invoke(app, "extract_instance_file", {{"path", r.value}, {"instanceId", "again"}})), "");
}

// Names are compared as Windows compares them, by the simple upper-case form of each character:
// final and medial sigma are one name there, the Kelvin sign is not the letter K.
TEST_F(ArchiveExport, NamesAreComparedAsWindowsComparesThem) {
  if (platform::windows_file_names()) GTEST_SKIP() << "one Windows folder cannot hold the colliding names";
  const std::string sigma = "\xCF\x83", final_sigma = "\xCF\x82", capital_sigma = "\xCE\xA3",
                    capital_alpha = "\xCE\x91", alpha = "\xCE\xB1", kelvin = "\xE2\x84\xAA";
  write_text(inst / "mods" / utf8_path(sigma + ".jar"), "s");
  write_text(inst / "mods" / utf8_path(final_sigma + ".jar"), "f");
  write_text(inst / "mods" / utf8_path(capital_sigma + capital_alpha + capital_sigma + ".jar"), "upper");
  write_text(inst / "mods" / utf8_path(sigma + alpha + final_sigma + ".jar"), "lower");
  write_text(inst / "mods" / "K.jar", "k");
  write_text(inst / "mods" / utf8_path(kelvin + ".jar"), "kelvin");
  const Reply r = run(Json{{"name", "x"}}, true, false);
  ASSERT_EQ(error_of(r), "");
  std::vector<std::string> names;
  for (const auto& e : entry_facts(r.value.get<std::string>())) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "files/mods/K.jar", "files/mods/" + capital_sigma + capital_alpha + capital_sigma + ".jar",
                       "files/mods/" + final_sigma + ".jar", "files/mods/" + kelvin + ".jar", "instance.json"}));
  const std::string last = progress().empty() ? "" : progress().back();
  EXPECT_TRUE(last.starts_with("Left out 2 files that could not be unpacked again: ")) << last;
  EXPECT_NE(last.find("files/mods/" + sigma + ".jar differs from files/mods/" + final_sigma + ".jar"),
            std::string::npos)
      << last;
  EXPECT_NE(last.find("files/mods/" + sigma + alpha + final_sigma + ".jar differs from files/mods/" + capital_sigma),
            std::string::npos)
      << last;
}

#ifndef _WIN32
// A pipe or a socket in an exported folder (or in place of options.txt) is no game file: the
// export leaves it out, names it, and packs the rest.
TEST_F(ArchiveExport, PipesAndSocketsAreLeftOutAndNamed) {
  write_text(inst / "mods" / "a.jar", "jar");
  fs::create_directories(inst / "config");
  ASSERT_EQ(::mkfifo((inst / "mods" / "fifo.jar").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((inst / "options.txt").c_str(), 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = (inst / "config" / "sock").string();
  ASSERT_LT(sock_path.size(), sizeof(addr.sun_path));
  std::memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  const Reply r = run(Json{{"name", "x"}}, true, true);
  ::close(sock);
  ASSERT_EQ(error_of(r), "");
  std::vector<std::string> names;
  for (const auto& e : entry_facts(r.value.get<std::string>())) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"instance.json", "files/mods/a.jar"}));
  const std::string last = progress().empty() ? "" : progress().back();
  EXPECT_EQ(last,
            "Left out 3 files that are no regular files (pipes, sockets or devices): mods/fifo.jar; config/sock; "
            "options.txt");
}
#endif

TEST_F(ArchiveExport, MissingProfileVariable) {
  ScopedEnv unset_profile("USERPROFILE", std::nullopt);
  ScopedEnv unset_home("HOME", std::nullopt);
  EXPECT_EQ(error_of(run(Json{{"name", "x"}}, false, false)), "environment variable not found");
}

// The export and the unpack share one set of caps: what the export saves, the preview and Add
// take; a file over the per-file cap, or files over the cap of all together, fail the export
// before anything is read, naming the file, and leave no archive. (Small caps stand in for
// 4 GiB and 16 GiB here.)
TEST_F(ArchiveExport, ExportAndUnpackShareTheirCaps) {
  const UnpackLimits small{1000, 2500};
  write_text(inst / "mods" / "a.jar", std::string(1000, 'a'));
  write_text(inst / "saves" / "W" / "level.dat", std::string(900, 'w'));
  const ArchiveChoice all{true, true, {"W"}};
  const fs::path saved = export_instance("inst1", R"({"name":"Caps"})", all, {}, small);
  EXPECT_EQ(saved, downloads / "Caps.qminst");
  EXPECT_EQ(extract_instance_file(path_to_string(saved), "caps1", {}, small), 2u);

  const struct {
    const char* file;
    std::size_t size;
    std::string error;
  } rows[] = {
      {"mods/big.dat", 1001, "mods/big.dat is too large for an instance file (more than 1000 bytes)"},
      {"options.txt", 1001, "options.txt is too large for an instance file (more than 1000 bytes)"},
      {"config/c.json", 601, "The chosen files are too large for one instance file (more than 2500 bytes in all)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    write_text(inst / row.file, std::string(row.size, 'x'));
    try {
      (void)export_instance("inst1", R"({"name":"Over"})", all, {}, small);
      ADD_FAILURE() << "exported";
    } catch (const Error& e) {
      EXPECT_EQ(e.text(), row.error);
    }
    fs::remove(inst / row.file);
    EXPECT_EQ(downloads_listing(), std::vector<std::string>{"Caps.qminst"});
  }
}

// A file that grows past the cap after it was listed still fails the export: the finished archive
// passes the preview's own check before it gets its name.
TEST_F(ArchiveExport, AFileGrownPastTheCapFailsTheExport) {
  // Larger than the files read ahead, so it is read only when its turn comes.
  const std::size_t listed = 9 << 20;
  const UnpackLimits limits{listed + 100, 64 << 20};
  write_text(inst / "saves" / "W" / "grows.dat", std::string(listed, 'g'));
  std::string err;
  try {
    (void)export_instance(
        "inst1", R"({"name":"Grown"})", ArchiveChoice{false, false, {"W"}},
        [&](const std::string& text) {
          // Said just before the world's first file is opened.
          if (text == "Packing world W...") {
            write_text(inst / "saves" / "W" / "grows.dat", std::string(listed + 200, 'g'));
          }
        },
        limits);
  } catch (const Error& e) {
    err = e.text();
  }
  EXPECT_EQ(err, "The archive entry files/saves/W/grows.dat is larger than " + std::to_string(listed + 100) + " bytes");
  EXPECT_TRUE(downloads_listing().empty());
}

#ifndef _WIN32  // sparse files
// Through the command with the real caps: a file larger than an entry's plain zip records hold (4
// GiB less two bytes), or files of more than 16 GiB in all, fail the export at once, naming the
// file (nothing is read: the files are sparse and take no room), and no archive is left.
TEST_F(ArchiveExport, FilesOverTheRealCapsFailTheExport) {
  if (!make_sparse_file(inst / "mods" / "big.dat", 4ULL << 30))
    GTEST_SKIP() << "this file system makes no sparse files";
  const std::string too_large = "mods/big.dat is too large for an instance file (more than 4294967294 bytes)";
  EXPECT_EQ(error_of(run(Json{{"name", "Big"}}, true, false)), too_large);
  fs::resize_file(inst / "mods" / "big.dat", (4ULL << 30) - 1);
  EXPECT_EQ(error_of(run(Json{{"name", "Big"}}, true, false)), too_large);
  fs::resize_file(inst / "mods" / "big.dat", (4ULL << 30) - 2);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(make_sparse_file(inst / "saves" / "W" / ("r" + std::to_string(i) + ".mca"), (4ULL << 30) - 2));
  }
  EXPECT_EQ(error_of(run(Json{{"name", "Big"}}, true, false, {"W"})),
            "The chosen files are too large for one instance file (more than 17179869184 bytes in all)");
  EXPECT_TRUE(downloads_listing().empty());
}
#endif

#ifndef _WIN32  // a small tmpfs
// Both archive writers on a full disk: the error names the archive that could not be written, and
// no part of it is left there.
TEST_F(ArchiveExport, AFullDiskNamesTheArchive) {
  const fs::path exports = home.data() / "exports";
  const SmallDisk small_downloads(downloads);
  const SmallDisk small_exports(exports);
  if (!small_downloads.mounted() || !small_exports.mounted()) GTEST_SKIP() << "no small file system can be mounted";
  // Bytes that no compression makes smaller than the disk.
  write_text(inst / "mods" / "big.jar", noise(200'000, 5));

  const std::string err = error_of(run(Json{{"name", "Full"}}, true, false));
  EXPECT_EQ(err, path_to_string(downloads / "Full.qminst") + ": No space left on device (os error 28)");
  EXPECT_TRUE(downloads_listing().empty());

  const std::string pack_err =
      error_of(invoke(app, "export_mrpack",
                      {{"instanceId", "inst1"},
                       {"name", "Full"},
                       {"mc", "1.21"},
                       {"loader", "Vanilla"},
                       {"entries", Json::array({{{"file", "big.jar"}, {"folder", "mods"}, {"url", ""}}})}}));
  EXPECT_EQ(pack_err, path_to_string(exports / "Full.mrpack") + ": No space left on device (os error 28)");
  EXPECT_TRUE(fs::is_empty(exports));
}
#endif

}  // namespace
}  // namespace qm::test
