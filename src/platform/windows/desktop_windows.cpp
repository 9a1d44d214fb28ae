// The desktop shell's primitives on Windows: the folders the scripts work in, the delayed clean-up
// through cmd, the icon-cache refresh, stopping the installed program's copies, and the Discord
// client's named pipe.
#include <windows.h>

#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/error.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/platform.hpp"
#include "platform/windows/folders.hpp"
#include "platform/windows/wide.hpp"

namespace qm::platform {

// Finds the shell's folders, prepares the clean-up command line, ends running copies of the
// program, and exchanges bytes with a pipe under a deadline. The folder lookups feed the shortcut
// list. For the pipe, open_discord_pipe() hands an overlapped handle to NamedPipe, whose
// write_all() and read_exact() loop over transfer() until the full count has moved. They share one
// deadline, set beforehand with set_deadline(), and timed_out() tells a missed deadline from other
// failures of the latest transfer.
std::optional<fs::path> desktop_folder() { return known_folder(FOLDERID_Desktop); }

std::optional<fs::path> start_menu_folder() { return known_folder(FOLDERID_Programs); }

// A desktop or start menu folder that cannot be found still gets its entry, with an empty path,
// while the taskbar entry is left out when there is no roaming folder.
std::vector<ShortcutRoot> shortcut_roots() {
  std::vector<ShortcutRoot> roots;
  roots.push_back({"Desktop", desktop_folder().value_or(fs::path()), 0});
  roots.push_back({"Start menu", start_menu_folder().value_or(fs::path()), 2});
  if (const auto roaming = roaming_app_data()) {
    roots.push_back(
        {"Taskbar", *roaming / L"Microsoft" / L"Internet Explorer" / L"Quick Launch" / L"User Pinned" / L"TaskBar", 0});
  }
  return roots;
}

std::string_view link_extension() { return ".lnk"; }

void refresh_icon_cache() {
  SpawnOptions o;
  o.program = "ie4uinit.exe";
  o.args = {"-show"};
  o.discard_output = true;
  try {
    const Process p = spawn(o);
    // The detached thread waits for the child so that the caller need not. It copies the pid
    // because p is gone once the try block ends.
    std::thread([pid = p.pid] { (void)wait_process(pid); }).detach();
  } catch (const Error&) {
  }
}

// The ping sends three echoes about a second apart, a delay of some two seconds before anything is
// deleted. A single & runs the next command even if the last one failed. With data true and local
// false, the line is ping, rmdir of QM_DATA, then del of QM_EXE; cmd expands these variables, so
// they must be in its environment.
std::string cleanup_command_line(bool data, bool local) {
  std::string line = "ping 127.0.0.1 -n 3 >nul";
  if (data) line += " & rmdir /S /Q \"%QM_DATA%\"";
  if (local) line += " & rmdir /S /Q \"%QM_LOCAL%\"";
  line += " & del /F /Q \"%QM_EXE%\"";
  return line;
}

std::string_view installed_program_name() { return "quillmora.exe"; }

void stop_installed_copies(const fs::path& installed) {
  const DWORD self = GetCurrentProcessId();
  std::vector<Handle> stopped;
  Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap.valid()) return;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  std::error_code ec;
  for (BOOL more = Process32FirstW(snap.get(), &e); more; more = Process32NextW(snap.get(), &e)) {
    if (e.th32ProcessID == self) continue;
    Handle h(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, e.th32ProcessID));
    if (!h.valid()) continue;
    wchar_t buf[MAX_PATH * 4];
    DWORD n = static_cast<DWORD>(std::size(buf));
    if (!QueryFullProcessImageNameW(h.get(), 0, buf, &n)) continue;
    // Compares the files themselves, so another spelling of the path still matches and a namesake
    // elsewhere does not. On an error the result is false and the process is left alone.
    if (!fs::equivalent(fs::path(std::wstring(buf, n)), installed, ec)) continue;
    if (TerminateProcess(h.get(), 0)) stopped.push_back(std::move(h));
  }
  // Give them a moment to end before their program file is replaced.
  for (auto& h : stopped) WaitForSingleObject(h.get(), 2000);
}

void hand_over_in_place(const fs::path&, const fs::path&, const std::map<std::string, std::string>&) {}

namespace {

class NamedPipe final : public IpcPipe {
 public:
  explicit NamedPipe(HANDLE h) : h_(h) {}

  bool write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD n = 0;
      if (!transfer(true, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), n) || n == 0) {
        return false;
      }
      bytes.remove_prefix(n);
    }
    return true;
  }

  bool read_exact(char* out, std::size_t size) override {
    while (size > 0) {
      DWORD n = 0;
      if (!transfer(false, out, static_cast<DWORD>(size), n) || n == 0) return false;
      out += n;
      size -= n;
    }
    return true;
  }

  void set_deadline(std::chrono::steady_clock::time_point deadline) override { deadline_ = deadline; }
  bool timed_out() const override { return timed_out_; }

 private:
  // One overlapped read or write, waited for until the deadline (then cancelled).
  bool transfer(bool write, char* data, DWORD size, DWORD& done) {
    using namespace std::chrono;
    timed_out_ = false;
    // Rounded up, so that 0.4 ms left still waits 1 ms instead of counting as expired.
    const auto left = ceil<milliseconds>(deadline_ - steady_clock::now());
    if (left <= milliseconds(0)) {
      timed_out_ = true;
      return false;
    }
    // The default deadline lies too far ahead for a DWORD of milliseconds; a day, 86,400,000 ms,
    // fits.
    const auto wait = std::min(left, milliseconds(24LL * 3600 * 1000));
    OVERLAPPED ov{};
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.valid()) return false;
    ov.hEvent = event.get();
    const BOOL ok =
        write ? WriteFile(h_.get(), data, size, nullptr, &ov) : ReadFile(h_.get(), data, size, nullptr, &ov);
    if (!ok && GetLastError() != ERROR_IO_PENDING && GetLastError() != ERROR_MORE_DATA) return false;
    if (WaitForSingleObject(event.get(), static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0) {
      CancelIoEx(h_.get(), &ov);
      // Waits for the cancelled operation to finish: until then the system may still write to ov
      // and the caller's buffer.
      GetOverlappedResult(h_.get(), &ov, &done, TRUE);
      timed_out_ = true;
      return false;
    }
    // ERROR_MORE_DATA means a message longer than the buffer: the part in `done` is valid, and the
    // next read gets the rest.
    if (!GetOverlappedResult(h_.get(), &ov, &done, FALSE)) return GetLastError() == ERROR_MORE_DATA;
    return true;
  }

  Handle h_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  bool timed_out_ = false;
};

}  // namespace

// Opens at once or returns nullptr. FILE_FLAG_OVERLAPPED is what lets NamedPipe give up a transfer
// at its deadline.
std::unique_ptr<IpcPipe> open_discord_pipe(int n, std::chrono::milliseconds) {
  const std::wstring name = L"\\\\.\\pipe\\discord-ipc-" + std::to_wstring(n);
  HANDLE h =
      CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<NamedPipe>(h);
}

}  // namespace qm::platform
