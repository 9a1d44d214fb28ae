#pragma once
// The command dispatcher: matches a request's name, runs the command by its shape and replies
// exactly once through the request's reply channel.
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/app.hpp"
#include "core/command.hpp"
#include "core/json.hpp"

namespace qm {

struct Reply {
  bool ok = true;
  Json value;         // when ok
  std::string error;  // when not ok

  static Reply success(Json v) { return Reply{true, std::move(v), {}}; }
  static Reply failure(std::string text) { return Reply{false, nullptr, std::move(text)}; }
};

struct Request {
  std::string name;
  Json args;
  std::string window = "main";
  std::function<void(Reply)> reply;  // called exactly once, from any thread
  // Member names that the request's text gave twice (JSON pointers, from parse_json).
  std::vector<std::string> duplicate_keys;
};

// The text of one call as a host receives it ({"cmd": .., "args": {..}, ...}), read with the
// program's JSON reader: its nesting limit keeps a deeply nested text from exhausting a stack.
// `duplicate_keys` holds the member names given twice inside "args", as pointers relative to the
// arguments ("/params/loader"), ready for Request::duplicate_keys.
struct CallText {
  Json message;
  std::vector<std::string> duplicate_keys;
};

// Throws Error with the reader's text when the text is not JSON, and "a member of the call is
// given twice" when a member outside "args" repeats (which of them counts would be a guess).
[[nodiscard]] CallText read_call_text(std::string_view text);

// True when the name is a command: the command then owns the request and replies once
// (sync and inline before this returns, async when its task ends). False when no command has
// that name: the request is left untouched.
bool dispatch_command(App& app, Request& request, const CommandTable& table);

// The shell's entry: dispatches, and answers "Command {} not found" for unknown names.
void invoke_handler(App& app, Request request, const CommandTable& table);

// Runs one command body and turns its outcome into a reply (qm::Error becomes the error text).
[[nodiscard]] Reply run_command(const Command& command, App& app, const std::string& window, const Json& args,
                                const std::vector<std::string>& duplicate_keys = {});

}  // namespace qm
