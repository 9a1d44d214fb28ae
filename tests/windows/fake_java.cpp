// A Windows program standing in for "java.exe" when the launch runs a loader's installer: given
// "-jar <installer.jar> --installClient <folder>", it does what the tests' Java installer class
// (unit/launch/fake_installer.hpp) does, reading the same resources from the jar, so the Windows
// build runs the install, its log, its limits and its stop with a real process tree.
//
// It prints its arguments and working folder, needs "launcher_profiles.json" in the folder,
// appends its process id to "<folder>/installer-runs.txt" and prints "Extracting libraries".
// "mode.txt" in the jar:
//   ok          copies the entries "maven/<path>" named in "libraries.txt" to
//               "<folder>/libraries/<path>", appends the id to "<folder>/runs.txt", writes the
//               jar's "version.json" as "<folder>/versions/<id>/<id>.json" and prints
//               "Successfully installed client profile <id>"
//   nofile      prints "done without files" and exits 0 without writing a profile
//   fail        prints "step 1" to "step 8" and an empty line, then "Error: processor failed" on
//               its error output, and exits 3
//   hang        prints a line, then waits for ever
//   hang-child  the same after starting a copy of itself that waits ("--sleep"), whose id it
//               writes to "<folder>/installer-child.pid" (a name beside, then a rename)
//   slow        prints "Processing step <n>" every half second 12 times, then does what "ok" does
//   chatty      prints those lines for ever
// Lines end as a Windows program's do ("\r\n").
#include <windows.h>

#include <shellapi.h>

#include <zip.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string narrow(std::wstring_view w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void write_to(DWORD which, std::string_view line) {
  const std::string text = std::string(line) + "\r\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
void say(std::string_view line) { write_to(STD_OUTPUT_HANDLE, line); }

// The bytes of an entry of the jar; nullopt when it has none of that name.
std::optional<std::string> entry(zip_t* jar, const std::string& name) {
  zip_file_t* f = zip_fopen(jar, name.c_str(), 0);
  if (f == nullptr) return std::nullopt;
  std::string out;
  char buf[16384];
  for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  zip_fclose(f);
  return out;
}

bool write_file(const fs::path& p, std::string_view data, bool append) {
  HANDLE h = CreateFileW(p.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) != 0;
  CloseHandle(h);
  return ok;
}

// Starts a copy of this program that waits; its process id.
DWORD start_child() {
  std::wstring self(MAX_PATH * 4, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::wstring command = L"\"" + self + L"\" --sleep";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    return 0;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return pi.dwProcessId;
}

int install(const fs::path& jar_path, const fs::path& target) {
  wchar_t cwd[MAX_PATH * 4];
  const DWORD cwd_size = GetCurrentDirectoryW(MAX_PATH * 4, cwd);
  say("args: --installClient " + narrow(target.native()));
  say("cwd: " + narrow(std::wstring_view(cwd, cwd_size)));
  std::error_code ec;
  if (!fs::exists(target / "launcher_profiles.json", ec)) {
    say("There is no minecraft launcher profile in " + narrow(target.native()));
    return 1;
  }
  int code = 0;
  zip_t* jar = zip_open(narrow(jar_path.native()).c_str(), ZIP_RDONLY, &code);
  if (jar == nullptr) {
    say("Error: the installer cannot be opened");
    return 1;
  }
  write_file(target / "installer-runs.txt", std::to_string(GetCurrentProcessId()) + "\n", true);
  const std::string mode_text = entry(jar, "mode.txt").value_or("");
  const std::string mode = mode_text.substr(0, mode_text.find_last_not_of(" \r\n\t") + 1);
  say("Extracting libraries");

  if (mode == "fail") {
    for (int i = 1; i <= 8; ++i) say("step " + std::to_string(i));
    say("");
    write_to(STD_ERROR_HANDLE, "Error: processor failed");
    return 3;
  }
  if (mode == "nofile") {
    say("done without files");
    return 0;
  }
  if (mode.starts_with("hang")) {
    if (mode == "hang-child") {
      const DWORD child = start_child();
      // Written whole: a reader that finds the file finds the whole number.
      const fs::path tmp = target / "installer-child.pid.tmp";
      write_file(tmp, std::to_string(child), false);
      MoveFileExW(tmp.c_str(), (target / "installer-child.pid").c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    say("Downloading mappings");
    Sleep(INFINITE);
  }
  if (mode == "slow" || mode == "chatty") {
    for (int i = 1; mode == "chatty" || i <= 12; ++i) {
      say("Processing step " + std::to_string(i));
      Sleep(500);
    }
  }

  const std::string list = entry(jar, "libraries.txt").value_or("");
  for (std::size_t start = 0; start < list.size();) {
    std::size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string rel = list.substr(start, end - start);
    start = end + 1;
    while (!rel.empty() && (rel.back() == '\r' || rel.back() == ' ')) rel.pop_back();
    if (rel.empty()) continue;
    const fs::path file = target / "libraries" / fs::path(std::u8string(rel.begin(), rel.end()));
    fs::create_directories(file.parent_path(), ec);
    write_file(file, entry(jar, "maven/" + rel).value_or(""), false);
  }
  const std::string json = entry(jar, "version.json").value_or("");
  zip_close(jar);
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"id\"\\s*:\\s*\"([^\"]+)\""))) {
    say("Error: the installer's version has no id");
    return 1;
  }
  const std::string id = m[1];
  const fs::path name(std::u8string(id.begin(), id.end()));
  write_file(target / "runs.txt", id + "\n", true);
  fs::create_directories(target / "versions" / name, ec);
  write_file(target / "versions" / name / fs::path(name.native() + L".json"), json, false);
  say("Successfully installed client profile " + id);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> args(argv, argv + argc);
  LocalFree(argv);
  if (args.size() == 2 && args[1] == L"--sleep") {
    Sleep(600 * 1000);
    return 0;
  }
  if (args.size() != 5 || args[1] != L"-jar" || args[3] != L"--installClient") {
    say("Usage: java -jar <installer.jar> --installClient <folder>");
    return 2;
  }
  return install(fs::path(args[2]), fs::path(args[4]));
}
