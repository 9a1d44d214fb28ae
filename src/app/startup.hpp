#pragma once
// Program start-up: everything between the start of the process and the window event loop.
// The window itself is the host's: start-up hands it the invoke key and the application.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/launch_args.hpp"
#include "core/app.hpp"
#include "platform/platform.hpp"
#include "transfer/handover_inbox.hpp"

namespace qm {

namespace fs = std::filesystem;

// What the window host receives to build the shell.
struct ShellStart {
  std::vector<std::string> args;  // the whole command line, program path first
  std::string invoke_key;
  App& app;
  // The web view keeps the pages' storage in memory only, never touching the one on disk that
  // the copy holding the lock owns (uninstall mode, which never takes the lock).
  bool private_storage = false;
  // A shortcut start: the window is made at the start screen's size and shown once its page asks
  // (the start screen drawn), so the player never sees the launcher first.
  bool start_screen = false;
};

struct StartupHooks {
  // The self-test start mode; returns the exit code.
  std::function<int(const CommandLine&)> selftest;
  // The first-start installation; true when it installed the program and started the installed
  // copy (this process then ends). Empty: no installation step.
  std::function<bool(const CommandLine&)> first_start_install;
  // Builds the shell and runs its event loop; returns the exit code. Throws on failure.
  std::function<int(ShellStart&)> run_shell;
};

// The hooks every program shares (the window program and the test host differ only in
// `run_shell`): the self-test and the first-start installation are filled in here.
[[nodiscard]] StartupHooks default_startup_hooks();

enum class InstanceCheck {
  no_data_folder,   // no APPDATA: no lock, no hand-over
  locked,           // this copy holds "main.lock"
  second_copy,      // another copy holds it; nothing was handed over
  handed_over,      // another copy holds it and was handed this start through the inbox
  handover_failed,  // another copy holds it and the hand-over could not be written
  lock_failed,      // "main.lock" could not be opened or locked (not held elsewhere): runs on its own
};

struct SingleInstance {
  InstanceCheck outcome = InstanceCheck::no_data_folder;
  std::unique_ptr<platform::FileLock> lock;  // when `locked`
  // When `locked`: the hand-over stamp taken just before the lock was, so that a start that found
  // the lock held and wrote its request at once is never older than this copy's lock.
  std::uint64_t locked_at = 0;
  std::string error;  // when `lock_failed`: what went wrong
};

// What a start hands to the copy that holds the lock: its archive path when it has one (a
// relative one made absolute against this start's folder), else its request: a shortcut start
// ("--launch" with a value) its instance, account and join address, any other start "show the
// window". As the hand-over file's text.
[[nodiscard]] std::string handover_of(const CommandLine& args);

// The single-instance step against a data folder (created when missing, failure ignored). With
// another copy holding the lock, `handover` (a hand-over file's text) is written for it. A copy
// that another one started to take its place waits up to `wait` for that one to let go first.
[[nodiscard]] SingleInstance check_single_instance(const std::optional<fs::path>& data_folder,
                                                   const std::optional<std::string>& handover,
                                                   std::chrono::milliseconds wait = {});

// The data folder as start-up builds it: APPDATA joined with the application identifier.
[[nodiscard]] std::optional<fs::path> startup_data_folder();

// Runs start-up to the end and returns the process's exit code.
int run_startup(std::vector<std::string> args, const StartupHooks& hooks);

}  // namespace qm
