// Processes on Windows: CreateProcessW without a console window, each started process in a job
// object of its own so that its whole tree can be ended, and the process handle kept until the
// process has been waited for (a process id alone could be reused).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>
#include <thread>

#include "core/error.hpp"
#include "platform/platform.hpp"
#include "platform/process_io.hpp"
#include "platform/tied_process.hpp"
#include "platform/windows/processes.hpp"
#include "platform/windows/wide.hpp"

namespace qm::platform {
namespace {

struct Started {
  HANDLE process = nullptr;
  HANDLE job = nullptr;  // nullptr when the system refused a job
};

std::mutex started_mutex;
std::map<std::int64_t, Started> started;

void forget(std::int64_t pid) {
  Started s;
  {
    std::lock_guard lock(started_mutex);
    const auto it = started.find(pid);
    if (it == started.end()) return;
    s = it->second;
    started.erase(it);
  }
  CloseHandle(s.process);
  if (s.job != nullptr) CloseHandle(s.job);
}

// An inheritable handle of the null device.
HANDLE null_device(bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A second handle of the same object (nullptr when there is none or it cannot be made).
HANDLE handle_copy(HANDLE h, bool inheritable) {
  HANDLE out = nullptr;
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &out, 0, inheritable ? TRUE : FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return out;
}

HANDLE inheritable_copy(HANDLE h) { return handle_copy(h, true); }

bool is_cmd(const fs::path& program) {
  std::wstring name = program.filename().wstring();
  for (auto& c : name) c = static_cast<wchar_t>(std::towlower(c));
  return name == L"cmd" || name == L"cmd.exe";
}

// The environment block: the inherited variables with the given ones added or replaced (names
// compared without letter case, as Windows does), sorted as CreateProcess expects.
std::wstring environment_block(const std::map<std::string, std::string>& extra) {
  auto upper = [](std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
  };
  std::map<std::wstring, std::pair<std::wstring, std::wstring>> vars;  // upper name -> (name, value)
  if (LPWCH block = GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e != L'\0'; e += wcslen(e) + 1) {
      std::wstring_view kv(e);
      const auto eq = kv.find(L'=', 1);  // "=C:" style entries start with '='
      if (eq == std::wstring_view::npos) continue;
      std::wstring name(kv.substr(0, eq));
      vars[upper(name)] = {name, std::wstring(kv.substr(eq + 1))};
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [k, v] : extra) {
    const std::wstring name = widen(k);
    vars[upper(name)] = {name, widen(v)};
  }
  std::wstring out;
  for (const auto& [key, nv] : vars) {
    out += nv.first + L"=" + nv.second;
    out.push_back(L'\0');
  }
  out.push_back(L'\0');
  return out;
}

}  // namespace

std::wstring quote_argument(std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) return std::wstring(arg);
  std::wstring out = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(arg[i]);
  }
  out.push_back(L'"');
  return out;
}

// Windows has no way to run another program in a process's place: the caller starts it beside.
void replace_process(const fs::path&, const std::vector<std::string>&, const std::map<std::string, std::string>&) {}

