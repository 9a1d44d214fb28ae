#include "app/startup.hpp"

#include <cerrno>
#include <chrono>
#include <exception>
#include <iostream>
#include <thread>

#include "app/inbox.hpp"
#include "app/startup_args.hpp"
#include "app/taskbar_mode.hpp"
#include "auth/token_store.hpp"
#include "core/data_dir.hpp"
#include "core/files.hpp"
#include "core/invoke_key.hpp"
#include "core/leftovers.hpp"
#include "core/task_runtime.hpp"
#include "desktop/self_install.hpp"
#include "launch/running.hpp"
#include "launch/selftest.hpp"
#include "platform/paths.hpp"
#include "transfer/handover_inbox.hpp"

namespace qm {
namespace {

// Holds "main.lock" until the process ends; never released before.
std::unique_ptr<platform::FileLock>& lock_slot() {
  static auto* slot = new std::unique_ptr<platform::FileLock>();
  return *slot;
}

// Takes this copy's writer lock, then removes what writers that died left in the data folder
// (temporary files and folders, half-made instances, hand-over files never finished) off the
// window's thread.
void clean_leftovers_in_background() {
  const auto data = startup_data_folder();
  if (!data) return;
  hold_writer_lock();
  // Commands on instances wait until the leftovers are out of their way.
  announce_leftover_cleanup();
  try {
    TaskRuntime::get().spawn([data = *data] {
      (void)clean_leftovers(data);
      (void)remove_stale_handovers(data / "inbox");
    });
  } catch (const std::exception& e) {
    cancel_leftover_cleanup();
    std::cerr << "could not clean up: " << e.what() << "\n";
  }
}

// The running copy works in a folder of its own: a relative archive path is made absolute
// against this start's working folder before it is handed over.
std::string absolute_archive_path(const std::string& path) {
  const fs::path p = utf8_path(path);
  if (p.is_absolute()) return path;
  std::error_code ec;
  const fs::path full = fs::absolute(p, ec);
  if (ec) return path;
  return platform::path_bytes(full);
}

// Takes "main.lock" when it exists and no other copy holds it; creates nothing. The hand-over
// stamp of the moment before it was taken, or nullopt.
std::optional<std::uint64_t> hold_lock_if_free(const std::optional<fs::path>& data_folder) {
  if (!data_folder) return std::nullopt;
  const fs::path lock = *data_folder / "main.lock";
  const auto info = platform::entry_info(lock);
  if (!info || !info->is_file) return std::nullopt;
  std::error_code ec;
  const std::uint64_t stamp = inbox_stamp_now();
  auto held = platform::try_lock_file(lock, ec);
  if (!held) return std::nullopt;
  lock_slot() = std::move(held);
  return stamp;
}

}  // namespace

StartupHooks default_startup_hooks() {
  StartupHooks hooks;
  hooks.selftest = run_selftest;
  hooks.first_start_install = [](const CommandLine&) { return first_start_install(); };
  return hooks;
}

std::optional<fs::path> startup_data_folder() {
  const auto roaming = platform::roaming_app_data();
  if (!roaming) return std::nullopt;
  return *roaming / kAppIdentifier;
}

std::string handover_of(const CommandLine& args) {
  if (const auto archive = launch_file(args)) return absolute_archive_path(*archive);
  StartRequest request;
  if (const auto launch = launch_arg(args); launch && !launch->empty()) {
    request.instance = *launch;
    request.account = launch_account(args);
    request.join = launch_join(args);
    request.join_refused = launch_join_refused(args);
  }
  return start_request_text(request);
}

SingleInstance check_single_instance(const std::optional<fs::path>& data_folder,
                                     const std::optional<std::string>& handover, std::chrono::milliseconds wait) {
  SingleInstance result;
  if (!data_folder) return result;
  std::error_code ec;
  fs::create_directories(*data_folder, ec);  // a failure shows in the open below
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    ec.clear();
    result.locked_at = inbox_stamp_now();
    result.lock = platform::try_lock_file(*data_folder / "main.lock", ec);
    if (result.lock || ec || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (result.lock) {
    result.outcome = InstanceCheck::locked;
    return result;
  }
  if (ec) {
    // Only a lock that another process holds means another copy runs; any other failure (a
    // folder named "main.lock", no permission) leaves this copy to do its own work.
    result.outcome = InstanceCheck::lock_failed;
    result.error = "Could not open the lock file " + path_to_string(*data_folder / "main.lock") + ": " + error_text(ec);
    return result;
  }
  result.outcome = InstanceCheck::second_copy;
  if (handover) {
    result.outcome = write_inbox_file(*data_folder / "inbox", *handover) ? InstanceCheck::handed_over
                                                                         : InstanceCheck::handover_failed;
  }
  return result;
}

int run_startup(std::vector<std::string> args, const StartupHooks& hooks) {
  platform::set_app_user_model_id(taskbar_identity(args, read_taskbar_mode));

  // Meant for this start alone: the programs this copy starts (the game, scripts, a copy that
  // replaces it) never see it.
  const bool takes_over = platform::environment_variable(kTakesOverVariable).value_or("") == "1";
  platform::clear_environment_variable(kTakesOverVariable);

  if (is_selftest_start(args) && hooks.selftest) return hooks.selftest(args);

  if (args.size() <= 1 && hooks.first_start_install && hooks.first_start_install(args)) return 0;

  bool holds_lock = false;
  std::uint64_t locked_at = 0;
  if (uses_single_instance(args)) {
    // The pages' storage is one per user: a start beside the copy that owns it hands its request
    // to that copy and ends, never running a second web view on the same storage.
    // A copy that an older or newer one installed and started in its place (it ends right after)
    // waits for it to let go of the lock rather than handing its start back to it.
    const auto wait = takes_over ? std::chrono::milliseconds(30'000) : std::chrono::milliseconds(0);
    auto check = check_single_instance(startup_data_folder(), handover_of(args), wait);
    if (check.outcome == InstanceCheck::handed_over) return 0;
    if (check.outcome == InstanceCheck::handover_failed) {
      std::cerr << "Quillmora is already running, and this start could not be handed to it (the folder "
                << path_to_string(*startup_data_folder() / "inbox") << " cannot be written)\n";
      return 1;
    }
    if (check.outcome == InstanceCheck::lock_failed) std::cerr << check.error << "; running without it\n";
    if (check.lock) {
      lock_slot() = std::move(check.lock);
      holds_lock = true;
      locked_at = check.locked_at;
    }
  }
  const bool uninstalling = uninstall_mode(args);
  // Uninstall mode hands nothing over and may run beside the copy that holds the lock: then its
  // page runs on storage of its own in memory. With no copy running it holds the lock for the
  // dialog's life and reads the player's stored settings (language, looks); a data folder without
  // a lock file is left as it is. Holding the lock, it takes the requests of the starts beside it,
  // and its dialog tells the player that those wait for the uninstall.
  if (uninstalling && !holds_lock) {
    if (const auto stamp = hold_lock_if_free(startup_data_folder())) {
      holds_lock = true;
      locked_at = *stamp;
    }
  }
  // Uninstall mode shows its dialog and nothing else: it leaves the data folder as it finds it.
  if (!uninstalling) clean_leftovers_in_background();
  // The stored sign-in tokens are hidden in every copy for support from the first moment.
  hold_stored_tokens();

  App app;
  app.running = std::make_shared<Running>();
  app.command_line = args;
  app.takes_inbox = holds_lock;
  app.inbox_since = locked_at;
  const auto launch = launch_arg(args);
  ShellStart start{std::move(args), make_invoke_key(), app};
  start.private_storage = uninstalling && !holds_lock;
  start.start_screen = launch && !launch->empty() && !uninstalling;
  int code = 1;
  try {
    code = hooks.run_shell(start);
  } catch (const std::exception& e) {
    std::cerr << "error while running Quillmora: " << e.what() << "\n";
  }
  // The window is gone: launches still being prepared end here, with the installers they run.
  app.running->end_launches();
  return code;
}

}  // namespace qm
