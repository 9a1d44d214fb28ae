// Preview and unpack of instance archives: the round trip from a real export, hostile entries,
// decompression bombs, progress, and the hand-over and discovery commands.
#include <algorithm>
#include <cstring>
#include <optional>

#include "core/error.hpp"
#include "core/files.hpp"
#include "core/leftovers.hpp"
#include "core/utf8_text.hpp"
#include "core/zip.hpp"
#include "platform/paths.hpp"
#include "support/links.hpp"
#include "support/scoped_env.hpp"
#include "support/wine.hpp"
#include "transfer/archive_export.hpp"
#include "transfer/handover_inbox.hpp"
#include "transfer/unpack_archive.hpp"
#include "unit/content/content_fakes.hpp"

namespace qm::test {
namespace {

// Every regular file below a folder: relative path -> bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    // Names as UTF-8 with "/" on every system (a narrow path would be the ANSI code page on Windows).
    std::string rel = path_to_string(fs::relative(e.path(), root));
    std::replace(rel.begin(), rel.end(), '\\', '/');
    out[rel] = read_text(e.path());
  }
  return out;
}

class ArchiveUnpack : public TempHomeTest {
 protected:
  RecordingHost host;
  App app{&host};
  fs::path instances = home.data() / "instances";

  Reply preview(const fs::path& p) { return invoke(app, "read_instance_file", {{"path", p.string()}}); }
  Reply extract(const fs::path& p, const std::string& id) {
    return invoke(app, "extract_instance_file", {{"path", p.string()}, {"instanceId", id}});
  }
  std::vector<std::string> progress() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : host.events()) {
      if (name == "import-progress") out.push_back(payload.at("text").get<std::string>());
    }
    return out;
  }
};

