#include "launch/watcher.hpp"

#include <chrono>
#include <exception>
#include <thread>

#include "core/error.hpp"
#include "core/json.hpp"
#include "launch/exit_records.hpp"
#include "launch/game_output.hpp"
#include "launch/launch_game_shell.hpp"
#include "platform/platform.hpp"

namespace qm {

void watch_game(const WatchedGame& game) {
  const auto start = std::chrono::steady_clock::now();
  // All of the output is in the log before the end is reported: the console reads it then.
  if (game.output_fd >= 0) relay_game_output(game.output_fd, game.log);
  const std::optional<int> code = platform::wait_process(game.pid);
  const auto end = std::chrono::steady_clock::now();
  if (game.running) game.running->remove(game.instance_id);

  const GameExitRecord record{
      code, end > start
                ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(end - start).count())
                : 0};
  store_exit_record(game.instance_id, record);

  if (game.post_cmd) {
    try {
      (void)run_shell_command(*game.post_cmd, game.game_dir);
    } catch (const Error&) {
      // A post-exit command that cannot be started is not reported.
    }
  }

  if (game.host != nullptr) {
    const Json payload = {{"instanceId", game.instance_id},
                          {"code", record.code ? Json(*record.code) : Json(nullptr)},
                          {"seconds", record.seconds}};
    try {
      game.host->emit("game-exit", payload);
    } catch (const std::exception&) {
      // The pages' safety net finds the end through the registry and the record.
    }
  }
}

void start_watcher(WatchedGame game) {
  std::thread([game = std::move(game)] { watch_game(game); }).detach();
}

}  // namespace qm
