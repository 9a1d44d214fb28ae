#pragma once
// The application handle that commands receive: the host (events, windows) and the
// process-wide state that outlives one command.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/host.hpp"

namespace qm {

// The launch subsystem's registry of running games (launch/running.hpp).
class Running;

struct App {
  Host* host = nullptr;
  // The registry of running games, made empty at start-up (app/startup.cpp) and shared with every
  // game watcher.
  std::shared_ptr<Running> running;
  // The program's arguments as start-up received them (program path first). A host may take
  // options of its own from the process's command line; commands read these. Unset: the
  // process's own command line.
  std::optional<std::vector<std::string>> command_line;
  // Whether this copy takes the archives that second starts hand over through the inbox. Start-up
  // sets it to whether this copy holds "main.lock": a hand-over is written for the lock holder, so
  // another copy (a shortcut start, uninstall mode, a second plain start) leaves it there.
  bool takes_inbox = true;
  // The hand-over stamp of the moment this copy took the lock: start requests written before it
  // were meant for a copy that has ended since.
  std::uint64_t inbox_since = 0;
  // While on, closing the window hides it and tells the pages ("window-closed") instead of ending
  // the program: the pages carry starts that later starts handed over, and end the program once
  // those games have ended and been recorded. Set by the pages (`keep_running`); UI thread only.
  bool close_hides = false;
};

}  // namespace qm