TEST_F(ArchiveUnpack, RoundTripKeepsEveryFile) {
  const fs::path src = instances / "src";
  write_text(src / "mods" / "sodium.jar", noise(300'000, 1));
  write_text(src / "mods" / "off.jar.disabled", noise(1000, 2));
  write_text(src / "mods" / "sub" / "deep" / "inner.txt", "inner");
  write_text(src / "resourcepacks" / "pack.zip", noise(5000, 3));
  write_text(src / "shaderpacks" / "s.zip", noise(100, 4));
  write_text(src / "datapacks" / "d.json", "{}");
  write_text(src / "config" / "a" / "b.json", R"({"b":1})");
  write_text(src / "options.txt", "fov:90\n");
  write_text(src / "servers.dat", std::string("\0\x01srv", 5));
  write_text(src / "saves" / "World One" / "level.dat", noise(4000, 5));
  write_text(src / "saves" / "World One" / "region" / "r.0.0.mca", noise(70'000, 6));
  write_text(src / "saves" / utf8_path("Мир") / "level.dat", "mir");
  write_text(src / "saves" / "Skipped" / "level.dat", "not chosen");
  write_text(src / "logs" / "latest.log", "not packed");
  const std::string manifest = Json{{"format", 1}, {"name", "Round"}, {"withFiles", true}}.dump();

  const Reply e = invoke(app, "export_instance",
                         {{"instanceId", "src"},
                          {"manifest", manifest},
                          {"content", true},
                          {"settings", true},
                          {"worlds", {"World One", "Мир"}}});
  ASSERT_EQ(error_of(e), "");
  const fs::path archive = e.value.get<std::string>();

  const Reply p = preview(archive);
  ASSERT_EQ(error_of(p), "");
  EXPECT_EQ(p.value.at("manifest"), manifest);
  EXPECT_EQ(p.value.at("worlds"), Json::array({"World One", "Мир"}));
  EXPECT_EQ(p.value.at("files"), 12);
  EXPECT_EQ(p.value.at("size"), fs::file_size(archive));

  const Reply x = extract(archive, "copy");
  ASSERT_EQ(error_of(x), "");
  EXPECT_EQ(x.value, 12);

  auto expected = tree(src);
  expected.erase("saves/Skipped/level.dat");
  expected.erase("logs/latest.log");
  EXPECT_EQ(tree(instances / "copy"), expected);
}

// Folders nested past Windows' 260-character paths: the export reaches every file the unpack
// can write, and the copy holds them again.
TEST_F(ArchiveUnpack, DeepFoldersExportAndUnpackAgain) {
  fs::path rel = "config";
  for (char c = 'a'; path_to_string(instances / "copy" / rel).size() < 330; ++c) rel /= std::string(40, c);
  const fs::path deep = instances / "deep" / rel;
  write_text(deep / "deep.json", R"({"deep":1})");
  write_text(deep.parent_path() / "beside.txt", "beside");
  write_text(instances / "deep" / "mods" / "a.jar", "jar");
  ASSERT_EQ(test::read_text(deep / "deep.json"), R"({"deep":1})");

  const Reply e = invoke(app, "export_instance",
                         {{"instanceId", "deep"},
                          {"manifest", Json{{"name", "Deep"}}.dump()},
                          {"content", true},
                          {"settings", true},
                          {"worlds", Json::array()}});
  ASSERT_EQ(error_of(e), "");
  const Reply x = extract(e.value.get<std::string>(), "copy");
  ASSERT_EQ(error_of(x), "");
  EXPECT_EQ(x.value, 3);
  const fs::path copied = instances / "copy" / rel;
  EXPECT_EQ(test::read_text(copied / "deep.json"), R"({"deep":1})");
  EXPECT_EQ(test::read_text(copied.parent_path() / "beside.txt"), "beside");
  EXPECT_EQ(test::read_text(instances / "copy" / "mods" / "a.jar"), "jar");

  // Taken down from the deepest folder up: the C library's tree removal on Windows stops at the
  // same length the listing did.
  for (const fs::path& top : {instances / "deep", instances / "copy"}) {
    fs::remove(top / rel / "deep.json");
    fs::remove((top / rel).parent_path() / "beside.txt");
    for (fs::path p = top / rel; p != top; p = p.parent_path()) fs::remove(p);
  }
}

// A folder that cannot be listed fails the export with the folder's name.
TEST_F(ArchiveUnpack, FolderThatCannotBeListedIsNamed) {
  const fs::path missing = instances / "gone" / "config";
  ZipWriter zip(home.root() / "x.qminst");
  std::vector<std::string> left_out;
  try {
    zip_add_tree(zip, missing, "files/config", left_out);
    ADD_FAILURE() << "no error";
  } catch (const Error& err) {
    const std::string text = err.what();
    EXPECT_TRUE(text.starts_with("Could not read " + path_to_string(missing) + ": ")) << text;
  }
}

TEST_F(ArchiveUnpack, PreviewRefusals) {
  const fs::path dir = home.root();
  write_text(dir / "plain.zip", "x");
  write_text(dir / "junk.qminst", "not a zip");
  make_zip(dir / "nomanifest.qminst", {{"files/options.txt", "x"}});
  make_zip(dir / "badjson.qminst", {{"instance.json", "{nope"}});
  make_zip(dir / "badutf8.qminst", {{"instance.json", "\"\xff\xfe\""}});
  make_zip(dir / "long.qminst", {{"instance.json", "\"" + std::string(2'999'998, 'a') + "\""}});
  const struct {
    fs::path file;
    std::string error;
  } rows[] = {
      {dir / "plain.zip", "That is not a Quillmora instance file"},
      {dir / "junk.qminst", "This file is damaged or is not an instance file"},
      {dir / "nomanifest.qminst", "This file has no instance information"},
      {dir / "badjson.qminst", "The instance information is damaged"},
      {dir / "long.qminst", "The instance information is damaged"},
  };
  for (const auto& row : rows) EXPECT_EQ(error_of(preview(row.file)), row.error) << row.file;
  EXPECT_NE(error_of(preview(dir / "missing.qminst")), "");
  EXPECT_NE(error_of(preview(dir / "badutf8.qminst")), "");
}

TEST_F(ArchiveUnpack, PreviewCountsWorldsAndFiles) {
  const fs::path file = home.root() / "W.QMINST";
  make_zip(file, {{"instance.json", "{}"},
                  {"files/saves/W1/level.dat", "a"},
                  {"files/saves/W1/region/r.0.0.mca", "b"},
                  {"files/saves/W2/level.dat", "c"},
                  {"files/saves/", ""},
                  {"files/mods/", ""}});
  const Reply p = preview(file);
  ASSERT_EQ(error_of(p), "");
  EXPECT_EQ(p.value.at("worlds"), Json::array({"W1", "W2"}));
  EXPECT_EQ(p.value.at("files"), 3);
}

TEST_F(ArchiveUnpack, OnlyAcceptedEntriesAreWritten) {
  const fs::path file = home.root() / "a.qminst";
  make_zip(file, {{"instance.json", "{}"},
                  {"files/logs/latest.log", "no"},
                  {"files/options.txt.bak", "no"},
                  {"files/mods/", ""},
                  {"files/options.txt", "yes"},
                  {"files/config/a/b.json", "yes"},
                  {"files/Mods/upper.jar", "no"},
                  {"files/mods/sub\\win.jar", "backslash"}});
  const Reply x = extract(file, "new1");
  ASSERT_EQ(error_of(x), "");
  EXPECT_EQ(tree(instances / "new1"),
            (std::map<std::string, std::string>{
                {"options.txt", "yes"}, {"config/a/b.json", "yes"}, {"mods/sub/win.jar", "backslash"}}));
}

// Entries carrying the program's own names (its new-folder mark, a temporary name), which the
// start-up clean-up would take for its own, are refused by the preview and the unpack alike,
// naming the entry, rather than left out without a word; nothing is unpacked.
TEST_F(ArchiveUnpack, ReservedNamesAreRefusedByName) {
  const std::string reserved[] = {"files/saves/W/.quillmora-new", "files/saves/V/.quillmora-new/x",
                                  "files/mods/keep.qm-1-deadbeef-0.part", "files/config/x.qm-1-deadbeef-0.part/y.toml"};
  int n = 0;
  for (const std::string& name : reserved) {
    const fs::path file = home.root() / ("r" + std::to_string(n) + ".qminst");
    make_zip(file,
             {{"instance.json", "{}"}, {"files/saves/W/level.dat", "level"}, {name, "x"}, {"files/mods/a.jar", "jar"}});
    const std::string expected =
        "The archive entry " + name + " has a name Quillmora keeps for its own temporary files";
    EXPECT_EQ(error_of(preview(file)), expected);
    const std::string id = "reserved" + std::to_string(n++);
    EXPECT_EQ(error_of(extract(file, id)), expected);
    EXPECT_FALSE(fs::exists(instances / id)) << name;
  }
  // Outside the unpacked folders such a name is nothing to write, and nothing to refuse.
  const fs::path other = home.root() / "other.qminst";
  make_zip(other, {{"instance.json", "{}"}, {"files/logs/x.qm-1-deadbeef-0.part", "x"}, {"files/mods/a.jar", "jar"}});
  EXPECT_EQ(extract(other, "other1").value, 1);
  (void)clean_leftovers(home.data());
  EXPECT_EQ(tree(instances / "other1"), (std::map<std::string, std::string>{{"mods/a.jar", "jar"}}));
}

// Sets a 16-bit field of both headers of the entry `name` (same offsets as the zip format gives:
// the local header's field at `local`, the directory entry's at `central`).
void patch_header_field(const fs::path& file, std::string_view name, std::size_t local, std::size_t central,
                        std::uint16_t or_bits, std::optional<std::uint16_t> value) {
  std::string bytes = read_text(file);
  int patched = 0;
  for (const std::string& sig : {std::string("PK\x01\x02", 4), std::string("PK\x03\x04", 4)}) {
    const bool is_central = sig[2] == 1;
    for (std::size_t at = bytes.find(sig); at != std::string::npos; at = bytes.find(sig, at + 4)) {
      if (bytes.compare(at + (is_central ? 46 : 30), name.size(), name) != 0) continue;
      const std::size_t field = at + (is_central ? central : local);
      auto v = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[field]) |
                                          (static_cast<unsigned char>(bytes[field + 1]) << 8));
      v = value ? *value : static_cast<std::uint16_t>(v | or_bits);
      bytes[field] = static_cast<char>(v & 0xff);
      bytes[field + 1] = static_cast<char>(v >> 8);
      ++patched;
    }
  }
  ASSERT_EQ(patched, 2) << name;
  write_text(file, bytes);
}

// What the central directory shows (an unknown compression method, the encryption flag) is
// refused by the preview as by the unpack, naming the entry, before anything is written; what
// only the data shows (a wrong checksum) passes the preview and fails the unpack naming the entry,
// leaving nothing.
TEST_F(ArchiveUnpack, ThePreviewRefusesWhatTheDirectoryShows) {
  const std::string data(5000, 'z');
  const struct {
    const char* what;
    std::size_t local, central;
    std::uint16_t or_bits;
    std::optional<std::uint16_t> value;
    std::string error;  // of the preview; the unpack's when it is empty
  } rows[] = {
      {"method", 8, 10, 0, 97,
       "The archive entry files/mods/x.jar is packed with a method Quillmora cannot unpack (97)"},
      {"encrypted", 6, 8, 1, std::nullopt, "The archive entry files/mods/x.jar is encrypted"},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path file = home.root() / ("dir" + std::to_string(n) + ".qminst");
    make_zip(file, {{"instance.json", "{}"}, {"files/options.txt", "first"}, {"files/mods/x.jar", data}});
    patch_header_field(file, "files/mods/x.jar", row.local, row.central, row.or_bits, row.value);
    EXPECT_EQ(error_of(preview(file)), row.error);
    const std::string id = "dirfault" + std::to_string(n++);
    EXPECT_EQ(error_of(extract(file, id)), row.error);
    EXPECT_FALSE(fs::exists(instances / id));
  }
  // An entry not unpacked (outside the accepted folders) is not looked at.
  const fs::path outside = home.root() / "outside.qminst";
  make_zip(outside, {{"instance.json", "{}"}, {"files/logs/x.log", data}, {"files/mods/a.jar", "jar"}});
  patch_header_field(outside, "files/logs/x.log", 8, 10, 0, 97);
  EXPECT_EQ(error_of(preview(outside)), "");
  EXPECT_EQ(extract(outside, "outside1").value, 1);

  const fs::path crc = home.root() / "crc.qminst";
  make_zip(crc, {{"instance.json", "{}"}, {"files/options.txt", "first"}, {"files/mods/x.jar", data}});
  std::string bytes = read_text(crc);
  bytes[bytes.rfind("files/mods/x.jar") - 46 + 16] ^= 0x55;
  write_text(crc, bytes);
  EXPECT_EQ(error_of(preview(crc)), "");
  EXPECT_EQ(error_of(extract(crc, "crc1")), "The archive entry files/mods/x.jar cannot be read: CRC error");
  EXPECT_FALSE(fs::exists(instances / "crc1"));
}

// An entry that is absolute or climbs out of the instance is an attack: the unpack fails with a
// text naming it, and nothing of the archive stays (not even the harmless entries before it).
TEST_F(ArchiveUnpack, HostileEntriesFailTheUnpackAndNameTheEntry) {
  const std::string hostile[] = {"files/mods/../../other/x.jar", "files/mods/..\\..\\other\\y.jar",
                                 "/files/mods/abs.jar",          "files//etc/passwd",
                                 "files/mods/C:/x.jar",          "../outside.txt"};
  int n = 0;
  for (const std::string& name : hostile) {
    const fs::path file = home.root() / ("h" + std::to_string(n) + ".qminst");
    make_zip(file, {{"instance.json", "{}"}, {"files/options.txt", "first"}, {name, "escape"}});
    const std::string id = "hostile" + std::to_string(n++);
    const std::string error = error_of(extract(file, id));
    EXPECT_TRUE(error.starts_with("The archive entry ")) << name << ": " << error;
    EXPECT_TRUE(error.ends_with(" points outside the instance folder")) << error;
    EXPECT_NE(error.find(name.substr(name.size() - 5)), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(instances / id)) << name;
  }
  EXPECT_FALSE(fs::exists(instances / "other"));
  EXPECT_FALSE(fs::exists(home.data() / "other"));
  EXPECT_FALSE(fs::exists(home.data() / "outside.txt"));
}

// Each segment is read as Windows reads it, on every system (an archive made here is opened
// there): trailing dots and blanks dropped, device names, characters Windows refuses, and names
// that are not UTF-8 once read. The preview and the unpack refuse alike, naming the entry, and
// the unpack leaves no folder.
TEST_F(ArchiveUnpack, NamesAreCheckedAsWindowsReadsThem) {
  const struct {
    std::string name;
    std::string what;
  } rows[] = {
      {"files/mods/.. /.. /.. /dsp.txt", "points outside the instance folder"},
      {"files/mods/. /x.jar", "points outside the instance folder"},
      {"files/mods/.../x.txt", "has a name part ending in a dot or blank, which Windows drops"},
      {"files/mods/a.jar.", "has a name part ending in a dot or blank, which Windows drops"},
      {"files/config/dir /a.json", "has a name part ending in a dot or blank, which Windows drops"},
      {"files/mods/CON", "uses a name Windows keeps for a device"},
      {"files/mods/conin$", "uses a name Windows keeps for a device"},
      {"files/config/CONOUT$.json", "uses a name Windows keeps for a device"},
      {"files/saves/W/lpt1.dat", "uses a name Windows keeps for a device"},
      {"files/mods/a?.jar", "has a character Windows does not allow in file names"},
      {"files/mods/a|b.jar", "has a character Windows does not allow in file names"},
      {"files/mods/\xc0\xae/x.jar", "has a name that is not valid UTF-8"},
      {"files/mods/a\xc2\x85.jar", "has a control character in its name"},
      // Direction controls make a name read otherwise ("a\u202egpj.jar" shows as "ajar.jpg").
      {"files/mods/a\xe2\x80\xae.jar", "has a control character in its name"},
      {"files/mods/a\xe2\x81\xa6.jar", "has a control character in its name"},
      {"files/mods/a\xe2\x80\xa8.jar", "has a control character in its name"},
  };
  int n = 0;
  for (const auto& row : rows) {
    const fs::path file = home.root() / ("w" + std::to_string(n) + ".qminst");
    make_zip(file, {{"instance.json", "{}"}, {"files/options.txt", "first"}, {row.name, "x"}});
    const std::string id = "win" + std::to_string(n++);
    const std::string shown = utf8_lossy(row.name);
    const std::string expected = "The archive entry " +
                                 (row.what.find("control") == std::string::npos ? shown : "files/mods/a?.jar") + " " +
                                 row.what;
    EXPECT_EQ(error_of(preview(file)), expected) << row.name;
    EXPECT_EQ(error_of(extract(file, id)), expected) << row.name;
    EXPECT_FALSE(fs::exists(instances / id)) << row.name;
  }
  EXPECT_FALSE(fs::exists(home.data() / "dsp.txt"));
  EXPECT_FALSE(fs::exists(instances / "dsp.txt"));
}

// Bytes patched in both headers of an archive (same length).
void patch_names(const fs::path& file, std::string_view from, std::string_view to) {
  ASSERT_EQ(from.size(), to.size());
  std::string bytes = read_text(file);
  int found = 0;
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1), ++found) {
    bytes.replace(at, to.size(), to);
  }
  ASSERT_EQ(found, 2) << from;
  write_text(file, bytes);
}

