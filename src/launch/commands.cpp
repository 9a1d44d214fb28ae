// The commands of starting, watching and stopping games, and of the item pictures.
#include "launch/commands.hpp"
#include "launch/exit_records.hpp"
#include "launch/item_pictures.hpp"
#include "launch/launch_game.hpp"
#include "launch/running.hpp"
#include "platform/platform.hpp"

namespace qm {

void add_launch_commands(CommandTable& t, PrepareLaunch prepare) {
  t.add("launch_game", Shape::async, [prepare = std::move(prepare)](CommandContext& ctx, const Args& args) -> Json {
    return launch_game(ctx, decode_launch_params(args), prepare);
  });

  // Games whose process has started; an instance still being prepared is not listed yet.
  t.add("running_instances", Shape::inline_, [](CommandContext& ctx, const Args&) -> Json {
    Json ids = Json::array();
    for (const std::string& id : ctx.app.running->ids()) {
      if (ctx.app.running->pid_of(id)) ids.push_back(id);
    }
    return ids;
  });

  t.add("take_exit", Shape::sync, [](CommandContext&, const Args& args) -> Json {
    const std::optional<GameExitRecord> record = take_exit_record(args.text("instanceId"));
    if (!record) return nullptr;
    return Json{{"code", record->code ? Json(*record->code) : Json(nullptr)}, {"seconds", record->seconds}};
  });

  // Ends the game's whole process tree (the confirmed Stop of a running game, also one that another
  // copy of the program started); its watcher then reports the end like any other. A start still
  // being prepared has no game: it is left alone.
  t.add("kill_game", Shape::sync, [](CommandContext& ctx, const Args& args) -> Json {
    const std::optional<std::uint32_t> pid = ctx.app.running->pid_of(args.text("instanceId"));
    if (pid) (void)platform::kill_process_tree(*pid);
    return nullptr;
  });

  // Stop during a start: the start of the instance that this process prepares ends with "The start
  // was cancelled" and its game is never started. It never reaches a game: true when a start was
  // being prepared here, false when there was none (or its game has started).
  t.add("cancel_launch", Shape::sync, [](CommandContext& ctx, const Args& args) -> Json {
    return ctx.app.running->cancel_start(args.text("instanceId"));
  });

  t.add("item_icon", Shape::sync, [](CommandContext&, const Args& args) -> Json {
    const std::optional<std::string> version = args.opt_text("version");
    const std::string kind = args.text("kind");
    const std::string name = args.text("name");
    return item_icon(version, kind, name);
  });

  t.add("item_icons", Shape::sync, [](CommandContext&, const Args& args) -> Json {
    const std::optional<std::string> version = args.opt_text("version");
    const std::string kind = args.text("kind");
    const std::string query = args.text("query");
    const std::uint64_t offset = args.whole("offset");
    const std::uint64_t limit = args.whole("limit");
    return list_item_textures(version, kind, query, offset, limit);
  });
}

void register_launch_commands(CommandTable& t) { add_launch_commands(t, prepare_launch); }

}  // namespace qm