Process spawn(const SpawnOptions& opts) {
  fs::path program = opts.program;
  if (!program.has_parent_path()) {
    if (auto found = find_program(narrow(program.wstring()))) program = *found;
  }
  std::wstring cmdline = quote_argument(program.wstring());
  const bool cmd = is_cmd(program);
  for (std::size_t i = 0; i < opts.args.size(); ++i) {
    cmdline += L' ';
    // cmd reads the text after "/C" itself: it takes off one pair of outer quotes and runs the
    // rest as typed, so the text goes in unescaped.
    if (cmd && i > 0 && opts.args[i - 1] == "/C") {
      cmdline += L"\"" + widen(opts.args[i]) + L"\"";
    } else {
      cmdline += quote_argument(widen(opts.args[i]));
    }
  }
  std::wstring env = environment_block(opts.env);

  Handle in, out, err, out_read, err_read, lock_copy;
  in = Handle(opts.null_stdin ? null_device(false) : inheritable_copy(GetStdHandle(STD_INPUT_HANDLE)));
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  if (opts.capture_output) {
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!CreatePipe(&r, &w, &sa, 0)) throw Error(os_error_text(static_cast<int>(GetLastError())));
    out_read = Handle(r);
    out = Handle(w);
    SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
    if (opts.separate_error) {
      if (!CreatePipe(&r, &w, &sa, 0)) throw Error(os_error_text(static_cast<int>(GetLastError())));
      err_read = Handle(r);
      err = Handle(w);
      SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
    } else {
      err = Handle(inheritable_copy(out.get()));
    }
  } else if (opts.discard_output) {
    out = Handle(null_device(true));
    err = Handle(inheritable_copy(out.get()));
  } else if (opts.output_file) {
    HANDLE f = CreateFileW(opts.output_file->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) throw Error(os_error_text(static_cast<int>(GetLastError())));
    out = Handle(f);
    err = Handle(inheritable_copy(f));
  } else {
    out = Handle(inheritable_copy(GetStdHandle(STD_OUTPUT_HANDLE)));
    err = Handle(inheritable_copy(GetStdHandle(STD_ERROR_HANDLE)));
  }
  // The started process holds the lock as well: an inherited copy of the lock's handle.
  if (HANDLE held = lock_handle(opts.shared_lock.get())) lock_copy = Handle(inheritable_copy(held));

  // Only these handles are inherited, so a pipe of another thread's process never leaks in.
  std::vector<HANDLE> inherit;
  for (const Handle* h : {&in, &out, &err, &lock_copy}) {
    if (h->valid() && std::find(inherit.begin(), inherit.end(), h->get()) == inherit.end()) {
      inherit.push_back(h->get());
    }
  }
  SIZE_T attr_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
  std::vector<unsigned char> attr_buf(attr_size);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buf.data());
  bool have_attrs = !inherit.empty() && InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size) &&
                    UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
                                              inherit.size() * sizeof(HANDLE), nullptr, nullptr);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = have_attrs ? sizeof si : sizeof si.StartupInfo;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in.get();
  si.StartupInfo.hStdOutput = out.get();
  si.StartupInfo.hStdError = err.get();
  if (have_attrs) si.lpAttributeList = attrs;

  const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED |
                      (have_attrs ? EXTENDED_STARTUPINFO_PRESENT : 0);
  const std::wstring cwd = opts.cwd ? opts.cwd->wstring() : std::wstring();
  PROCESS_INFORMATION pi{};
  const BOOL ok =
      CreateProcessW(program.has_parent_path() ? program.c_str() : nullptr, cmdline.data(), nullptr, nullptr,
                     !inherit.empty(), flags, env.data(), cwd.empty() ? nullptr : cwd.c_str(), &si.StartupInfo, &pi);
  const DWORD create_error = GetLastError();
  if (have_attrs) DeleteProcThreadAttributeList(attrs);
  if (!ok) throw Error(os_error_text(static_cast<int>(create_error)));
  // Only a host program under Wine starts without a process handle; its thread handle is stale
  // (see close_started), so neither is used, and nothing could watch or end it.
  if (pi.hProcess == nullptr) throw Error("Not a Windows program: " + narrow(program.wstring()));

  // The job holds the process and everything it starts; it does not end them when closed, so a
  // game outlives the launcher. A process that ends with the launcher gets a job that ends its
  // whole tree when its last handle closes: this process's handle, which closes when it ends.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr && opts.end_with_launcher) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(job);
      job = nullptr;
    }
  }
  if (job != nullptr && !AssignProcessToJobObject(job, pi.hProcess)) {
    CloseHandle(job);
    job = nullptr;
  }
  if (job == nullptr && opts.end_with_launcher) {
    // It could outlive the launcher: it never runs.
    const DWORD job_error = GetLastError();
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    close_started(pi);
    throw Error(os_error_text(static_cast<int>(job_error)));
  }
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  {
    std::lock_guard lock(started_mutex);
    started[static_cast<std::int64_t>(pi.dwProcessId)] = Started{pi.hProcess, job};
  }
  Process p;
  p.pid = static_cast<std::int64_t>(pi.dwProcessId);
  if (out_read.valid())
    p.output_fd = _open_osfhandle(reinterpret_cast<intptr_t>(out_read.release()), _O_RDONLY | _O_BINARY);
  if (err_read.valid())
    p.error_fd = _open_osfhandle(reinterpret_cast<intptr_t>(err_read.release()), _O_RDONLY | _O_BINARY);
  return p;
}