// Archives that name one file twice, or a file where another entry needs a folder, are refused
// whole (letter case counts only where the system's names do), naming the entry.
TEST_F(ArchiveUnpack, OneFileNamedTwiceOrFileAndFolderAreRefused) {
  const bool case_blind = platform::windows_file_names();
  const struct {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string error;  // "" when the unpack succeeds
  } rows[] = {
      {{{"files/mods/a.jar", "1"}, {"files/mods/b.jar", "2"}},
       "The archive entry files/mods/a.jar names the same file as files/mods/a.jar"},
      {{{"files/mods/A.jar", "1"}, {"files/mods/a.jar", "2"}},
       case_blind ? "The archive entry files/mods/a.jar names the same file as files/mods/A.jar" : ""},
      {{{"files/mods/a", "1"}, {"files/mods/a/b.jar", "2"}},
       "The archive entry files/mods/a/b.jar needs a folder where files/mods/a is a file"},
      {{{"files/mods/a/b.jar", "1"}, {"files/mods/a", "2"}},
       "The archive entry files/mods/a is a file where files/mods/a/b.jar needs a folder"},
      {{{"files/mods/x\\y.jar", "1"}, {"files/mods/x/y.jar", "2"}},
       "The archive entry files/mods/x/y.jar names the same file as files/mods/x\\y.jar"},
  };
  int n = 0;
  for (const auto& row : rows) {
    const fs::path file = home.root() / ("d" + std::to_string(n) + ".qminst");
    auto entries = row.entries;
    entries.insert(entries.begin(), {"instance.json", "{}"});
    make_zip(file, entries);
    if (n == 0) patch_names(file, "files/mods/b.jar", "files/mods/a.jar");
    const std::string id = "dup" + std::to_string(n++);
    const Reply x = extract(file, id);
    EXPECT_EQ(error_of(x), row.error) << n;
    EXPECT_EQ(error_of(preview(file)), row.error) << n;
    EXPECT_EQ(fs::exists(instances / id), row.error.empty()) << n;
    if (row.error.empty()) {
      EXPECT_EQ(x.value, 2);
    }
  }
}

