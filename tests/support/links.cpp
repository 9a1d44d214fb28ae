#include "support/links.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/temp_data.hpp"
#ifdef _WIN32
#include "platform/windows/processes.hpp"
#endif

namespace qm::test {

namespace fs = std::filesystem;

#ifdef _WIN32
namespace {

using UnixName = char*(CDECL*)(LPCWSTR);

// The host's name of a path under Wine (empty elsewhere).
std::string unix_name(const fs::path& p) {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto get = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(kernel == nullptr ? nullptr : GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (get == nullptr) return {};
  char* name = get(fs::absolute(p).c_str());
  if (name == nullptr) return {};
  std::string out(name);
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

std::wstring quoted_arg(const std::string& s) {
  std::wstring w(s.begin(), s.end());  // the test folders have ASCII names
  return L"\"" + w + L"\"";
}

// Runs a host program (`argv`, host paths) and answers its exit status. Wine starts a host
// program as a host process of its own, with no Windows process to wait on (CreateProcessW
// answers a null handle and process id 0, so the exit code cannot be read, and the program may
// still be running when the call returns). The host's shell therefore writes the program's status
// to a file when it has ended, under a temporary name renamed into place; that file is waited for.
// The host's own PATH is set there: Wine hands the test's environment on, and a test may have
// pointed PATH at its fake programs, where ln and mv are not found.
int run_on_host(const std::vector<std::string>& argv) {
  static int made = 0;
  const fs::path dir = fs::temp_directory_path() / ("qm-links-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(dir);
  const std::string n = std::to_string(++made);
  const fs::path script = dir / ("run-" + n + ".sh");
  const fs::path status = dir / ("run-" + n + ".status");
  write_text(script,
             "PATH=/usr/bin:/bin\n"
             "export PATH\n"
             "status=$1\n"
             "shift\n"
             "\"$@\"\n"
             "echo $? > \"$status.part\" && mv \"$status.part\" \"$status\"\n");
  std::wstring cmd = L"sh " + quoted_arg(unix_name(script)) + L" " + quoted_arg(unix_name(status));
  for (const auto& a : argv) cmd += L" " + quoted_arg(a);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(L"Z:\\bin\\sh", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "the host's sh could not be started: " << GetLastError();
    return -1;
  }
  platform::close_started(pi);
  // Until the status is there; a host that never writes it fails the test after 30 s.
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (!fs::exists(status)) {
    if (GetTickCount64() > deadline) {
      ADD_FAILURE() << "the host's " << argv.front() << " gave no status";
      return -1;
    }
    Sleep(5);
  }
  const std::string text = read_text(status);
  std::error_code ignored;
  fs::remove(status, ignored);
  fs::remove(script, ignored);
  return std::atoi(text.c_str());
}

}  // namespace

void make_link(const fs::path& target, const fs::path& link) {
  const std::string host_target = unix_name(target);
  if (!host_target.empty()) {
    const std::string host_link = unix_name(link);
    ASSERT_FALSE(host_link.empty()) << link;
    ASSERT_EQ(run_on_host({"ln", "-s", "--", host_target, host_link}), 0)
        << "ln -s " << host_target << " " << host_link;
    const auto info = platform::entry_info(link);
    ASSERT_TRUE(info && info->is_link) << link;
    return;
  }
  const DWORD flags =
      (fs::is_directory(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  ASSERT_TRUE(CreateSymbolicLinkW(link.c_str(), fs::absolute(target).c_str(), flags)) << GetLastError();
}

bool remove_tree_on_host(const fs::path& folder) {
  const std::string host_folder = unix_name(folder);
  if (host_folder.empty()) return false;
  EXPECT_EQ(run_on_host({"rm", "-rf", "--", host_folder}), 0) << "rm -rf " << host_folder;
  return true;
}

void remove_link(const fs::path& link) {
  // Wine removes what a link leads to, never the link: the host removes it.
  if (const std::string host_link = unix_name(link); !host_link.empty()) {
    ASSERT_EQ(run_on_host({"rm", "--", host_link}), 0) << "rm " << host_link;
    return;
  }
  std::error_code ec;
  fs::remove(link, ec);
  ASSERT_FALSE(ec) << ec.message() << ": " << link;
}
#else
void make_link(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  fs::create_symlink(target, link, ec);
  ASSERT_FALSE(ec) << ec.message() << ": " << link;
}

void remove_link(const fs::path& link) {
  std::error_code ec;
  fs::remove(link, ec);
  ASSERT_FALSE(ec) << ec.message() << ": " << link;
}

bool remove_tree_on_host(const fs::path&) { return false; }
#endif

bool is_link(const fs::path& p) {
  const auto info = platform::entry_info(p);
  return info && info->is_link;
}

}  // namespace qm::test
