/*
 * Looks a request's command up by name and runs it by its shape. Plain commands run inline and are
 * answered before dispatch_command returns; async and deferred ones take the request over by move
 * and may answer later. A qm::Error from a handler becomes a failure reply with its whole text.
 * Names repeated in the call's text travel from read_call_text through the request into Args.
 */
#include "core/dispatch.hpp"

#include <atomic>
#include <memory>

#include "core/error.hpp"
#include "core/task_runtime.hpp"

namespace qm {

Reply run_command(const Command& command, App& app, const std::string& window, const Json& args,
                  const std::vector<std::string>& duplicate_keys) {
  CommandContext ctx{app, window};
  const Args decoded(command.name, args, duplicate_keys);
  try {
    return Reply::success(command.handler(ctx, decoded));
  } catch (const Error& e) {
    return Reply::failure(e.text());
  }
  // Anything else escaping a handler is a broken invariant and ends the process.
}

CallText read_call_text(std::string_view text) {
  std::vector<std::string> repeated;
  CallText call{parse_json(text, repeated), {}};
  constexpr std::string_view kArgs = "/args/";
  for (auto& pointer : repeated) {
    if (!pointer.starts_with(kArgs)) throw Error("a member of the call is given twice");
    // The slash stays: "/args/params/loader" loses its first 5 characters and becomes
    // "/params/loader".
    call.duplicate_keys.push_back(pointer.substr(kArgs.size() - 1));
  }
  return call;
}

namespace {

void start_deferred_command(App& app, const Command& command, Request&& request) {
  // The handler may return before it answers, so every copy of the responder shares ownership of
  // the request.
  auto shared = std::make_shared<Request>(std::move(request));
  auto answered = std::make_shared<std::atomic<bool>>(false);
  const Responder respond = [shared, answered](Reply r) {
    // The first answer wins, from whichever thread: a handler that answers and then throws still
    // sends one reply.
    if (!answered->exchange(true)) shared->reply(std::move(r));
  };
  CommandContext ctx{app, shared->window};
  const Args decoded(command.name, shared->args, shared->duplicate_keys);
  try {
    command.deferred(ctx, decoded, respond);
  } catch (const Error& e) {
    respond(Reply::failure(e.text()));
  }
}

}  // namespace

bool dispatch_command(App& app, Request& request, const CommandTable& table) {
  const Command* command = table.find(request.name);
  if (command == nullptr) return false;
  if (command->shape == Shape::async) {
    start_async_command(app, *command, std::move(request));
    return true;
  }
  if (command->shape == Shape::deferred) {
    start_deferred_command(app, *command, std::move(request));
    return true;
  }
  request.reply(run_command(*command, app, request.window, request.args, request.duplicate_keys));
  return true;
}

namespace {

// The longest command name an error repeats whole; a longer one is cut (no reply grows with it).
constexpr std::size_t kShownNameBytes = 100;

std::string shown_command_name(std::string_view name) {
  if (name.size() <= kShownNameBytes) return std::string(name);
  // Byte 100 is the first one dropped; when it continues a character begun at byte 99, the cut
  // moves back to 99.
  std::size_t end = kShownNameBytes;
  // Cut before a character, never inside one.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end)) + "...";
}

}  // namespace

void invoke_handler(App& app, Request request, const CommandTable& table) {
  // On false the request was not moved from, so its name and reply channel can still be used.
  if (!dispatch_command(app, request, table)) {
    request.reply(Reply::failure("Command " + shown_command_name(request.name) + " not found"));
  }
}

}  // namespace qm