// A symbolic-link entry, a name flagged UTF-8 that is not, and an entry holding more than it
// claims are refused naming the entry, leaving nothing.
TEST_F(ArchiveUnpack, LinksBadNamesAndLyingSizesNameTheEntry) {
  const fs::path link = home.root() / "link.qminst";
  {
    int code = 0;
    zip_t* za = zip_open(path_to_string(link).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const char* name : {"instance.json", "files/mods/evil.jar"}) {
      const char* data = name[0] == 'i' ? "{}" : "/etc/passwd";
      const zip_int64_t i = zip_file_add(za, name, zip_source_buffer(za, data, std::strlen(data), 0), 0);
      ASSERT_GE(i, 0);
      if (name[0] == 'f') {
        ASSERT_EQ(zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, 0120777u << 16),
                  0);
      }
    }
    ASSERT_EQ(zip_close(za), 0);
  }
  const fs::path flagged = home.root() / "flagged.qminst";
  make_zip(flagged, {{"instance.json", "{}"}, {"files/mods/\xc3\xa9.jar", "x"}});
  patch_names(flagged, "files/mods/\xc3\xa9.jar", "files/mods/\xff\xfe.jar");

  const fs::path liar = home.root() / "liar.qminst";
  make_zip(liar, {{"files/mods/big.jar", std::string(4 << 20, '\0')}, {"instance.json", "{}"}});
  std::string bytes = read_text(liar);
  const auto claim_100 = [&bytes](std::size_t at) {
    bytes[at] = 100;
    bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0;
  };
  claim_100(22);                                             // local header: unpacked size
  claim_100(bytes.find(std::string("PK\x01\x02", 4)) + 24);  // its directory entry
  write_text(liar, bytes);

  EXPECT_EQ(error_of(preview(link)), "The archive entry files/mods/evil.jar is a symbolic link");
  EXPECT_EQ(error_of(extract(link, "link1")), "The archive entry files/mods/evil.jar is a symbolic link");
  const std::string bad_name =
      "The archive entry files/mods/\xef\xbf\xbd\xef\xbf\xbd.jar has a name that is not valid UTF-8";
  EXPECT_EQ(error_of(preview(flagged)), bad_name);
  EXPECT_EQ(error_of(extract(flagged, "flag1")), bad_name);
  EXPECT_EQ(error_of(extract(liar, "liar1")),
            "The archive entry files/mods/big.jar holds more than the 100 bytes it claims");
  for (const char* id : {"link1", "flag1", "liar1"}) EXPECT_FALSE(fs::exists(instances / id)) << id;
}

