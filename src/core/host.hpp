#pragma once
// What a window host (the GTK window, the loopback test host, a unit test) offers the commands.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/json.hpp"
#include "core/window.hpp"

namespace qm {

class Host {
 public:
  virtual ~Host() = default;
  // Sends a named event to every page. Callable from any thread.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  // The window with that label, or nullptr when there is none. UI thread only.
  [[nodiscard]] virtual Window* window(std::string_view /*label*/) { return nullptr; }
  // Asks the event loop to end the program with exit code 0 once the current request has been
  // answered. False when no event loop can be reached.
  virtual bool request_exit() { return false; }
  // The database file in which the host's web view keeps the pages' local storage, when it keeps
  // one on disk that this program can read; nullopt for a browser's storage or one kept in memory.
  // Any thread.
  [[nodiscard]] virtual std::optional<std::filesystem::path> page_storage_file() const { return std::nullopt; }
};

}  // namespace qm
