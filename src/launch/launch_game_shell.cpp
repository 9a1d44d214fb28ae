#include "launch/launch_game_shell.hpp"

#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace qm {

std::optional<int> run_shell_command(std::string_view command_line, const std::filesystem::path& dir) {
  const std::vector<std::string> argv = platform::shell_command(command_line);
  platform::SpawnOptions o;
  o.program = argv.front();
  o.args.assign(argv.begin() + 1, argv.end());
  o.cwd = dir;
  o.null_stdin = true;
  o.discard_output = true;
  const platform::Process p = platform::spawn(o);
  return platform::wait_process(p.pid);
}

}  // namespace qm