// The sizes entries claim and the lengths of their names are checked once, for the preview and
// the unpack alike, naming the entry: five entries of nearly 4 GiB pass the 16 GiB cap at the
// fifth; a name of 300 characters is too long everywhere, and one of 200 Cyrillic letters (400
// bytes, 200 UTF-16 units) is too long here on Linux but stored on Windows.
TEST_F(ArchiveUnpack, ClaimedSizesAndNameLengthsAreRefusedByPreviewAndUnpack) {
  const fs::path claims = home.root() / "claims.qminst";
  std::vector<std::pair<std::string, std::string>> entries{{"instance.json", "{}"}};
  for (char c = 'a'; c <= 'e'; ++c) entries.emplace_back(std::string("files/mods/") + c + ".jar", "x");
  make_zip(claims, entries);
  std::string bytes = read_text(claims);
  int patched = 0;
  for (const std::string& sig : {std::string("PK\x01\x02", 4), std::string("PK\x03\x04", 4)}) {
    const bool central = sig[2] == 1;
    for (std::size_t at = bytes.find(sig); at != std::string::npos; at = bytes.find(sig, at + 4)) {
      if (bytes.compare(at + (central ? 46 : 30), 11, "files/mods/") != 0) continue;
      // The unpacked size in each header: 0xFFFFFFF0.
      for (int k = 0; k < 4; ++k) bytes[at + (central ? 24 : 22) + k] = static_cast<char>(k == 0 ? 0xF0 : 0xFF);
      ++patched;
    }
  }
  ASSERT_EQ(patched, 10);
  write_text(claims, bytes);
  const std::string too_big =
      "The archive entry files/mods/e.jar makes the archive unpack to more than 17179869184 bytes";
  EXPECT_EQ(error_of(preview(claims)), too_big);
  EXPECT_EQ(error_of(extract(claims, "claims")), too_big);
  EXPECT_FALSE(fs::exists(instances / "claims"));

  std::string cyrillic;
  for (int i = 0; i < 200; ++i) cyrillic += "\xD0\xB6";
  // `wine`: whether the case runs under Wine, which keeps names as the host's bytes (200 Cyrillic
  // letters are 400 bytes there, past Linux's 255, though Windows itself stores them).
  const struct {
    std::string name;
    bool refused;
    bool wine;
  } rows[] = {{"files/config/" + std::string(300, 'n'), true, true},
              {"files/config/" + std::string(255, 'n') + "/x", false, true},
              {"files/saves/" + cyrillic + "/level.dat", !platform::windows_file_names(), false}};
  int n = 0;
  for (const auto& row : rows) {
    if (!row.wine && test::under_wine()) continue;
    const fs::path file = home.root() / ("long" + std::to_string(n) + ".qminst");
    const std::string id = "long" + std::to_string(n++);
    make_zip(file, {{"instance.json", "{}"}, {row.name, "x"}});
    const std::string expected = row.refused ? "The archive entry " + row.name + " is too long for this system" : "";
    EXPECT_EQ(error_of(preview(file)), expected) << n;
    EXPECT_EQ(error_of(extract(file, id)), expected) << n;
    EXPECT_EQ(platform::entry_info(instances / id).has_value(), !row.refused) << n;
  }

  // A path holding a NUL names no archive: the preview's own text.
  const std::string nul_path = path_to_string(claims) + std::string(1, '\0') + ".qminst";
  EXPECT_EQ(error_of(invoke(app, "read_instance_file", {{"path", nul_path}})), "That is not a Quillmora instance file");
}