std::optional<int> wait_process(std::int64_t pid) {
  HANDLE h = nullptr;
  {
    std::lock_guard lock(started_mutex);
    const auto it = started.find(pid);
    if (it != started.end()) h = it->second.process;
  }
  Handle opened;
  if (h == nullptr) {
    opened = Handle(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
    if (!opened.valid()) return std::nullopt;
    h = opened.get();
  }
  if (WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  const bool got = GetExitCodeProcess(h, &code) != 0;
  if (!opened.valid()) forget(pid);
  if (!got) return std::nullopt;
  return static_cast<int>(code);
}

std::chrono::milliseconds awake_time() {
  // The unbiased interrupt time leaves out the time spent in sleep and hibernation (the
  // performance counter behind steady_clock does not).
  ULONGLONG hundreds_of_ns = 0;
  QueryUnbiasedInterruptTime(&hundreds_of_ns);
  return std::chrono::milliseconds(static_cast<std::int64_t>(hundreds_of_ns / 10000));
}

void wait_process_ended(std::int64_t pid) {
  HANDLE h = nullptr;
  {
    std::lock_guard lock(started_mutex);
    const auto it = started.find(pid);
    if (it != started.end()) h = it->second.process;
  }
  // The handle kept since the start reserves the id until wait_process lets it go.
  if (h != nullptr) {
    WaitForSingleObject(h, INFINITE);
    return;
  }
  Handle opened(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  if (opened.valid()) WaitForSingleObject(opened.get(), INFINITE);
}

namespace {
void read_all(int fd, std::string& out) {
  char buf[8192];
  for (;;) {
    const int n = _read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  _close(fd);
}
}  // namespace

ProcessResult wait_output(const Process& p) {
  ProcessResult r;
  // Both pipes are read side by side so that neither can fill up and stall the child.
  std::thread err_reader;
  if (p.error_fd >= 0) err_reader = std::thread([&] { read_all(p.error_fd, r.error_output); });
  if (p.output_fd >= 0) read_all(p.output_fd, r.output);
  if (err_reader.joinable()) err_reader.join();
  r.code = wait_process(p.pid);
  return r;
}

std::size_t read_output(int fd, char* buf, std::size_t size) {
  const int n = _read(fd, buf, static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30)));
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void close_output(int fd) { _close(fd); }

bool kill_process_tree(std::int64_t pid) {
  // Handles of its own, made under the lock: the kept ones are closed by the wait that collects
  // the process (a game that ends just as it is stopped), and a closed handle's value can come to
  // name another process or job. Its own process handle also keeps the id from being reused
  // while taskkill looks it up.
  Handle job;
  Handle process;
  {
    std::lock_guard lock(started_mutex);
    const auto it = started.find(pid);
    if (it != started.end()) {
      job = Handle(handle_copy(it->second.job, false));
      process = Handle(handle_copy(it->second.process, false));
    }
  }
  if (job.valid() && TerminateJobObject(job.get(), 1)) return true;
  // A process started elsewhere, or one the system kept out of a job: taskkill ends its tree.
  SpawnOptions o;
  o.program = "taskkill.exe";
  o.args = {"/PID", std::to_string(pid), "/T", "/F"};
  o.discard_output = true;
  try {
    (void)wait_process(spawn(o).pid);
  } catch (const Error&) {
  }
  if (process.valid()) {
    return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0 || TerminateProcess(process.get(), 1);
  }
  return true;
}

std::optional<std::uint64_t> process_tree_io(std::int64_t pid) {
  const auto bytes = [](const IO_COUNTERS& io) -> std::uint64_t {
    // Sockets are driven by control requests, so what comes over the network counts as "other".
    return io.ReadTransferCount + io.WriteTransferCount + io.OtherTransferCount;
  };
  // Under the lock: the handles stay open until the process has been waited for.
  std::lock_guard lock(started_mutex);
  const auto it = started.find(pid);
  if (it == started.end()) return std::nullopt;
  // The job counts every process that ever ran in it, ended ones included.
  JOBOBJECT_BASIC_AND_IO_ACCOUNTING_INFORMATION job{};
  if (it->second.job != nullptr &&
      QueryInformationJobObject(it->second.job, JobObjectBasicAndIoAccountingInformation, &job, sizeof job, nullptr)) {
    return bytes(job.IoInfo);
  }
  IO_COUNTERS own{};
  if (GetProcessIoCounters(it->second.process, &own)) return bytes(own);
  return std::nullopt;
}

void release_process_tree(std::int64_t pid) {
  std::lock_guard lock(started_mutex);
  const auto it = started.find(pid);
  if (it == started.end() || it->second.job == nullptr) return;
  // No limits: closing the job (when the process is collected) ends nothing.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  (void)SetInformationJobObject(it->second.job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

}  // namespace qm::platform
