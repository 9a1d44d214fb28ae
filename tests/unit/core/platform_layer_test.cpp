// The platform layer's promises, checked the same way on every system it is built for (the
// Windows build runs these under Wine).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "platform/digest.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "support/temp_data.hpp"
#include "support/wine.hpp"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/processes.hpp"
#endif

namespace qm {
namespace {

namespace fs = std::filesystem;

// Lower-case hex, two digits for each byte. The digests come as raw bytes, and the rows hold them
// as text.
std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char ch : bytes) {
    // char may be signed, and a byte such as 0xA9 would then be negative and index before the
    // table. As unsigned it gives 'a' from the high four bits and '9' from the low four.
    const auto c = static_cast<unsigned char>(ch);
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(PlatformLayer, DigestsMatchKnownValues) {
  struct Row {
    platform::DigestKind kind;
    const char* input;
    const char* digest;
  };
  const Row rows[] = {
      {platform::DigestKind::md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {platform::DigestKind::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {platform::DigestKind::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {platform::DigestKind::sha512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80"
       "e2a9"
       "ac94fa54ca49f"},
  };
  for (const auto& r : rows) {
    platform::Digest d(r.kind);
    // Fed in two pieces: a stream gives the same digest as one block.
    const std::string in = r.input;
    // "abc" goes in as one byte and then two. The empty input makes two updates of length zero,
    // which must leave the digest of nothing.
    d.update(in.data(), in.size() / 2);
    d.update(in.data() + in.size() / 2, in.size() - in.size() / 2);
    EXPECT_EQ(hex(d.finish()), r.digest) << r.input;
  }
}

TEST(PlatformLayer, LowerCaseAndLetterClassesOutsideAscii) {
  // The letters are written as bytes, so the test does not depend on the source's encoding: C3 84
  // (capital A with diaeresis) becomes C3 A4, and the Cyrillic capitals become small.
  EXPECT_EQ(unicode_lower("\xC3\x84pfel \xD0\x96\xD0\xA3\xD0\x9A"), "\xC3\xA4pfel \xD0\xB6\xD1\x83\xD0\xBA");
  EXPECT_TRUE(letter_or_digit(U'\u00E9'));
  EXPECT_TRUE(letter_or_digit(U'\u05D0'));
  EXPECT_FALSE(letter_or_digit(U'\u2014'));
}

TEST(PlatformLayer, PathTextRoundTripsThroughUtf8) {
  // Holds letters of two, three and four UTF-8 bytes; the last takes two UTF-16 units where paths
  // are wide.
  const std::string name = "w\xC3\xB6rld \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x8E\xAE";
  const fs::path p = utf8_path(name);
  EXPECT_EQ(path_to_string(p), name);
  EXPECT_EQ(platform::path_bytes(p.filename()), name);
}

TEST(PlatformLayer, SystemErrorTextEndsWithTheCode) {
  // Code 2 means a missing file both as a POSIX errno and as a Windows error, so one number serves
  // every system.
  const std::string text = platform::os_error_text(2);
  EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
  // There must be a message before the code, not the code alone.
  EXPECT_GT(text.size(), std::string(" (os error 2)").size());
}

TEST(PlatformLayer, NewFilesAreExclusiveAndReadsTakeRegularFilesOnly) {
  test::TempHome home;
  const fs::path dir = home.root() / utf8_path("files \xC3\xA9");
  fs::create_directories(dir);
  const fs::path file = dir / utf8_path("n\xC3\xA4me.txt");

  // These calls return a std::error_code, which is false on success, hence ASSERT_FALSE for a file
  // that was made.
  ASSERT_FALSE(platform::create_new_file(file, "first"));
  EXPECT_EQ(platform::create_new_file(file, "second"), std::errc::file_exists);
  std::error_code ec;
  // The variant that returns an open file tells the same refusal through ec and a null pointer.
  EXPECT_EQ(platform::create_file_exclusive(file, false, ec), nullptr);
  EXPECT_EQ(ec, std::errc::file_exists);

  bool not_regular = false;
  auto opened = platform::open_regular_file(file, false, not_regular, ec);
  ASSERT_NE(opened, nullptr) << ec.message();
  EXPECT_EQ(opened->size(), 5u);
  char buf[16];
  EXPECT_EQ(opened->read(buf, sizeof buf, ec), 5u);
  EXPECT_EQ(std::string(buf, 5), "first");
  opened.reset();

  // A folder gives null like any other failure; not_regular is what tells the two apart.
  EXPECT_EQ(platform::open_regular_file(dir, false, not_regular, ec), nullptr);
  EXPECT_TRUE(not_regular);

  // A rename never replaces.
  const fs::path other = dir / "other.txt";
  ASSERT_FALSE(platform::create_new_file(other, "x"));
  // The refused rename must leave both files as they were: the target still reads "first", and the
  // source is still there to be removed below.
  EXPECT_EQ(platform::rename_no_replace(other, file), std::errc::file_exists);
  EXPECT_EQ(read_file(file, Links::follow).value_or(""), "first");
  EXPECT_FALSE(platform::remove_file(other));
  EXPECT_FALSE(platform::entry_info(other).has_value());
  const auto info = platform::entry_info(file);
  ASSERT_TRUE(info.has_value());
  EXPECT_FALSE(info->is_dir);
  EXPECT_EQ(info->size, 5u);
  // other.txt is gone by now, so the tree holds only the five bytes of "first".
  EXPECT_EQ(platform::tree_size(dir), 5u);

  std::FILE* f = platform::open_c_file(file, "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

// A file's version tells a file written anew (or replaced) from the one that was there, and a
// missing file from both; reading it changes nothing.
TEST(PlatformLayer, AFileVersionChangesOnlyWithTheFile) {
  test::TempHome home;
  const fs::path file = home.root() / utf8_path("v\xC3\xA9rsion.txt");
  // A missing file has no version, which is how it differs from an empty one.
  EXPECT_FALSE(platform::file_version(file));
  ASSERT_FALSE(platform::create_new_file(file, "first"));
  const auto first = platform::file_version(file);
  ASSERT_TRUE(first);
  EXPECT_EQ(platform::file_version(file), first);
  (void)read_file(file, Links::follow);
  EXPECT_EQ(platform::file_version(file), first);
  EXPECT_EQ(first->size, 5u);
  // Replaced by a file of the same size and content: another file.
  write_file_replacing(file, "first", writer_part_suffix());
  const auto replaced = platform::file_version(file);
  ASSERT_TRUE(replaced);
  // Size and content are equal here, so the version must rest on more than those two. The next
  // line shows that the new version is as steady as the first one was.
  EXPECT_NE(replaced, first);
  EXPECT_EQ(platform::file_version(file), replaced);
}

TEST(PlatformLayer, AFileLockIsHeldUntilReleased) {
  test::TempHome home;
  const fs::path lock_file = home.root() / "main.lock";
  std::error_code ec;
  auto first = platform::try_lock_file(lock_file, ec);
  ASSERT_NE(first, nullptr) << ec.message();
  EXPECT_TRUE(platform::lock_file_held(lock_file));
  // A second attempt is refused even within the same process. ec stays clear, because a lock held
  // by someone is an answer and not a failure; callers have to look at both the pointer and ec.
  EXPECT_EQ(platform::try_lock_file(lock_file, ec), nullptr);
  EXPECT_FALSE(ec);
  // Dropping the object releases the lock. The file may stay, so its presence alone says nothing
  // about whether the lock is held.
  first.reset();
  EXPECT_FALSE(platform::lock_file_held(lock_file));
  EXPECT_NE(platform::try_lock_file(lock_file, ec), nullptr);
}

TEST(PlatformLayer, StartsAProcessWithItsEnvironmentFolderAndOutput) {
  test::TempHome home;
  // One command prints the variable and then the working folder, so a single output proves both.
  // cmd and sh differ in how they expand variables and print the folder.
  const auto argv =
      platform::shell_command(platform::windows_file_names() ? "echo %QM_PROBE%& cd" : "echo $QM_PROBE; pwd");
  platform::SpawnOptions o;
  o.program = *platform::find_program(argv.front());
  // shell_command gives the program first and its arguments after it; spawn takes the two apart.
  o.args.assign(argv.begin() + 1, argv.end());
  o.env["QM_PROBE"] = "probe-value";
  o.cwd = home.root();
  o.capture_output = true;
  const platform::ProcessResult r = platform::wait_output(platform::spawn(o));
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("probe-value"), std::string::npos) << r.output;
  // Only the last folder name is looked for, since the shell may spell the folders above it
  // differently, for example with links resolved.
  EXPECT_NE(r.output.find(path_to_string(home.root().filename())), std::string::npos) << r.output;
}

TEST(PlatformLayer, EndsAProcessTree) {
  // Runs for about 30 seconds if nothing ends it, well over the 20 seconds allowed below.
  const auto argv = platform::shell_command(platform::windows_file_names() ? "ping -n 30 127.0.0.1 >nul" : "sleep 30");
  platform::SpawnOptions o;
  o.program = *platform::find_program(argv.front());
  o.args.assign(argv.begin() + 1, argv.end());
  o.discard_output = true;
  const auto started = std::chrono::steady_clock::now();
  const platform::Process p = platform::spawn(o);
  EXPECT_TRUE(platform::kill_process_tree(p.pid));
  // The wait follows the kill, so it returns once the process has ended. A code other than 0 and
  // the short time together show that it was ended and did not finish by itself.
  const auto code = platform::wait_process(p.pid);
  EXPECT_NE(code, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

#ifdef _WIN32
// Under Wine a host (Linux) program, such as the one that removes a link there, starts with no
// process handle, and the thread handle reported with it is the last one the same call gave: long
// closed, and by now perhaps a thread, socket or file of this process. Nothing of it is closed.
TEST(PlatformLayer, AHostProgramUnderWineLeavesEveryHandleOfOthersOpen) {
  if (!test::under_wine()) GTEST_SKIP() << "only Wine starts host programs";
  // The command is taken by value because CreateProcessW may write into the buffer it is given, so
  // it cannot be a literal.
  const auto start = [](const fs::path& program, std::wstring command) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &si, &pi))
        << GetLastError();
    return pi;
  };
  const fs::path cmd = *platform::find_program("cmd.exe");
  // An ordinary Windows program goes first: its thread handle is the one reported again for the
  // host program later. It has to be closed before the events are made, so that one of them can
  // take its number.
  const PROCESS_INFORMATION windows = start(cmd, L"cmd /c exit 0");
  ASSERT_NE(windows.hProcess, nullptr);
  WaitForSingleObject(windows.hProcess, INFINITE);
  platform::close_started(windows);
  // Handles of this process, among them one that took the number of that thread's handle.
  std::vector<HANDLE> events;
  // 64 events make it likely that the freed number is in use again when the host program starts.
  for (int i = 0; i < 64; ++i) events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));

  const PROCESS_INFORMATION host = start("Z:\\bin\\true", L"/bin/true");
  EXPECT_EQ(host.hProcess, nullptr);
  // With a null process handle, close_started must leave the thread handle alone too, as its
  // number may now belong to one of the events.
  platform::close_started(host);
  // The platform's own start refuses a program it could neither watch nor end.
  platform::SpawnOptions o;
  o.program = "Z:\\bin\\true";
  o.discard_output = true;
  try {
    (void)platform::spawn(o);
    ADD_FAILURE() << "a host program was started as a Windows one";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Not a Windows program: Z:\\bin\\true");
  }

  int closed = 0;
  for (HANDLE h : events) {
    DWORD flags = 0;
    // Fails for a number that is no longer an open handle, which is how an event closed by mistake
    // shows up. The events still open are closed here, so the test leaves none behind.
    if (GetHandleInformation(h, &flags) == 0) {
      ++closed;
    } else {
      CloseHandle(h);
    }
  }
  EXPECT_EQ(closed, 0) << "handles of this process were closed";
}
#endif

TEST(PlatformLayer, RandomBytesDiffer) {
  // Both buffers start as zeros, so an os_random that wrote nothing would leave them equal and
  // fail the test.
  std::uint8_t a[32] = {};
  std::uint8_t b[32] = {};
  platform::os_random(a);
  platform::os_random(b);
  // The length is given because a random byte may be zero, which would end a C string early.
  EXPECT_NE(std::string(reinterpret_cast<char*>(a), 32), std::string(reinterpret_cast<char*>(b), 32));
}

}  // namespace
}  // namespace qm