// The unpack refuses whatever the preview refuses, and both read "\" as a separator.
TEST_F(ArchiveUnpack, UnpackAndPreviewShareOneCheck) {
  const fs::path bare = home.root() / "bare.qminst";
  make_zip(bare, {{"files/options.txt", "x"}});
  EXPECT_EQ(error_of(extract(bare, "bare1")), "This file has no instance information");
  const fs::path damaged = home.root() / "damaged.qminst";
  make_zip(damaged, {{"instance.json", "{nope"}, {"files/options.txt", "x"}});
  EXPECT_EQ(error_of(extract(damaged, "bare2")), "The instance information is damaged");
  const fs::path plain = home.root() / "plain.zip";
  make_zip(plain, {{"instance.json", "{}"}, {"files/options.txt", "x"}});
  EXPECT_EQ(error_of(extract(plain, "bare3")), "That is not a Quillmora instance file");
  for (const char* id : {"bare1", "bare2", "bare3"}) EXPECT_FALSE(fs::exists(instances / id)) << id;

  const fs::path back = home.root() / "back.qminst";
  make_zip(back, {{"instance.json", "{}"}, {"files\\mods\\a.jar", "a"}, {"files\\saves\\W\\level.dat", "w"}});
  const Reply p = preview(back);
  ASSERT_EQ(error_of(p), "");
  EXPECT_EQ(p.value.at("files"), 2);
  EXPECT_EQ(p.value.at("worlds"), Json::array({"W"}));
  EXPECT_EQ(extract(back, "back1").value, 2);
}

// Names without the UTF-8 flag are stored in CP437; the library turns a NUL into a blank and
// control bytes into symbols, so the check looks at the bytes as stored.
TEST_F(ArchiveUnpack, ControlBytesAreSeenInTheStoredName) {
  for (const char raw : {'\0', '\x01', '\x1f'}) {
    const fs::path file = home.root() / "cp437.qminst";
    fs::remove(file);
    make_zip(file, {{"instance.json", "{}"}, {"files/mods/aQb.jar", "x"}});
    // Turn the placeholder into the raw byte in both headers (same length) and clear no flag:
    // libzip writes ASCII names without the UTF-8 flag.
    std::string bytes = read_text(file);
    for (std::size_t at = bytes.find("aQb.jar"); at != std::string::npos; at = bytes.find("aQb.jar", at)) {
      bytes[at + 1] = raw;
    }
    write_text(file, bytes);
    const std::string error = error_of(extract(file, "cp437x"));
    EXPECT_TRUE(error.starts_with("The archive entry files/mods/a")) << int(raw) << ": " << error;
    EXPECT_FALSE(fs::exists(instances / "cp437x"));
  }
}

// A manifest entry that claims a small size but unpacks to more is cut at the limit like any
// long manifest, and then is damaged.
TEST_F(ArchiveUnpack, ManifestLyingAboutItsSizeIsDamaged) {
  const fs::path file = home.root() / "liar.qminst";
  const std::string big = "\"" + std::string(2'500'000, 'a') + "\"";
  make_zip(file, {{"instance.json", big}});
  // The central directory's and the local header's unpacked size say 2 bytes.
  std::string bytes = read_text(file);
  const auto patch = [&bytes](std::size_t at) {
    const std::uint32_t two = 2;
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((two >> (8 * i)) & 0xff);
  };
  patch(22);                                              // local header: unpacked size
  patch(bytes.rfind(std::string("PK\x01\x02", 4)) + 24);  // central directory: unpacked size
  write_text(file, bytes);
  EXPECT_EQ(error_of(preview(file)), "The instance information is damaged");
}

