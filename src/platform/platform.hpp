#pragma once
// Everything that differs between Windows and other systems. The rest of the program never
// includes an operating-system header; it calls these functions.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qm::platform {

namespace fs = std::filesystem;

// --- Folders -----------------------------------------------------------------------------
// Roaming application data (APPDATA on Windows; APPDATA when set, else XDG_CONFIG_HOME or
// ~/.config here). nullopt when it cannot be found.
[[nodiscard]] std::optional<fs::path> roaming_app_data();
// Local application data (LOCALAPPDATA; else XDG_DATA_HOME or ~/.local/share).
[[nodiscard]] std::optional<fs::path> local_app_data();
// The user's profile folder (USERPROFILE; else HOME).
[[nodiscard]] std::optional<fs::path> user_profile();
// The user's temporary folder (TEMP; else TMPDIR or /tmp).
[[nodiscard]] fs::path temp_dir();
// The root of the system drive, where some launchers keep a fixed folder ("C:\\" on Windows;
// SystemDrive when set, else "/" here).
[[nodiscard]] fs::path system_drive_root();
// A new folder inside the temporary folder that only this user can enter, named `prefix`
// followed by a unique suffix. Throws qm::Error with the system's text when it cannot be made.
[[nodiscard]] fs::path make_private_temp_dir(std::string_view prefix);
// The running program's own executable.
[[nodiscard]] std::optional<fs::path> current_exe();

// The process's command line as the system gives it, program path first.
[[nodiscard]] std::vector<std::string> command_line();
// The arguments of `main` as UTF-8 text, program path first: `argv` itself here; on Windows the
// wide command line (the C library's narrow argv there is in the ANSI code page and loses every
// character outside it, so a path with other letters would not survive).
[[nodiscard]] std::vector<std::string> program_arguments(int argc, char** argv);

// An environment variable's value as UTF-8 text (read from the wide environment on Windows,
// whose narrow copy is in the ANSI code page); nullopt when it is unset or empty.
[[nodiscard]] std::optional<std::string> environment_variable(const char* name);
// Removes a variable from this process's environment, and so from every program it starts later.
// Start-up only, before any other thread runs.
void clear_environment_variable(const char* name);

// --- Errors ------------------------------------------------------------------------------
// "<system message> (os error N)".
[[nodiscard]] std::string os_error_text(int code);
[[nodiscard]] std::string os_error_text(const std::error_code& ec);
// The code of the calling thread's last system failure.
[[nodiscard]] int last_os_error();

// --- Files -------------------------------------------------------------------------------
struct EntryInfo {
  bool is_dir = false;              // a real folder, not a link to one
  bool is_link = false;             // a symbolic link (or junction)
  bool is_file = false;             // a regular file (not a link, folder, pipe, device or socket)
  std::uint64_t size = 0;           // the listing's size; a link's own size
  std::uint64_t modified_unix = 0;  // whole seconds since 1970
};
// Facts about a path without following a final link. nullopt when it cannot be read.
[[nodiscard]] std::optional<EntryInfo> entry_info(const fs::path& p);

// Which file a name holds and how it was when read: the file's identity on its volume, its size
// and its last write and change times to the system's finest unit. Two reads that compare equal
// saw the same file unchanged; a file written anew (or replaced) since reads differently.
struct FileVersion {
  std::uint64_t volume = 0;
  std::uint64_t id = 0;
  std::uint64_t size = 0;
  std::int64_t written = 0;
  std::int64_t changed = 0;
  bool operator==(const FileVersion&) const = default;
};
// The version of the entry `p` itself (a final link is not followed); nullopt when it cannot be read.
[[nodiscard]] std::optional<FileVersion> file_version(const fs::path& p);

// How many names (hard links) the file `p` names has, its final link followed; nullopt when it
// cannot be read. A file with more than one is reachable under another name too.
[[nodiscard]] std::optional<std::uint64_t> file_name_count(const fs::path& p);

// Lets only the current user read or write the regular file `p` (mode 0600); a link is refused
// (never followed). Nothing on Windows, where a file of the user's profile keeps the rights it
// has there.
[[nodiscard]] std::error_code make_owner_only(const fs::path& p);

// Total listing size of the files below a folder, without entering links; a folder that cannot
// be listed counts 0 and an entry that cannot be read is skipped.
[[nodiscard]] std::uint64_t tree_size(const fs::path& folder);

// Deletes one file (a folder is refused, as the system's file deletion refuses it).
[[nodiscard]] std::error_code remove_file(const fs::path& p);

// Creates a new file holding `data`; std::errc::file_exists when the name is taken. A file that
// cannot be written completely is removed again.
[[nodiscard]] std::error_code create_new_file(const fs::path& p, std::string_view data);

// As create_new_file, but only the current user may read or write the new file (mode 0600).
[[nodiscard]] std::error_code create_private_file(const fs::path& p, std::string_view data);

// Renames a file unless the target exists (then std::errc::file_exists); never replaces.
[[nodiscard]] std::error_code rename_no_replace(const fs::path& from, const fs::path& to);

