/*
 * Builds small zip archives in a temporary home, unpacks them with extract_natives or
 * prepare_natives, and checks which files land in the natives folder and with what bytes. make_jar
 * writes the archives, and rename_in_place then patches names the zip writer cannot produce. The
 * tests mostly compare the sorted listing of the whole folder, so an unexpected extra file fails
 * them as surely as a missing one. Jar order matters, because a later entry may overwrite an
 * earlier one of the same file name.
 */
#include "launch/natives.hpp"

#include <gtest/gtest.h>

#include <utility>

#include <zip.h>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::read_text;
using test::write_text;

// Writes a zip archive with the entries in the given order (a name ending in "/" is a folder).
void make_jar(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
  fs::create_directories(file.parent_path());
  int code = 0;
  zip_t* z = zip_open(path_to_string(file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, content] : entries) {
    // The emptiness check comes first because back() on an empty string is undefined.
    if (!name.empty() && name.back() == '/') {
      ASSERT_GE(zip_dir_add(z, name.c_str(), ZIP_FL_ENC_RAW), 0);
      continue;
    }
    // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it and reads
    // it only in zip_close, so `entries` must outlive that call.
    zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
    ASSERT_NE(src, nullptr);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE), 0) << name;
  }
  ASSERT_EQ(zip_close(z), 0);
}

// Changes every copy of `from` in the archive's bytes (its local header and its directory entry)
// into `to`, of the same length: names that the zip writer cannot make, such as one holding a NUL.
void rename_in_place(const fs::path& file, const std::string& from, const std::string& to) {
  // Equal length keeps the name lengths and offsets stored in the archive valid; a longer or
  // shorter name would shift everything after it.
  ASSERT_EQ(from.size(), to.size());
  std::string bytes = read_text(file);
  int replaced = 0;
  for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
    bytes.replace(at, from.size(), to);
    ++replaced;
  }
  // Any other count means the name also occurs in an entry's content or in another name, so the
  // test stops before writing the file back.
  ASSERT_EQ(replaced, 2);
  write_text(file, bytes);
}

// Sorted because directory iteration has no fixed order. Subfolders would be listed too, so an
// exact match also proves that the result is flat.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class Natives : public test::TempHomeTest {
 protected:
  fs::path libs = home.root() / "libraries";
  fs::path natives = home.root() / "instances" / "one" / "natives";
};

TEST_F(Natives, UnpacksFlatWithExclusions) {
  make_jar(libs / "lwjgl-natives.jar", {{"META-INF/", ""},
                                        {"META-INF/MANIFEST.MF", "manifest"},
                                        {"windows/", ""},
                                        {"windows/x64/org/lwjgl/lwjgl.dll", "dll"},
                                        {"lwjgl.dll.sha1", "sha"}});
  // Left over from an earlier run; the listing below expects extraction to have cleared it.
  write_text(natives / "stale.dll", "old");
  extract_natives({NativeJar{libs / "lwjgl-natives.jar", {"META-INF/"}}}, natives);
  EXPECT_EQ(listing(natives), (std::vector<std::string>{"lwjgl.dll", "lwjgl.dll.sha1"}));
  EXPECT_EQ(read_text(natives / "lwjgl.dll"), "dll");
}

TEST_F(Natives, ExclusionsAreBytewisePrefixesAndMetaInfIsAlwaysSkipped) {
  // META-INFO.dll is expected to go although no exclusion passed here names it, so the built-in
  // prefix has no trailing slash. win\drop.dll matches "win/drop" only if backslashes become
  // slashes before the comparison.
  make_jar(libs / "a.jar", {{"META-INFO.dll", "m"},
                            {"skip/me.dll", "s"},
                            {"Skip/kept.dll", "k"},
                            {"win\\backslash.dll", "b"},
                            {"win\\drop.dll", "d"}});
  extract_natives({NativeJar{libs / "a.jar", {"skip/", "win/drop"}}}, natives);
  EXPECT_EQ(listing(natives), (std::vector<std::string>{"backslash.dll", "kept.dll"}));
}