TEST_F(ArchiveUnpack, ExistingInstanceIsUntouched) {
  write_text(instances / "taken" / "keep.txt", "mine");
  make_zip(home.root() / "a.qminst", {{"instance.json", "{}"}, {"files/options.txt", "x"}});
  EXPECT_EQ(error_of(extract(home.root() / "a.qminst", "taken")), "That instance already exists");
  EXPECT_EQ(tree(instances / "taken"), (std::map<std::string, std::string>{{"keep.txt", "mine"}}));
  EXPECT_EQ(error_of(extract(home.root() / "a.qminst", "../x")), "invalid name: ../x");
}

TEST_F(ArchiveUnpack, ProgressEveryFortyFiles) {
  std::vector<std::pair<std::string, std::string>> entries{{"instance.json", "{}"}};
  for (int i = 0; i < 85; ++i) entries.emplace_back("files/config/f" + std::to_string(i), "x");
  make_zip(home.root() / "many.qminst", entries);
  const Reply x = extract(home.root() / "many.qminst", "many");
  ASSERT_EQ(error_of(x), "");
  EXPECT_EQ(x.value, 85);
  EXPECT_EQ(progress(), (std::vector<std::string>{"Unpacked 40 files...", "Unpacked 80 files..."}));
}

// A small archive that unpacks to far more than the caps: the unpack stops, and the new folder
// is removed so a failed import leaves nothing.
TEST_F(ArchiveUnpack, BombIsStoppedAndLeavesNothing) {
  const std::string zeros(64 << 20, '\0');
  make_zip(home.root() / "bomb.qminst",
           {{"instance.json", "{}"}, {"files/mods/a.jar", "ok"}, {"files/mods/big", zeros}});
  EXPECT_LT(fs::file_size(home.root() / "bomb.qminst"), 1u << 20);
  for (const UnpackLimits limits : {UnpackLimits{1 << 20, 1ULL << 40}, UnpackLimits{1ULL << 40, 1 << 20}}) {
    try {
      (void)extract_instance_file((home.root() / "bomb.qminst").string(), "bomb", {}, limits);
      ADD_FAILURE() << "bomb unpacked";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("bytes"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(instances / "bomb"));
  }
}

// Entries are written on several threads. Of two damaged entries the one first in the archive is
// named, whichever thread reaches which first, and the new folder is removed.
TEST_F(ArchiveUnpack, DamagedEntryOnAnyThreadIsNamedInArchiveOrder) {
  const auto name_of = [](int i) { return "files/config/f" + std::string(i < 100 ? "0" : "") + std::to_string(i); };
  std::vector<std::pair<std::string, std::string>> entries{{"instance.json", "{}"}};
  for (int i = 100; i < 400; ++i) entries.emplace_back(name_of(i), noise(2000, static_cast<unsigned>(i)));
  const fs::path archive = home.root() / "damaged.qminst";
  make_zip(archive, entries);
  std::string bytes = read_text(archive);
  // A wrong checksum in the directory entries of f250 and f350 (the directory follows the data).
  for (const int i : {250, 350}) bytes[bytes.rfind(name_of(i)) - 46 + 16] ^= 0x55;
  write_text(archive, bytes);

  ASSERT_EQ(error_of(preview(archive)), "");
  for (int run = 0; run < 5; ++run) {
    const std::string id = "damaged" + std::to_string(run);
    EXPECT_EQ(error_of(extract(archive, id)), "The archive entry files/config/f250 cannot be read: CRC error");
    EXPECT_FALSE(fs::exists(instances / id));
  }
}

TEST_F(ArchiveUnpack, DamagedArchiveLeavesNothing) {
  write_text(home.root() / "junk.qminst", "PK not really");
  EXPECT_NE(error_of(extract(home.root() / "junk.qminst", "junk")), "");
  EXPECT_FALSE(fs::exists(instances / "junk"));
}

TEST_F(ArchiveUnpack, TakeInboxConsumesHandOverFiles) {
  const fs::path inbox = home.data() / "inbox";
  EXPECT_EQ(invoke(app, "take_inbox", Json::object()).value, Json::array());
  EXPECT_FALSE(fs::exists(inbox));

  write_text(inbox / "1.txt", "   C:\\Users\\Me\\Downloads\\MY PACK.QMINST\r\n");
  write_text(inbox / "2.txt", "hello");
  write_text(inbox / "3.txt", "qminst");
  write_text(inbox / "4.tmp", "/half/written.qminst");
  const Reply r = invoke(app, "take_inbox", Json::object());
  EXPECT_EQ(r.value, Json::array({"C:\\Users\\Me\\Downloads\\MY PACK.QMINST"}));
  EXPECT_FALSE(fs::exists(inbox / "1.txt"));
  EXPECT_FALSE(fs::exists(inbox / "2.txt"));
  EXPECT_FALSE(fs::exists(inbox / "3.txt"));
  EXPECT_TRUE(fs::exists(inbox / "4.tmp"));  // still being written by a second start
  EXPECT_EQ(invoke(app, "take_inbox", Json::object()).value, Json::array());

  // Whatever else lies there is consumed once, not looked at again at every poll.
  fs::create_directories(inbox / "9.txt" / "inside");
  write_text(inbox / "stray.dat", "/x/y.qminst");
  EXPECT_EQ(invoke(app, "take_inbox", Json::object()).value, Json::array());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(inbox)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, (std::vector<std::string>{"4.tmp"}));
}

