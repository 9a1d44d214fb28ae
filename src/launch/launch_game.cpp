#include "launch/launch_game.hpp"

#include <exception>
#include <string>
#include <system_error>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/held_secrets.hpp"
#include "core/instance_paths.hpp"
#include "core/server_address.hpp"
#include "core/utf8_text.hpp"
#include "launch/exit_records.hpp"
#include "launch/game_log.hpp"
#include "launch/launch_game_shell.hpp"
#include "launch/running.hpp"
#include "launch/watcher.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

void emit_quietly(Host* host, std::string_view event, const Json& payload) {
  if (host == nullptr) return;
  try {
    host->emit(event, payload);
  } catch (const std::exception&) {
    // Progress is a courtesy; the launch goes on without it.
  }
}

// A stop of the start ends the command with its whole tree: the start never waits it out.
void run_pre_launch(const std::optional<std::string>& pre_cmd, const std::filesystem::path& game_dir,
                    const LaunchStop& stop) {
  if (!pre_cmd) return;
  const std::string command_line = trim_unicode_space(*pre_cmd);
  if (command_line.empty()) return;
  const StoppableRun run = run_shell_command(command_line, game_dir, stop);
  if (run.end == StoppableRun::End::stopped) throw Error(std::string(kStartCancelled));
  const std::optional<int>& code = run.code;
  if (!code) throw Error("The pre-launch command failed (no exit code)");
  if (*code != 0) throw Error("The pre-launch command failed (exit code " + std::to_string(*code) + ")");
}

platform::Process start_java(const LaunchCommand& command, std::shared_ptr<platform::FileLock> running_lock) {
  platform::SpawnOptions o;
  // The game holds its instance's running lock too: other copies of the program see it running
  // for as long as it runs, also after this one has closed.
  o.shared_lock = std::move(running_lock);
  o.program = command.java;
  o.args = command.args;
  o.cwd = command.game_dir;
  // Standard output and standard error share one pipe, which the watcher relays masked into the
  // log after its header (the game may print the access token).
  o.capture_output = true;
  o.null_stdin = true;
  try {
    return platform::spawn(o);
  } catch (const Error& e) {
    throw Error(std::string("Could not start Java: ") + e.what());
  }
}

}  // namespace

ProgressSink emit_launch_progress(Host* host) {
  return [host](std::string_view stage, std::uint64_t done, std::uint64_t total, std::string_view text) {
    emit_quietly(host, "launch-progress", Json{{"stage", stage}, {"done", done}, {"total", total}, {"text", text}});
  };
}

std::int64_t launch_game(CommandContext& ctx, const LaunchParams& params, const PrepareLaunch& prepare) {
  const std::string& id = params.instance_id;
  validate_name(id);
  // The game's token may turn up in its logs, which the player may share.
  if (params.access_token) hold_secret(*params.access_token);
  // The address becomes the game's own arguments: one that could read as a switch is refused (the
  // request's empty text already means no server).
  if (params.join && !valid_server_address(*params.join)) throw Error("Invalid server address");

  // Checked and registered in one step: a second launch of this instance is refused from here on.
  std::optional<RunningClaim> claim = ctx.app.running->claim(id);
  if (!claim) throw Error("This instance is already running");

  (void)take_exit_record(id);  // a record of an earlier game of this instance can no longer be taken

  Host* host = ctx.app.host;
  // A cancel of the start (or the end of the program) ends the preparation wherever it waits (a
  // transfer, another launch's install, an installer), and is checked at each step below; the
  // game is then never started.
  const LaunchStop& stop = claim->stop();
  const auto stop_if_asked = [&stop] {
    if (stop.requested()) throw Error(std::string(kStartCancelled));
  };
  const ProgressSink events = emit_launch_progress(host);
  const ProgressSink progress = [&events, stop_if_asked](std::string_view stage, std::uint64_t done,
                                                         std::uint64_t total, std::string_view text) {
    stop_if_asked();
    events(stage, done, total, text);
  };
  LaunchCommand command;
  try {
    command = prepare(data_dir(), params, progress, stop);
  } catch (const Error&) {
    stop_if_asked();  // a stop is reported as such, whatever step it broke off
    throw;
  }
  stop_if_asked();
  run_pre_launch(params.pre_cmd, command.game_dir, stop);
  stop_if_asked();
  // A "logs" folder the player linked is where the launcher log goes; one that cannot take it (a
  // link to nothing), or a "launcher.log" that is a link, leaves the game without it, and the pages
  // are told why.
  std::string log_skipped;
  const std::optional<std::filesystem::path> started_log =
      start_game_log(command.game_dir, command.log, params.access_token.value_or(""), &log_skipped);
  const std::filesystem::path log = started_log.value_or(std::filesystem::path());
  const platform::Process game = start_java(command, ctx.app.running->lock_of(id));
  if (!claim->started(static_cast<std::uint32_t>(game.pid))) {
    // Cancelled in the moment between the last check and the start: end what was just started.
    platform::close_output(game.output_fd);
    (void)platform::kill_process_tree(game.pid);
    (void)platform::wait_process(game.pid);
    throw Error(std::string(kStartCancelled));
  }

  WatchedGame watched{game.pid, id, std::nullopt, command.game_dir, host, ctx.app.running, game.output_fd, log};
  if (params.post_cmd && !trim_unicode_space(*params.post_cmd).empty()) watched.post_cmd = params.post_cmd;
  try {
    start_watcher(std::move(watched));
  } catch (const std::system_error& e) {
    // Nobody would ever see this game end: stop it rather than leave it registered forever.
    platform::close_output(game.output_fd);
    (void)platform::kill_process_tree(game.pid);
    (void)platform::wait_process(game.pid);
    ctx.app.running->remove(id);
    throw Error(error_text(e.code()));
  }

  if (!started_log) {
    emit_quietly(host, "launch-notice", Json{{"instanceId", id}, {"text", launcher_log_skipped_text(log_skipped)}});
  }
  emit_quietly(host, "launch-progress", Json{{"stage", "started"}, {"done", 1}, {"total", 1}, {"text", "Running"}});
  return game.pid;
}

}  // namespace qm