// A file being written: created exclusively (never an existing name, never through a link).
// Closing without finish() leaves the file as it is; the caller removes it.
class NewFile {
 public:
  virtual ~NewFile() = default;
  [[nodiscard]] virtual std::error_code write(std::string_view data) = 0;
  // Puts the data on the disk and closes the file.
  [[nodiscard]] virtual std::error_code finish() = 0;
};
// Creates `p` for writing (mode 0644, or 0600 when `private_file`); std::errc::file_exists when
// the name is taken, also by a link.
[[nodiscard]] std::unique_ptr<NewFile> create_file_exclusive(const fs::path& p, bool private_file, std::error_code& ec);

// A file opened for reading that is known to be a regular file.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  [[nodiscard]] virtual std::uint64_t size() const = 0;
  // Reads up to `n` bytes; 0 at the end.
  [[nodiscard]] virtual std::size_t read(char* out, std::size_t n, std::error_code& ec) = 0;
  [[nodiscard]] virtual std::error_code seek(std::uint64_t offset) = 0;
};
// Opens a regular file for reading without ever waiting on it: a pipe, device, socket or folder
// sets `not_regular` and returns nullptr (also when a final link leads to one). With
// `follow_link` false a final link is not followed (`not_regular` is set).
[[nodiscard]] std::unique_ptr<OpenFile> open_regular_file(const fs::path& p, bool follow_link, bool& not_regular,
                                                          std::error_code& ec);

// The same as a C stream ("wb"); nullptr with `ec` set when it cannot be created.
[[nodiscard]] std::FILE* fopen_exclusive(const fs::path& p, std::error_code& ec);
// Flushes a C stream and puts its data on the disk (before it is renamed over a file).
[[nodiscard]] std::error_code flush_to_disk(std::FILE* f);
// Puts a closed file's data on the disk.
[[nodiscard]] std::error_code sync_file(const fs::path& p);

// Folders of the system itself that no user data belongs in (nothing extra on Windows, where the
// callers refuse the Windows folder by name).
[[nodiscard]] std::vector<fs::path> system_folders();

// Makes a finished rename in `folder` last across a power cut (nothing on Windows).
void sync_folder(const fs::path& folder);

// Puts everything written below `folder` on the disk at once (one sync of its file system here; each
// file's buffers flushed on Windows), for a folder made of many new files. Links are not entered.
[[nodiscard]] std::error_code sync_tree(const fs::path& folder);

// Appends `data` to a regular file, created when missing (mode 0644). Never waits (a pipe is
// refused, not opened for writing), never writes through a link, never writes into a device:
// such a name fails with std::errc::not_supported.
[[nodiscard]] std::error_code append_to_regular_file(const fs::path& p, std::string_view data);

// Whether the process holding the lock file is alive: true when another open of the file holds
// its lock. A missing file is false.
[[nodiscard]] bool lock_file_held(const fs::path& path);

// The separator of class-path lists (";" on Windows).
[[nodiscard]] char path_list_separator();

// The system and processor names that game version files' library and argument rules are
// matched against, as those files spell them: the game of this system is prepared ("windows" and
// "x64" on Windows; "linux" here, with "x86_64", "arm64" or "x86" for the processor).
struct GameOs {
  std::string name;
  std::string arch;
};
[[nodiscard]] GameOs game_os();

// --- Single-instance lock ----------------------------------------------------------------
// An exclusive lock on a file, held while the object lives.
class FileLock {
 public:
  virtual ~FileLock() = default;
};
// Opens `path` (created when missing) and takes the lock without waiting.
// nullptr when another process holds it; an error code when the file cannot be opened.
[[nodiscard]] std::unique_ptr<FileLock> try_lock_file(const fs::path& path, std::error_code& ec);

