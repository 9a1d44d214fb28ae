/*
 * Runs a command line through the system shell, either with a plain wait or under a launch's stop.
 * Both forms share one set of spawn options.
 */
#include "launch/launch_game_shell.hpp"

#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace qm {
namespace {

platform::SpawnOptions shell_options(std::string_view command_line, const std::filesystem::path& dir) {
  const std::vector<std::string> argv = platform::shell_command(command_line);
  platform::SpawnOptions o;
  // The first element is the program and the rest its arguments, so the list must hold at least
  // one element.
  o.program = argv.front();
  o.args.assign(argv.begin() + 1, argv.end());
  o.cwd = dir;
  o.null_stdin = true;
  o.discard_output = true;
  return o;
}

}  // namespace

std::optional<int> run_shell_command(std::string_view command_line, const std::filesystem::path& dir) {
  const platform::Process p = platform::spawn(shell_options(command_line, dir));
  return platform::wait_process(p.pid);
}

StoppableRun run_shell_command(std::string_view command_line, const std::filesystem::path& dir,
                               const LaunchStop& stop) {
  // The start waits for it however long it takes: no limit but the stop.
  return stop.run_process(shell_options(command_line, dir), {}, {}, Leftovers::kept);
}

}  // namespace qm
