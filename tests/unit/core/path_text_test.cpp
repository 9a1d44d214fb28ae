// Paths and texts with letters of any script through the platform layer: the core's writers and
// readers, the archive directory reader, checksums, download locks, the environment and the
// program's arguments keep every letter. (On Windows every narrow form of a path or value is in
// the ANSI code page, where most of these letters do not exist.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/open_image.hpp"
#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/zip.hpp"
#include "core/zip_raw_names.hpp"
#include "download/download_target_lock.hpp"
#include "download/sha1.hpp"
#include "instances/backups.hpp"
#include "launch/loader_checksum.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "support/temp_data.hpp"
#include "transfer/archive_export.hpp"
#include "transfer/unpack_archive.hpp"

namespace qm {
namespace {

// Cyrillic, CJK, a Latin-1 letter and a letter outside the basic plane (two UTF-16 units).
constexpr std::string_view kFolder = "Данные 日本 ä \xF0\x9F\x98\x80";
constexpr std::string_view kFile = "мод-日本.jar";

class PathText : public test::TempHomeTest {
 protected:
  fs::path folder() const { return home.root() / utf8_path(kFolder); }
  fs::path file() const { return folder() / utf8_path(kFile); }
};

std::string sha1_of(std::string_view data) {
  Sha1 h;
  h.update(data.data(), data.size());
  return h.hex();
}

TEST_F(PathText, FilesNamedInAnyScriptAreWrittenAndReadThroughTheCore) {
  const std::string data = "0123456789abcdef";
  write_file_replacing(file(), data);
  EXPECT_EQ(path_to_string(file().filename()), kFile);
  EXPECT_EQ(platform::path_bytes(file().filename()), kFile);
  // The temporary name keeps the target's letters.
  EXPECT_TRUE(path_to_string(temporary_path_for(file()).filename()).starts_with(std::string(kFile) + ".qm-"));

  EXPECT_EQ(read_file_bounded(file(), 100, Links::follow), data);
  EXPECT_EQ(read_file_head(file(), 4, Links::never), "0123");
  EXPECT_EQ(read_file_end(file(), 4, Links::never), "cdef");
  std::string chunks;
  read_file_chunks(file(), 10, Links::follow, [&](std::string_view c) { chunks += c; });
  EXPECT_EQ(chunks, "abcdef");
  const auto in = open_file_for_reading(file(), Links::follow);
  EXPECT_EQ(in->size(), data.size());
  EXPECT_EQ(read_file_range(*in, 2, 3), "234");
  EXPECT_EQ(read_file_range(*in, 14, 10), "ef");  // fewer at the end
  EXPECT_EQ(read_file_range(*in, 40, 10), "");
  EXPECT_EQ(loader_checksum::file_sha1_hex(file()), sha1_of(data));

  // Each listing names the file as written.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder())) names.push_back(path_to_string(e.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{std::string(kFile)});

  // The download lock of a path is its own text, not a narrowed copy.
  EXPECT_TRUE(download_target_key(file()).ends_with(
      std::string(kFolder) + std::string(1, static_cast<char>(fs::path::preferred_separator)) + std::string(kFile)));
}

TEST_F(PathText, ArchiveDirectoryOfAnArchiveNamedInAnyScript) {
  const fs::path archive = folder() / utf8_path("пакет-日本.zip");
  fs::create_directories(folder());
  ZipWriter zip(archive);
  zip.add_bytes("mods/мод.jar", "a");
  zip.add_bytes("readme.txt", "b");
  zip.commit();
  const auto entries = zip_raw_entries(archive);
  ASSERT_TRUE(entries.has_value());
  std::vector<std::string> names;
  for (const auto& e : *entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"mods/мод.jar", "readme.txt"}));
  EXPECT_TRUE((*entries)[0].utf8_flag);
}

TEST_F(PathText, ReadersRefuseWhatIsMissingOrNoFile) {
  fs::create_directories(folder());
  const fs::path missing = folder() / utf8_path("нет.jar");
  const fs::path dir = folder();
  EXPECT_FALSE(zip_raw_entries(missing).has_value());
  EXPECT_FALSE(zip_raw_entries(dir).has_value());
  EXPECT_THROW((void)loader_checksum::file_sha1_hex(missing), Error);
  EXPECT_THROW((void)loader_checksum::file_sha1_hex(dir), Error);
  EXPECT_THROW((void)open_file_for_reading(missing, Links::follow), Error);
  try {
    (void)open_file_for_reading(dir, Links::follow);
    ADD_FAILURE() << "a folder was opened";
  } catch (const Error& e) {
    EXPECT_EQ(e.text(), path_to_string(dir) + " is not a regular file");
  }
  // Too short to hold an archive directory, and an archive whose directory is damaged.
  const fs::path tiny = folder() / utf8_path("короткий.zip");
  write_file_replacing(tiny, "PK");
  EXPECT_FALSE(zip_raw_entries(tiny).has_value());
  const fs::path damaged = folder() / utf8_path("повреждён.zip");
  {
    ZipWriter zip(damaged);
    zip.add_bytes("a.txt", "a");
    zip.commit();
  }
  std::string bytes = read_file_bounded(damaged, 1 << 20, Links::follow);
  const std::size_t entry = bytes.find("PK\x01\x02");
  ASSERT_NE(entry, std::string::npos);
  bytes[entry + 3] = '\x03';  // the directory's first entry no longer is one
  write_file_replacing(damaged, bytes);
  EXPECT_FALSE(zip_raw_entries(damaged).has_value());
}