TEST_F(Natives, UnsafeEntryNamesAreNeverWritten) {
  make_jar(libs / "evil.jar", {{"../x.dll", "up"},
                               {"a/../../y.dll", "up2"},
                               {"/abs.dll", "abs"},
                               {"\\root.dll", "root"},
                               {"C:evil.dll", "drive"},
                               {"ok.dll:stream", "ads"},
                               {"a/..", "dots"},
                               {"a\\", "dir"},
                               {"trailing.dll.", "dot"},
                               {"lib/CON.dll", "device"},
                               {"a/../fine.dll", "fine"}});
  extract_natives({NativeJar{libs / "evil.jar", {}}}, natives);
  EXPECT_EQ(listing(natives), (std::vector<std::string>{"fine.dll"}));
  EXPECT_FALSE(fs::exists(natives.parent_path() / "x.dll"));
  EXPECT_FALSE(fs::exists(natives.parent_path().parent_path() / "y.dll"));
}

TEST_F(Natives, AnEntryNameHoldingANulIsNeverWritten) {
  // Read as a C string, the name would pass for "lwjgl.dll" (or "x.so" for "x.so\0/../../y").
  make_jar(libs / "holds-nul.jar", {{"lwjgl.dll#evil.so", "evil"}, {"x.so#/../../y", "up"}, {"good.so", "good"}});
  // The explicit length, 9 + 1 + 7 = 17, is needed because a string built from the bare literal
  // would end at the NUL.
  rename_in_place(libs / "holds-nul.jar", "lwjgl.dll#evil.so", std::string("lwjgl.dll\0evil.so", 17));
  rename_in_place(libs / "holds-nul.jar", "x.so#/../../y", std::string("x.so\0/../../y", 13));
  extract_natives({NativeJar{libs / "holds-nul.jar", {}}}, natives);
  EXPECT_EQ(listing(natives), (std::vector<std::string>{"good.so"}));
}

TEST_F(Natives, LargeJarsAreUnpackedEntryByEntry) {
  std::string big(3 * 1024 * 1024, '\0');
  // The pattern repeats every 253 bytes, which does not divide a power-of-two block size, so a
  // lost or swapped block changes the content.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 253);
  make_jar(libs / "big.jar", {{"a/big.so", big}, {"small.so", "s"}});
  extract_natives({NativeJar{libs / "big.jar", {}}}, natives);
  EXPECT_EQ(read_text(natives / "big.so"), big);
  EXPECT_EQ(read_text(natives / "small.so"), "s");
}

TEST_F(Natives, LaterFileReplacesEarlierAcrossJars) {
  make_jar(libs / "one.jar", {{"a/same.dll", "first"}, {"only-one.dll", "1"}});
  make_jar(libs / "two.jar", {{"b/same.dll", "second"}});
  // Both entries flatten to same.dll, and the jar later in the list wins. only-one.dll surviving
  // shows that the folder is not cleared between jars.
  extract_natives({NativeJar{libs / "one.jar", {}}, NativeJar{libs / "two.jar", {}}}, natives);
  EXPECT_EQ(read_text(natives / "same.dll"), "second");
  EXPECT_EQ(read_text(natives / "only-one.dll"), "1");
}

TEST_F(Natives, FailuresStopWithTheirText) {
  make_jar(libs / "good.jar", {{"good.dll", "g"}});
  write_text(libs / "broken.jar", "this is no zip archive");
  try {
    extract_natives({NativeJar{libs / "good.jar", {}}, NativeJar{libs / "missing.jar", {}}}, natives);
    // Without this, a call that throws nothing would pass unnoticed.
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("(os error 2)"), std::string::npos) << e.what();
  }
  // What was written before the failure stays.
  EXPECT_EQ(read_text(natives / "good.dll"), "g");
  // Runs after the good.dll check, since a new extraction clears the folder.
  try {
    extract_natives({NativeJar{libs / "broken.jar", {}}}, natives);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Not a zip archive");
  }
}

TEST_F(Natives, WithoutJarsTheFolderIsOnlyCreated) {
  prepare_natives({}, natives);
  EXPECT_TRUE(fs::is_directory(natives));
  write_text(natives / "kept.dll", "k");
  prepare_natives({}, natives);
  EXPECT_EQ(read_text(natives / "kept.dll"), "k");

  // With a jar in the list the folder is cleared first, so kept.dll, which survived the empty
  // list, is expected to be gone.
  make_jar(libs / "n.jar", {{"new.dll", "n"}});
  prepare_natives({NativeJar{libs / "n.jar", {}}}, natives);
  EXPECT_EQ(listing(natives), (std::vector<std::string>{"new.dll"}));
}

}  // namespace
}  // namespace qm
