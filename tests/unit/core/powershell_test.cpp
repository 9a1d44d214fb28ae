// The script runner and the launcher's memory reading, against a fake PowerShell that records how
// it was called and prints canned output.
#include "core/powershell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "app/launcher_memory.hpp"
#include "core/embedded.hpp"
#include "core/error.hpp"
#include "platform/platform.hpp"
#include "support/invoke.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::read_text;
using test::ScopedEnv;
using test::write_text;

const fs::path kFake = fs::path(QM_SOURCE_DIR) / "tests" / "support" / "fake_powershell.sh";

// Splits at each newline. A final newline adds no empty entry, and empty text gives an empty list,
// so recorded lists compare exactly.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class PowerShell : public test::TempHomeTest {
 protected:
  // Canned output of the fake interpreter.
  void stdout_is(std::string_view text) {
    write_text(canned_, text);
    // emplace destroys the previous ScopedEnv before building the next, so a test may call this
    // setter repeatedly, as the table test does for each row.
    out_.emplace("FAKE_PS_STDOUT", canned_.string());
  }
  void stderr_is(const std::string& text) { err_.emplace("FAKE_PS_STDERR", text); }
  void status_is(int code) { status_.emplace("FAKE_PS_STATUS", std::to_string(code)); }
  [[nodiscard]] std::vector<std::string> argv() const { return lines(read_text(record_ / "argv")); }
  [[nodiscard]] std::vector<std::string> qm_env() const { return lines(read_text(record_ / "env")); }
  [[nodiscard]] std::string recorded_script() const { return read_text(record_ / "script"); }
  Reply call(const std::string& name) { return test::invoke(app_, name, Json::object()); }

  // Members initialise in declaration order: record_ must stay above record_env_, which takes its
  // value from it.
  fs::path record_ = home.root() / "record";
  fs::path canned_ = home.root() / "canned.txt";
  ScopedEnv interpreter_{"QM_POWERSHELL", kFake.string()};
  ScopedEnv record_env_{"FAKE_PS_RECORD", record_.string()};
  std::optional<ScopedEnv> out_, err_, status_;
  App app_;
};

TEST_F(PowerShell, RunsTheScriptHiddenWithInputsOnlyInTheEnvironment) {
  const fs::path script = home.root() / "my script.ps1";
  write_text(script, "Write-Output $env:QM_NAME\n");
  stdout_is("out line\n");
  stderr_is("a warning");
  status_is(3);
  // The quote, semicolon, hash and $(...) would each change the meaning of a command line or
  // script if the value were pasted into one. It must come back from the child's environment
  // character for character.
  const std::string tricky = "x\"; Remove-Item -Recurse C:\\ #$(calc)";
  const ScriptResult r = run_powershell_script(script, {{"QM_NAME", tricky}, {"QM_ID", "ab12"}});

  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.output, "out line\n");
  EXPECT_EQ(r.error_output, "a warning");
  // Comparing the whole list fixes the order and also proves that no input was added as an
  // argument. The space in "my script.ps1" shows that the path stays one argument.
  EXPECT_EQ(argv(), (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File",
                                              script.string()}));
  const auto env = qm_env();
  EXPECT_NE(std::find(env.begin(), env.end(), "QM_NAME=" + tricky), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(), "QM_ID=ab12"), env.end());
  // The script runs as written: the input is not in its text.
  EXPECT_EQ(recorded_script(), "Write-Output $env:QM_NAME\n");
}

TEST_F(PowerShell, EmptyOutputAndZeroStatus) {
  const fs::path script = home.root() / "s.ps1";
  write_text(script, "");
  const ScriptResult r = run_powershell_script(script, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.error_output, "");
}

TEST_F(PowerShell, MissingInterpreterIsAClearFailure) {
  const fs::path script = home.root() / "s.ps1";
  write_text(script, "");
  // Covers both ways of naming a program: a full path to a file that does not exist, and a bare
  // name that has to be searched for.
  for (const std::string& missing : {(home.root() / "no-such-pwsh").string(), std::string("qm-no-such-interpreter")}) {
    ScopedEnv env("QM_POWERSHELL", missing);
    try {
      (void)run_powershell_script(script, {});
      // Records the failure without leaving the loop, so the second name is still tried.
      ADD_FAILURE() << "started " << missing;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "program not found");
    }
  }
  // Without QM_POWERSHELL the system's interpreter is looked up on the search path.
  ScopedEnv unset("QM_POWERSHELL", std::nullopt);
  // The search path holds just the test's own folder, so a PowerShell installed on the machine
  // cannot be found and change the result.
  ScopedEnv path("PATH", home.root().string());
  EXPECT_EQ(platform::powershell_program(), fs::path("pwsh"));
  try {
    (void)run_powershell_script(script, {});
    ADD_FAILURE() << "started pwsh from an empty search path";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "program not found");
  }
}

