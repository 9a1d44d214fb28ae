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
// async runs as one task on the task runtime; deferred starts on the delivering thread, hands
// its work on at once and answers later through its responder, so that work which mostly waits
// (many network calls at once) holds no thread of the runtime while it waits.
enum class Shape { sync, async, inline_, deferred };

struct CommandContext {
  App& app;
  std::string window;  // label of the window whose page made the call

  // Sends a named event to every page (any thread).
  void emit(std::string_view event, const Json& payload) const;
};

using Handler = std::function<Json(CommandContext&, const Args&)>;

struct Reply;
// Answers a deferred command, from any thread; only its first call counts.
using Responder = std::function<void(Reply)>;
// Reads its arguments, passes the work and the responder on, and returns at once. A qm::Error
// thrown before it passed the responder on is the command's answer.
using DeferredHandler = std::function<void(CommandContext&, const Args&, Responder)>;

struct Command {
  std::string name;
  Shape shape;
  Handler handler;
  DeferredHandler deferred;  // the handler of a deferred command
};

class CommandTable {
 public:
  static constexpr std::size_t kMaxNameLength = 21;
  static constexpr std::size_t kMinNameLength = 6;

  void add(std::string name, Shape shape, Handler handler);
  void add_deferred(std::string name, DeferredHandler handler);
  // Exact, whole, case-sensitive match; no allocation.
  [[nodiscard]] const Command* find(std::string_view name) const;
  [[nodiscard]] const std::vector<Command>& commands() const { return commands_; }

 private:
  void index();
  std::vector<Command> commands_;
  std::array<std::vector<std::size_t>, kMaxNameLength + 1> by_length_{};
};

}  // namespace qm