// A copy that does not hold the lock (a shortcut start, uninstall mode, a second window) leaves
// every hand-over for the one that does.
TEST_F(ArchiveUnpack, OnlyTheLockHolderTakesTheInbox) {
  const fs::path inbox = home.data() / "inbox";
  write_text(inbox / "1.txt", "/home/me/friend.qminst");
  app.takes_inbox = false;
  EXPECT_EQ(invoke(app, "take_inbox", Json::object()).value, Json::array());
  EXPECT_EQ(read_text(inbox / "1.txt"), "/home/me/friend.qminst");
  app.takes_inbox = true;
  EXPECT_EQ(invoke(app, "take_inbox", Json::object()).value, Json::array({"/home/me/friend.qminst"}));
  EXPECT_FALSE(fs::exists(inbox / "1.txt"));
}

// A link in the inbox is consumed as the link it is: what it points to is neither read nor removed
// (a link to a folder is not entered). Wine cannot delete a link without deleting what it leads to,
// so there the link stays.
TEST_F(ArchiveUnpack, TakeInboxRemovesALinkButNotItsTarget) {
  const fs::path inbox = home.data() / "inbox";
  write_text(home.root() / "target.txt", "/x/y.qminst");
  write_text(home.root() / "folder" / "kept.txt", "kept");
  fs::create_directories(inbox);
  test::make_link(home.root() / "target.txt", inbox / "1.txt");
  test::make_link(home.root() / "folder", inbox / "2.txt");
  EXPECT_EQ(invoke(app, "take_inbox", Json::object()).value, Json::array());
  if (!platform::windows_file_names()) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(inbox / "1.txt")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(inbox / "2.txt")));
  }
  EXPECT_EQ(read_text(home.root() / "target.txt"), "/x/y.qminst");
  EXPECT_EQ(read_text(home.root() / "folder" / "kept.txt"), "kept");
}

// A hand-over file that a second start never finished is taken by the start-up clean-up; one
// being written now is left to become its ".txt".
TEST_F(ArchiveUnpack, StaleHandOverFilesAreCleanedUp) {
  const fs::path inbox = home.data() / "inbox";
  write_text(inbox / "4.tmp", "/died/half.qminst");
  fs::last_write_time(inbox / "4.tmp", fs::file_time_type::clock::now() - std::chrono::minutes(5));
  write_text(inbox / "5.tmp", "/being/written.qminst");
  write_text(inbox / "6.txt", "/ready.qminst");
  EXPECT_EQ(remove_stale_handovers(inbox), 1u);
  EXPECT_FALSE(fs::exists(inbox / "4.tmp"));
  EXPECT_TRUE(fs::exists(inbox / "5.tmp"));
  EXPECT_TRUE(fs::exists(inbox / "6.txt"));
  EXPECT_EQ(remove_stale_handovers(home.data() / "missing"), 0u);
}

TEST_F(ArchiveUnpack, FindInstanceFilesNewestThirty) {
  const char* folders[] = {"Downloads", "Desktop", "Documents"};
  for (int i = 0; i < 35; ++i) {
    const fs::path p =
        home.root() / "profile" / folders[i % 3] / ("a" + std::to_string(i) + (i % 2 ? ".qminst" : ".QMinst"));
    write_text(p, "x");
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(100 - i));
  }
  fs::create_directories(home.root() / "profile" / "Downloads" / "folder.qminst");
  write_text(home.root() / "profile" / "Downloads" / "other.zip", "x");
  write_text(home.root() / "profile" / "Downloads" / "sub" / "deep.qminst", "x");
  const Reply r = invoke(app, "find_instance_files", Json::object());
  ASSERT_EQ(r.value.size(), 30u);
  EXPECT_EQ(r.value[0].at("name"), "folder.qminst");
  EXPECT_EQ(r.value[1].at("name"), "a34.QMinst");
  EXPECT_EQ(r.value[1].at("path"), (home.root() / "profile" / "Desktop" / "a34.QMinst").string());
  EXPECT_EQ(r.value[1].at("size"), 1);
  for (std::size_t i = 1; i + 1 < r.value.size(); ++i) {
    EXPECT_GE(r.value[i].at("modified").get<std::uint64_t>(), r.value[i + 1].at("modified").get<std::uint64_t>());
  }
  // Without USERPROFILE (and HOME, its Linux stand-in) nothing is looked for: not in the profile
  // folder the system would report either.
  ScopedEnv no_profile("USERPROFILE", std::nullopt);
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(invoke(app, "find_instance_files", Json::object()).value, Json::array());
}

}  // namespace
}  // namespace qm::test