TEST_F(PowerShell, LauncherMemoryWritesTheScriptAndPassesThePid) {
  // The trailing CR LF must not reach the parsed value, whose dump below has none.
  stdout_is("{\"app\":123456789,\"web\":987654321,\"procs\":4}\r\n");
  const Reply r = call("launcher_memory");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.dump(), R"({"app":123456789,"web":987654321,"procs":4})");

  const fs::path written = home.data() / "memory.ps1";
  const auto* embedded = find_embedded(qm_embedded_qm_resources(), "memory.ps1");
  // Has to be an ASSERT: the pointer is dereferenced in the next lines.
  ASSERT_NE(embedded, nullptr);
  EXPECT_EQ(read_text(written), embedded_text(*embedded));
  EXPECT_EQ(recorded_script(), embedded_text(*embedded));
  EXPECT_EQ(argv().back(), written.string());
  const auto env = qm_env();
  // The command runs inside this test process, so the pid handed over is the test's own.
  EXPECT_NE(std::find(env.begin(), env.end(), "QM_PID=" + std::to_string(platform::current_process_id())), env.end());
  // Nothing but the script itself is left beside it.
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(home.data())) {
    if (e.path().filename() != "locks") entries.push_back(e.path().filename().string());  // the copy's own locks
  }
  EXPECT_EQ(entries, std::vector<std::string>{"memory.ps1"});
}

TEST_F(PowerShell, LauncherMemoryReplacesAnOldScript) {
  // A script already on disk must not be reused, since its text may differ from the embedded one.
  write_text(home.data() / "memory.ps1", "stale");
  stdout_is("{\"app\":1,\"web\":0,\"procs\":0}");
  ASSERT_TRUE(call("launcher_memory").ok);
  EXPECT_NE(read_text(home.data() / "memory.ps1"), "stale");
}

TEST_F(PowerShell, LauncherMemoryOutputRules) {
  const struct {
    std::string output;
    int status;
    std::string expected;  // compact JSON, or the error text
  } rows[] = {
      {"", 0, "Could not read the memory use"},
      {"   \r\n", 0, "Could not read the memory use"},
      {"\xEF\xBB\xBF\r\n{\"app\":5,\"web\":0,\"procs\":0}\r\n", 0, R"({"app":5,"web":0,"procs":0})"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{\"app\":5,\"web\":0,\"procs\":0}", 0, R"({"app":5,"web":0,"procs":0})"},
      {"  {\"procs\":0,\"app\":7,\"web\":0}\xC2\xA0\n", 0, R"({"procs":0,"app":7,"web":0})"},  // order kept
      {"{\"app\":5,\"web\":2,\"procs\":1}", 1, R"({"app":5,"web":2,"procs":1})"},              // status not judged
      {"Get-CimInstance : Access denied", 1, "Could not read the memory use"},
      {"{\"app\":5,", 0, "Could not read the memory use"},
      {"{\"app\":1}{\"app\":2}", 0, "Could not read the memory use"},
      {"\"\xFF\"", 0, "\"\xEF\xBF\xBD\""},  // bad UTF-8 replaced, not refused
      {"42", 0, "42"},                      // any JSON value is passed on
  };
  for (const auto& row : rows) {
    stdout_is(row.output);
    status_is(row.status);
    const Reply r = call("launcher_memory");
    // One column serves both outcomes without confusion: a JSON string dumps with its quotes, so a
    // successful reply can never equal the bare error text.
    EXPECT_EQ(r.ok ? r.value.dump() : r.error, row.expected) << row.output;
  }
}

TEST_F(PowerShell, LauncherMemoryIgnoresStandardError) {
  stdout_is("{\"app\":1,\"web\":2,\"procs\":3}");
  stderr_is("WARNING: something\n");
  const Reply r = call("launcher_memory");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.dump(), R"({"app":1,"web":2,"procs":3})");
}

TEST_F(PowerShell, LauncherMemoryFailures) {
  {
    // Kept in its own block so that the override ends before the second half, which needs the fake
    // interpreter again.
    ScopedEnv missing("QM_POWERSHELL", (home.root() / "none").string());
    EXPECT_EQ(test::error_of(call("launcher_memory")), "program not found");
  }
  // "memory.ps1" cannot be written: a folder of that name.
  fs::remove(home.data() / "memory.ps1");
  // Clears earlier records, so an "argv" file found at the end could come only from the call
  // below.
  fs::remove_all(record_);
  fs::create_directories(home.data() / "memory.ps1");
  const std::string err = test::error_of(call("launcher_memory"));
  // Only this fragment is checked, because the rest of the message depends on the system's error.
  EXPECT_NE(err.find(" (os error "), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(record_ / "argv"));
}

TEST_F(PowerShell, OverlappingMemoryReadingsBothSucceed) {
  // Set before the threads start, since changing the environment while other threads read it is a
  // data race.
  stdout_is("{\"app\":1,\"web\":0,\"procs\":0}");
  // Sized up front and never resized: each thread writes its own element, so the vector needs no
  // lock.
  std::vector<Reply> replies(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    // The index is captured by value because the loop changes i while the threads run.
    threads.emplace_back([this, &replies, i] { replies[i] = call("launcher_memory"); });
  }
  // All threads are joined before any reply is read.
  for (auto& t : threads) t.join();
  for (const auto& r : replies) EXPECT_TRUE(r.ok) << r.error;
}

TEST(MemoryScript, ReadsOnlyItsInputFromTheEnvironment) {
  const auto* embedded = find_embedded(qm_embedded_qm_resources(), "memory.ps1");
  ASSERT_NE(embedded, nullptr);
  const std::string text = embedded_text(*embedded);
  // A text check of the embedded script, which is not run here; it catches an edit that drops one
  // of these parts.
  for (const char* needed : {"$env:QM_PID", "Win32_Process", "msedgewebview2.exe", "OrdinalIgnoreCase",
                             "ConvertTo-Json -Compress", "[Console]::OutputEncoding"}) {
    EXPECT_NE(text.find(needed), std::string::npos) << needed;
  }
}

}  // namespace
}  // namespace qm
