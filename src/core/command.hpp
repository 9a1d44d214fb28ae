#pragma once
// The command table: every command's name, shape and handler. A handler is a plain function
// from its context and arguments to a JSON reply; a failure is `throw qm::Error("text")`.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.hpp"
#include "core/args.hpp"
#include "core/json.hpp"

namespace qm {

// sync and inline run on the thread that delivered the request (the UI thread);
// async runs as one task on the task runtime.
enum class Shape { sync, async, inline_ };

struct CommandContext {
  App& app;
  std::string window;  // label of the window whose page made the call

  // Sends a named event to every page (any thread).
  void emit(std::string_view event, const Json& payload) const;
};

using Handler = std::function<Json(CommandContext&, const Args&)>;

struct Command {
  std::string name;
  Shape shape;
  Handler handler;
};

class CommandTable {
 public:
  static constexpr std::size_t kMaxNameLength = 21;
  static constexpr std::size_t kMinNameLength = 6;

  void add(std::string name, Shape shape, Handler handler);
  // Exact, whole, case-sensitive match; no allocation.
  [[nodiscard]] const Command* find(std::string_view name) const;
  [[nodiscard]] const std::vector<Command>& commands() const { return commands_; }

 private:
  void index();
  std::vector<Command> commands_;
  std::array<std::vector<std::size_t>, kMaxNameLength + 1> by_length_{};
};

}  // namespace qm
