// Windows side of the platform layer. Environment variables that tests set (APPDATA,
// LOCALAPPDATA, USERPROFILE, TEMP) come first, as Windows itself fills them from the known
// folders; the known folders answer when they are missing.
#include <windows.h>

#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "platform/environment_folders.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"
#include "platform/windows/folders.hpp"
#include "platform/windows/processes.hpp"
#include "platform/windows/reparse.hpp"
#include "platform/windows/wide.hpp"

namespace qm::platform {
namespace {

std::uint64_t filetime_unix(const FILETIME& ft) {
  constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;
  const std::uint64_t t = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return t < kUnixEpoch ? 0 : (t - kUnixEpoch) / 10000000ULL;
}

// Wine (the test runs) shows a link made on its host to a folder as a reparse point, but a link to
// a file as a plain file, and its deletion of either link deletes what the link leads to.
bool under_wine() {
  static const bool wine = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

// The final path of an existing file or folder, links resolved, in the long-path form the system
// answers with.
std::optional<std::wstring> final_path(const std::wstring& long_path) {
  Handle h(CreateFileW(long_path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return std::nullopt;
  std::wstring buf(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::nullopt;
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.assign(n + 1, L'\0');
  }
  return std::nullopt;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Under Wine, whether a file that the system shows as a plain file is a link: its final path is
// not its own place in its folder (whose final path is given).
bool wine_file_link(const std::optional<std::wstring>& folder_final, const fs::path& file) {
  if (!under_wine() || !folder_final) return false;
  const auto final_file = final_path(long_form(file));
  if (!final_file) return false;
  std::wstring own = *folder_final;
  if (!own.ends_with(L'\\')) own += L'\\';
  own += file.filename().native();
  return !same_name(*final_file, own);
}

}  // namespace

std::optional<fs::path> roaming_app_data() {
  if (auto v = env_path(L"APPDATA")) return v;
  return known_folder(FOLDERID_RoamingAppData);
}

std::optional<fs::path> local_app_data() {
  if (auto v = env_path(L"LOCALAPPDATA")) return v;
  return known_folder(FOLDERID_LocalAppData);
}

std::optional<fs::path> user_profile() {
  if (auto v = env_path(L"USERPROFILE")) return v;
  return known_folder(FOLDERID_Profile);
}

std::optional<fs::path> app_data_variable() { return env_path(L"APPDATA"); }

std::optional<fs::path> user_profile_variable() { return env_path(L"USERPROFILE"); }

fs::path temp_dir() {
  if (auto v = env_path(L"TEMP")) return *v;
  wchar_t buf[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  if (n > 0 && n <= MAX_PATH + 1) return fs::path(std::wstring(buf, n));
  return fs::path(L"C:\\Windows\\Temp");
}

fs::path system_drive_root() {
  if (auto v = wenv(L"SystemDrive")) return fs::path(*v + L"\\");
  return fs::path(L"C:\\");
}

fs::path make_private_temp_dir(std::string_view prefix) {
  // The user's own temporary folder is private to the user already; a new name made exclusively.
  const fs::path base = temp_dir();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint8_t bytes[6];
    os_random(bytes);
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (const auto b : bytes) suffix += kDigits[b % 36];
    const fs::path p = base / fs::path(widen(std::string(prefix) + suffix));
    if (CreateDirectoryW(p.c_str(), nullptr)) return p;
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw Error(os_error_text(static_cast<int>(GetLastError())));
  }
  throw Error(os_error_text(ERROR_ALREADY_EXISTS));
}

std::optional<fs::path> current_exe() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::nullopt;
    if (n < buf.size()) {
      buf.resize(n);
      return fs::path(buf);
    }
    if (buf.size() >= 32768) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

std::vector<std::string> command_line() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> out;
  if (argv == nullptr) return out;
  for (int i = 0; i < argc; ++i) out.push_back(narrow(argv[i]));
  LocalFree(argv);
  return out;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  auto wide = command_line();
  if (!wide.empty()) return wide;
  return std::vector<std::string>(argv, argv + std::max(argc, 0));
}

std::optional<std::string> environment_variable(const char* name) {
  if (auto v = wenv(widen(name).c_str())) return narrow(*v);
  return std::nullopt;
}

void clear_environment_variable(const char* name) { (void)SetEnvironmentVariableW(widen(name).c_str(), nullptr); }

std::string os_error_text(int code) {
  LPWSTR msg = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&msg), 0, nullptr);
  std::string text;
  if (n > 0 && msg != nullptr) text = narrow(std::wstring_view(msg, n));
  LocalFree(msg);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (text.empty()) text = "Unknown error";
  return text + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category()) return os_error_text(ec.value());
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

int last_os_error() { return static_cast<int>(GetLastError()); }

std::optional<EntryInfo> entry_info(const fs::path& p) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(long_form(p).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  EntryInfo info;
  // A symbolic link or junction is reported as a link and never entered; other reparse points
  // (cloud placeholders, deduplicated or compressed files) are what they hold.
  info.is_link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && reparse_point_is_link(long_form(p));
  info.is_dir = !info.is_link && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.is_file = !info.is_link && !info.is_dir && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  if (info.is_file && wine_file_link(final_path(long_form(p.parent_path())), p)) {
    info.is_link = true;
    info.is_file = false;
  }
  info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.modified_unix = filetime_unix(data.ftLastWriteTime);
  return info;
}

std::optional<FileVersion> file_version(const fs::path& p) {
  Handle h(CreateFileW(long_form(p).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandle(h.get(), &info) ||
      !GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof basic)) {
    return std::nullopt;
  }
  const auto join = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
  return FileVersion{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
                     join(info.nFileSizeHigh, info.nFileSizeLow), basic.LastWriteTime.QuadPart,
                     basic.ChangeTime.QuadPart};
}

std::optional<std::uint64_t> file_name_count(const fs::path& p) {
  Handle h(CreateFileW(long_form(p).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
  return static_cast<std::uint64_t>(info.nNumberOfLinks);
}

std::error_code make_owner_only(const fs::path& p) {
  // A new file in the profile inherits the user's own rights there; nothing to change.
  const auto info = entry_info(p);
  if (!info) return win_error();
  if (!info->is_file) return std::make_error_code(std::errc::not_supported);
  return {};
}

std::vector<FolderEntry> list_folder_entries(const fs::path& folder, std::error_code& ec) {
  ec.clear();
  std::vector<FolderEntry> out;
  WIN32_FIND_DATAW fd{};
  HANDLE h =
      FindFirstFileExW(long_form(folder / L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  const auto folder_final = under_wine() ? final_path(long_form(folder)) : std::nullopt;
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_NOT_FOUND) {
      ec = win_error(err);
      return out;
    }
    // A drive's root holds no "." entry: nothing found in a folder that is there is an empty
    // folder. A missing folder is a failure (Wine answers it with this code too).
    const DWORD attrs = GetFileAttributesW(long_form(folder).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      ec = win_error();
    } else if ((attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      ec = win_error(ERROR_DIRECTORY);
    }
    return out;
  }
  do {
    const std::wstring_view name(fd.cFileName);
    if (name == L"." || name == L"..") continue;
    FolderEntry entry{fs::path(std::wstring(name)), {}};
    entry.info.is_link = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                         reparse_point_is_link(long_form(folder / entry.name));
    entry.info.is_dir = !entry.info.is_link && (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.info.is_file =
        !entry.info.is_link && !entry.info.is_dir && (fd.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    if (entry.info.is_file && wine_file_link(folder_final, folder / entry.name)) {
      entry.info.is_link = true;
      entry.info.is_file = false;
    }
    entry.info.size = (static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    entry.info.modified_unix = filetime_unix(fd.ftLastWriteTime);
    out.push_back(std::move(entry));
  } while (FindNextFileW(h, &fd));
  if (GetLastError() != ERROR_NO_MORE_FILES) ec = win_error();
  FindClose(h);
  return out;
}

std::error_code make_folders(const fs::path& folder) {
  const std::wstring w = long_form(folder);
  const DWORD attrs = GetFileAttributesW(w.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) {
    if ((attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return win_error(ERROR_ALREADY_EXISTS);
  }
  const fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && parent != folder.root_path()) {
    if (auto ec = make_folders(parent)) return ec;
  }
  if (!CreateDirectoryW(w.c_str(), nullptr)) {
    const DWORD err = GetLastError();
    // Made at the same moment by another writer.
    if (err == ERROR_ALREADY_EXISTS) {
      const DWORD again = GetFileAttributesW(w.c_str());
      if (again != INVALID_FILE_ATTRIBUTES && (again & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    }
    return win_error(err);
  }
  return {};
}

namespace {

// One argument of a command line as the program started reads it back (quotes, and backslashes
// before a quote doubled).
std::wstring quoted_argument(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

// Under Wine, runs the host's file program `program` ("rm", "mv") with switches `options` on the
// host's names of `paths`, and waits until `done` holds: a host program's end is not reported to a
// Wine process, what it did is. Wine's own removal and rename, with or without the flag that opens
// a reparse point, work on the name a link resolves to: deleting a link to a file deletes the
// file, and a rename moves what the link leads to. So a link is removed or renamed by the host.
std::error_code run_on_host_under_wine(const char* program, const std::wstring& options,
                                       std::initializer_list<fs::path> paths, const std::function<bool()>& done) {
  using UnixName = char* (*)(LPCWSTR);
  using DosName = WCHAR* (*)(LPCSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto unix_name =
      kernel ? reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")))
             : nullptr;
  const auto dos_name =
      kernel ? reinterpret_cast<DosName>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")))
             : nullptr;
  if (unix_name == nullptr || dos_name == nullptr) return win_error(ERROR_ACCESS_DENIED);
  std::wstring command = widen(program) + L" " + options + L" --";
  for (const fs::path& p : paths) {
    char* host_name = unix_name(p.c_str());
    const std::wstring name = host_name ? widen(host_name) : std::wstring();
    if (host_name) HeapFree(GetProcessHeap(), 0, host_name);
    if (name.empty()) return win_error(ERROR_ACCESS_DENIED);
    command += L" " + quoted_argument(name);
  }
  WCHAR* found = dos_name((std::string("/bin/") + program).c_str());
  const std::wstring host_program = found ? std::wstring(found) : std::wstring();
  if (found) HeapFree(GetProcessHeap(), 0, found);
  if (host_program.empty()) return win_error(ERROR_ACCESS_DENIED);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(host_program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &si, &pi)) {
    return win_error();
  }
  close_started(pi);
  const ULONGLONG deadline = GetTickCount64() + 10000;
  while (!done()) {
    if (GetTickCount64() > deadline) return win_error(ERROR_ACCESS_DENIED);
    Sleep(2);
  }
  return {};
}

// Under Wine, removes the link `p` itself (never with -r: a link is one entry); it is gone when
// Wine no longer lists it.
std::error_code remove_link_under_wine(const fs::path& p) {
  return run_on_host_under_wine("rm", L"-f", {p}, [&] { return !entry_info(p); });
}

// Under Wine, renames the link `from` itself to `to`, which must not exist (the host's mv is told
// never to replace, and to take `to` as the name, never as a folder to move into).
std::error_code rename_link_under_wine(const fs::path& from, const fs::path& to) {
  if (entry_info(to)) return win_error(ERROR_ALREADY_EXISTS);
  return run_on_host_under_wine("mv", L"-n -T", {from, to}, [&] { return !entry_info(from) && entry_info(to); });
}

// Removes one entry whose facts are known: a folder with what it holds, a link as the link.
std::error_code remove_entry(const fs::path& p, const EntryInfo& info) {
  const std::wstring w = long_form(p);
  if (info.is_link && under_wine()) return remove_link_under_wine(p);
  const DWORD attrs = GetFileAttributesW(w.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(w.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
  }
  if (info.is_dir) {
    std::error_code ec;
    for (const auto& entry : list_folder_entries(p, ec)) {
      if (auto failed = remove_entry(p / entry.name, entry.info)) return failed;
    }
    if (ec) return ec;
  }
  // A link to a folder goes as the link itself; what it leads to stays.
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    if (!RemoveDirectoryW(w.c_str())) return win_error();
    return {};
  }
  if (!DeleteFileW(w.c_str())) return win_error();
  return {};
}

}  // namespace

std::error_code remove_tree(const fs::path& p) {
  const auto info = entry_info(p);
  if (!info) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {};
    return win_error(err);
  }
  return remove_entry(p, *info);
}

std::optional<fs::path> resolve_links(const fs::path& p) {
  auto r = final_path(long_form(p));
  if (!r) return std::nullopt;
  // The answer has the long-path form: "\\?\C:\x" is "C:\x", "\\?\UNC\s\x" is "\\s\x".
  if (r->starts_with(L"\\\\?\\UNC\\")) return fs::path(L"\\\\" + r->substr(8));
  if (r->starts_with(L"\\\\?\\") && r->size() >= 6 && (*r)[5] == L':') return fs::path(r->substr(4));
  return fs::path(*r);
}

bool can_make_links() { return false; }

std::uint64_t tree_size(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (const auto& [name, info] : list_folder_entries(folder, ec)) {
    if (info.is_link) continue;  // links are not followed
    total += info.is_dir ? tree_size(folder / name) : info.size;
  }
  return total;
}

std::error_code remove_file(const fs::path& p) {
  if (under_wine()) {
    if (const auto info = entry_info(p); info && info->is_link) return remove_link_under_wine(p);
  }
  if (!DeleteFileW(long_form(p).c_str())) return win_error();
  return {};
}

namespace {

std::error_code create_with_data(const fs::path& p, std::string_view data, bool private_file) {
  std::error_code ec;
  auto f = create_file_exclusive(p, private_file, ec);
  if (!f) return ec;
  ec = f->write(data);
  if (!ec) ec = f->finish();
  f.reset();
  if (ec) DeleteFileW(p.c_str());
  return ec;
}

}  // namespace

std::error_code create_new_file(const fs::path& p, std::string_view data) { return create_with_data(p, data, false); }

std::error_code create_private_file(const fs::path& p, std::string_view data) {
  return create_with_data(p, data, true);
}

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
  if (under_wine()) {
    if (const auto info = entry_info(from); info && info->is_link) return rename_link_under_wine(from, to);
  }
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
  if (!MoveFileExW(long_form(from).c_str(), long_form(to).c_str(), MOVEFILE_WRITE_THROUGH)) return win_error();
  return {};
}

char path_list_separator() { return ';'; }

GameOs game_os() { return GameOs{"windows", "x64"}; }

namespace {

// "main.lock" and the running locks: the file is opened with a share mode of 0, so no other
// opener may read, write or delete it while the handle is open.
class ShareLock final : public FileLock {
 public:
  explicit ShareLock(HANDLE h) : h_(h) {}
  [[nodiscard]] HANDLE handle() const { return h_.get(); }

 private:
  Handle h_;
};

}  // namespace

std::unique_ptr<FileLock> try_lock_file(const fs::path& path, std::error_code& ec) {
  ec.clear();
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err != ERROR_SHARING_VIOLATION && err != ERROR_LOCK_VIOLATION) ec = win_error(err);
    return nullptr;
  }
  return std::make_unique<ShareLock>(h);
}

HANDLE lock_handle(const FileLock* lock) {
  const auto* held = dynamic_cast<const ShareLock*>(lock);
  return held == nullptr ? nullptr : held->handle();
}

std::optional<fs::path> find_program(std::string_view name) {
  const fs::path n = fs::path(widen(name));
  std::error_code ec;
  auto runnable = [&](const fs::path& p) { return fs::is_regular_file(p, ec); };
  auto with_ext = [&](const fs::path& p) -> std::optional<fs::path> {
    if (runnable(p)) return p;
    if (!p.has_extension()) {
      for (const wchar_t* ext : {L".exe", L".cmd", L".bat", L".com"}) {
        fs::path q = p;
        q += ext;
        if (runnable(q)) return q;
      }
    }
    return std::nullopt;
  };
  if (n.has_parent_path()) return with_ext(n);
  const auto path = wenv(L"PATH");
  if (!path) return std::nullopt;
  std::wstring_view rest(*path);
  while (!rest.empty()) {
    const auto semi = rest.find(L';');
    const auto dir = rest.substr(0, semi);
    if (!dir.empty()) {
      if (auto found = with_ext(fs::path(std::wstring(dir)) / n)) return found;
    }
    if (semi == std::wstring_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return std::nullopt;
}

std::int64_t current_process_id() { return static_cast<std::int64_t>(GetCurrentProcessId()); }

fs::path powershell_program() {
  if (auto v = env_path(L"QM_POWERSHELL")) return *v;
  return "powershell.exe";
}

std::vector<std::string> shell_command(std::string_view command_line) {
  return {"cmd", "/C", std::string(command_line)};
}

void journal(std::string_view action, const std::vector<std::string>& args) {
  const auto path = env_path(L"QM_ACTION_JOURNAL");
  if (!path) return;
  static std::mutex m;
  std::lock_guard lock(m);
  nlohmann::json line = {{"action", action}, {"args", args}};
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  HANDLE h = CreateFileW(path->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

bool shell_open(std::string_view target) {
  journal("open", {std::string(target)});
  if (wenv(L"QM_NO_OPEN")) return true;
  const auto r = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", widen(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return r > 32;
}

bool explorer(const std::vector<std::string>& args) {
  journal("explorer", args);
  if (wenv(L"QM_NO_OPEN")) return true;
  SpawnOptions o;
  o.program = "explorer.exe";
  o.args = args;
  o.discard_output = true;
  try {
    const Process p = spawn(o);
    std::thread([pid = p.pid] { (void)wait_process(pid); }).detach();
    return true;
  } catch (const Error&) {
    return false;
  }
}

std::optional<MemoryStatus> memory_status() {
  MEMORYSTATUSEX m{};
  m.dwLength = sizeof m;
  if (!GlobalMemoryStatusEx(&m)) return std::nullopt;
  return MemoryStatus{m.ullTotalPhys, m.ullAvailPhys};
}

void keep_freed_memory() {}

unsigned cpu_count() {
  const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

std::optional<std::uint64_t> disk_free_bytes(const fs::path& p) {
  ULARGE_INTEGER avail{};
  if (!GetDiskFreeSpaceExW(p.c_str(), &avail, nullptr, nullptr)) return std::nullopt;
  return avail.QuadPart;
}

void os_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const auto n = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1u << 30));
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out.data() + done, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      std::abort();  // no randomness: nothing safe to do
    }
    done += n;
  }
}

namespace {
std::mutex aumid_mutex;
std::string aumid;
}  // namespace

void set_app_user_model_id(std::string_view id) {
  {
    std::lock_guard lock(aumid_mutex);
    aumid = id;
  }
  // A failure is ignored: the taskbar then groups the program by its path.
  (void)SetCurrentProcessExplicitAppUserModelID(widen(id).c_str());
}

std::string app_user_model_id() {
  std::lock_guard lock(aumid_mutex);
  return aumid;
}

}  // namespace qm::platform