// --- Processes ---------------------------------------------------------------------------
struct SpawnOptions {
  // A lock the started process holds as well, until it and the processes it starts have ended
  // (a game keeps its instance's running lock after the launcher that started it closes).
  std::shared_ptr<FileLock> shared_lock;
  fs::path program;
  std::vector<std::string> args;           // without the program itself
  std::map<std::string, std::string> env;  // added to (or replacing in) the inherited environment
  std::optional<fs::path> cwd;
  std::optional<fs::path> output_file;  // stdout and stderr appended here; else inherited
  bool discard_output = false;          // stdout and stderr to the null device
  bool capture_output = false;          // stdout and stderr to a pipe (read with wait_output)
  bool separate_error = false;          // with capture_output: stderr to a pipe of its own
  bool null_stdin = true;
  // The process is ended when this one ends, however it ends (a crash, a kill, a closed window):
  // a parent-death signal here, a job object that ends its whole tree when closed on Windows. Here
  // the signal follows the thread that starts the process, which must wait for it.
  bool end_with_launcher = false;
};
struct Process {
  std::int64_t pid = 0;
  int output_fd = -1;  // when capture_output
  int error_fd = -1;   // when capture_output and separate_error
};
// Starts a program without a console window, in a process group of its own.
// Throws qm::Error with the operating system's text when it cannot be started.
[[nodiscard]] Process spawn(const SpawnOptions& opts);
// Runs `program` with `args` in this process's place, in the environment spawn() gives (Linux:
// the process image is replaced, so whoever started this process keeps waiting for the program
// and gets its exit code), with `env` added. Returns only when it did not: always on Windows, where
// programs start beside the running one, and when the system refuses.
void replace_process(const fs::path& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {});
// Waits for the process to end; its exit code, or nullopt when it cannot be read. A process ended
// by a signal reports 128 + the signal's number, as shells do.
[[nodiscard]] std::optional<int> wait_process(std::int64_t pid);
// Time the computer has been awake: a clock that stands still while it sleeps or hibernates, so a
// limit measured with it never counts the hours a closed laptop spent asleep.
[[nodiscard]] std::chrono::milliseconds awake_time();
// Waits for the process to end without collecting it: its id stays reserved (no other process can
// take it) until wait_process collects it, so ending its tree in between is always safe.
void wait_process_ended(std::int64_t pid);
// Reads all captured output until the pipe closes, then waits; {output, exit code}.
struct ProcessResult {
  std::string output;
  std::optional<int> code;
  std::string error_output;  // stderr, when it was captured apart
};
[[nodiscard]] ProcessResult wait_output(const Process& p);
// One read of captured output as it comes (waits until some is there): the number of bytes read
// into `buf`, 0 when the pipe has closed or cannot be read.
[[nodiscard]] std::size_t read_output(int fd, char* buf, std::size_t size);
// Closes a captured output's pipe.
void close_output(int fd);
// Ends the process and every process it started.
bool kill_process_tree(std::int64_t pid);
// Whether a program of that name can be found on the search path (or the path exists).
[[nodiscard]] std::optional<fs::path> find_program(std::string_view name);
// This process's id.
[[nodiscard]] std::int64_t current_process_id();
// The PowerShell interpreter: QM_POWERSHELL when set, else "powershell.exe" on Windows and
// "pwsh" elsewhere (both found through the search path).
[[nodiscard]] fs::path powershell_program();
// The argv that runs a command line through the system shell ("cmd /C" on Windows, "sh -c" here).
[[nodiscard]] std::vector<std::string> shell_command(std::string_view command_line);

// --- Java --------------------------------------------------------------------------------
// The windowless Java launcher in a runtime's "bin" folder ("javaw.exe" on Windows, "java" here).
[[nodiscard]] std::string_view java_gui_executable();
// The console Java launcher ("java.exe" on Windows, "java" here).
[[nodiscard]] std::string_view java_console_executable();
// This system's key in the Java-runtime index ("windows-x64" on Windows, "linux" here).
[[nodiscard]] std::string_view java_runtime_platform();
// The usual Java install folders, from the environment: ProgramFiles and ProgramFiles(x86)
// joined with each vendor folder, APPDATA's ".minecraft\runtime", JAVA_HOME. A variable that is
// missing adds nothing; a root whose text is not valid Unicode (possible here) is the caller's to skip.
[[nodiscard]] std::vector<fs::path> java_search_roots();
// Lets a downloaded runtime file be run where the system needs a flag for that (nothing on Windows).
[[nodiscard]] std::error_code mark_executable(const fs::path& p);

// --- Opening things ----------------------------------------------------------------------
// ShellExecute "open" of a link, file or folder. Journalled (QM_ACTION_JOURNAL).
bool shell_open(std::string_view target);
// Explorer with arguments (a folder, or "/select," and a path). Journalled.
bool explorer(const std::vector<std::string>& args);
// Appends one line {"action":..., "args":[...]} to the action journal when QM_ACTION_JOURNAL is set.
void journal(std::string_view action, const std::vector<std::string>& args);

// --- System facts ------------------------------------------------------------------------
struct MemoryStatus {
  std::uint64_t total_bytes = 0;
  std::uint64_t avail_bytes = 0;
};
[[nodiscard]] std::optional<MemoryStatus> memory_status();
[[nodiscard]] unsigned cpu_count();
// Free bytes that the current user may use on the volume holding `p`.
[[nodiscard]] std::optional<std::uint64_t> disk_free_bytes(const fs::path& p);

// --- Memory ------------------------------------------------------------------------------
// Keeps memory that the process frees for its own reuse instead of handing it back to the system
// at once, so that work allocating and freeing the same few hundred KiB thousands of times (the
// archive library builds a fresh compressor for every entry) does not fault in fresh pages each
// time. Takes effect once per process; later calls do nothing.
void keep_freed_memory();

// --- Random ------------------------------------------------------------------------------
// Fills `out` from the operating system's random generator.
void os_random(std::span<std::uint8_t> out);

// --- Taskbar identity --------------------------------------------------------------------
void set_app_user_model_id(std::string_view id);
[[nodiscard]] std::string app_user_model_id();

}  // namespace qm::platform
