#pragma once
// The watcher of one started game: waits for its process to end, then reports the end. It owns
// the game's process for the rest of the game's life.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/host.hpp"
#include "launch/running.hpp"

namespace qm {

struct WatchedGame {
  std::int64_t pid = 0;
  std::string instance_id;
  std::optional<std::string> post_cmd;  // run after the end when present
  std::filesystem::path game_dir;       // where the post-exit command runs
  Host* host = nullptr;                 // receives "game-exit"; none when null
  SharedRunning running;
  int output_fd = -1;         // the game's output pipe, relayed masked into `log` before the end is reported
  std::filesystem::path log;  // the launcher log; empty when the game runs without one
};

// The watcher's body, on its own thread: relays the game's output into its log until the pipe
// closes (relay_game_output), waits without time limit for the game to end, removes
// it from `Running`, stores its exit record (seconds from the start of the watch to the game's
// end), runs the post-exit command and waits for it, then emits "game-exit". The record comes
// before the post-exit command so that it is there as soon as the registry stops listing the game.
void watch_game(const WatchedGame& game);

// Starts `watch_game` on a detached thread. Throws std::system_error when no thread can be made.
void start_watcher(WatchedGame game);

}  // namespace qm