// Paths that the pages send as text reach the same files.
TEST_F(PathText, PathsFromThePagesKeepTheirLetters) {
  const fs::path picture = folder() / utf8_path("картинка-日本.png");
  write_file_replacing(picture, "\x89PNG");
  EXPECT_EQ(read_image(path_to_string(picture)), "data:image/png;base64,iVBORw==");

  // An instance file the player picked, previewed and unpacked.
  const fs::path archive = folder() / utf8_path("сборка-日本.qminst");
  {
    ZipWriter zip(archive);
    zip.add_bytes("instance.json", R"({"name":"Сборка"})");
    zip.add_bytes("files/saves/Мир/level.dat", "w");
    zip.commit();
  }
  const InstanceFileInfo info = read_instance_file(path_to_string(archive));
  EXPECT_EQ(info.worlds, std::vector<std::string>{"Мир"});
  EXPECT_EQ(info.files, 1u);
  EXPECT_EQ(extract_instance_file(path_to_string(archive), "i2", [](std::uint64_t) {}), 1u);
  EXPECT_EQ(read_file_bounded(instance_dir("i2") / "saves" / utf8_path("Мир") / "level.dat", 10, Links::never), "w");
  // ...and exported again with the world the page names, under the instance's own name.
  const fs::path exported =
      export_instance("i2", R"({"name":"Сборка"})", {false, false, {"Мир"}}, [](const std::string&) {});
  EXPECT_EQ(path_to_string(exported.filename()), "Сборка.qminst");
  const auto entries = zip_raw_entries(exported);
  ASSERT_TRUE(entries.has_value());
  EXPECT_NE(std::find_if(entries->begin(), entries->end(),
                         [](const RawZipEntry& e) { return e.name == "files/saves/Мир/level.dat"; }),
            entries->end());

  write_file_replacing(home.data() / "instances" / "i1" / "backups" / "W-1" / "level.dat", "w");
  const fs::path dest = home.root() / utf8_path("Облако 日本");
  fs::create_directories(dest);
  EXPECT_EQ(mirror_backups("i1", path_to_string(dest)), (std::pair<std::uint64_t, std::uint64_t>{1, 1}));
  EXPECT_EQ(read_file_bounded(dest / "Quillmora backups" / "i1" / "W-1" / "level.dat", 10, Links::never), "w");
}

TEST(PlatformText, EnvironmentVariablesAreUtf8) {
  constexpr const char* kName = "QM_PATH_TEXT_TEST";
  ::unsetenv(kName);
  EXPECT_FALSE(platform::environment_variable(kName).has_value());
  ::setenv(kName, "", 1);
  EXPECT_FALSE(platform::environment_variable(kName).has_value());  // empty counts as unset
  ::setenv(kName, "C:/plain", 1);
  EXPECT_EQ(platform::environment_variable(kName), "C:/plain");
#ifdef _WIN32
  ASSERT_EQ(_wputenv_s(L"QM_PATH_TEXT_TEST", L"C:\\\x0414\x0430\x043D\x043D\x044B\x0435\\\x65E5\x672C"), 0);
  EXPECT_EQ(platform::environment_variable(kName), "C:\\Данные\\日本");
#else
  // The value's own bytes, also when they are no UTF-8.
  ::setenv(kName, "/Данные/\xFF", 1);
  EXPECT_EQ(platform::environment_variable(kName), "/Данные/\xFF");
#endif
  ::unsetenv(kName);
}

TEST(PlatformText, ProgramArgumentsAreTheCommandLine) {
  std::string a0 = "program";
  std::string a1 = "/Данные/пакет.zip";
  char* argv[] = {a0.data(), a1.data(), nullptr};
  const auto args = platform::program_arguments(2, argv);
#ifdef _WIN32
  // The wide command line of this process, whatever the narrow argv holds.
  EXPECT_EQ(args, platform::command_line());
#else
  EXPECT_EQ(args, (std::vector<std::string>{a0, a1}));
  EXPECT_TRUE(platform::program_arguments(0, argv).empty());
#endif
}

}  // namespace
}  // namespace qm
