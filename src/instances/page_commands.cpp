/*
 * Registers the commands through which pages reach an instance's options, worlds, backups,
 * screenshots and content files. Each handler takes its text arguments by key, calls the matching
 * instance function and turns the result into JSON, with null where there is nothing to tell.
 * Handlers that copy whole folders also collect the links left out and emit them as an event
 * before they return their reply. No handler catches errors, so a refusal thrown further down
 * leaves the handler as it is and no event or reply follows.
 */
#include "instances/page_commands.hpp"

#include <utility>
#include <vector>

#include "core/data_dir.hpp"
#include "instances/backups.hpp"
#include "instances/content_files.hpp"
#include "instances/import_file.hpp"
#include "instances/options.hpp"
#include "instances/screenshots.hpp"
#include "instances/worlds.hpp"

namespace qm {

namespace {

// Links a copy left out (the system lets no program make one) are named to the page that asked,
// beside the reply, whose shape stays the name or path it always was.
void emit_left_out(const CommandContext& ctx, const std::string& instance_id, const std::string& world,
                   std::vector<std::string> left_out) {
  // A complete copy emits nothing, so a page cannot wait for this event as a sign that the copy
  // ended.
  if (left_out.empty()) return;
  ctx.emit("copy-left-out",
           Json{{"instanceId", instance_id}, {"world", world}, {"text", links_left_out_text(std::move(left_out))}});
}

void add_options_commands(CommandTable& t) {
  // The lenient read: a missing file and one that is not UTF-8 text both come back as "".
  t.add("read_options", Shape::sync,
        [](CommandContext&, const Args& args) -> Json { return read_options(args.text("instanceId")); });
  // The options editor's read: a file that is there but cannot be read as text is an error, so
  // the editor does not take it for a game never started.
  t.add("read_options_checked", Shape::sync,
        [](CommandContext&, const Args& args) -> Json { return read_options(args.text("instanceId"), true); });
  t.add("write_options", Shape::sync, [](CommandContext&, const Args& args) -> Json {
    const std::string id = args.text("instanceId");
    const std::string text = args.text("text");
    write_options(id, text);
    return nullptr;
  });
  t.add("copy_options", Shape::sync, [](CommandContext&, const Args& args) -> Json {
    const std::string from = args.text("fromId");
    const std::string to = args.text("toId");
    // Copying nothing at all throws, so a reply means that at least one file was written.
    OptionsCopy done = copy_options(from, to);
    // A file skipped (a link of the target) is named beside the count.
    if (done.skipped.empty()) return done.copied;
    // The reply has two shapes: a bare number when nothing was skipped, else an object. With two
    // files copied and one linked in the target, `copied` is 2 and `skipped` holds one text. A
    // page must handle both.
    return Json{{"copied", done.copied}, {"skipped", std::move(done.skipped)}};
  });
}

// Worlds are walked, copied and removed whole: these run as tasks, off the window's thread.
void add_world_commands(CommandTable& t) {
  t.add("list_worlds", Shape::async, [](CommandContext&, const Args& args) -> Json {
    Json out = Json::array();
    for (const WorldInfo& w : list_worlds(args.text("instanceId"))) {
      Json world{{"name", w.name}, {"modified", w.modified}, {"size", w.size}};
      // The key is present only for a linked world; its absence means a plain folder.
      if (w.link) world["link"] = true;
      out.push_back(std::move(world));
    }
    return out;
  });
  t.add("delete_world", Shape::async, [](CommandContext& ctx, const Args& args) -> Json {
    const std::string id = args.text("instanceId");
    const std::string world = args.text("world");
    // The set of running instances goes along because `delete_world` refuses while this instance
    // runs.
    delete_world(*ctx.app.running, id, world);
    return nullptr;
  });
  t.add("world_op", Shape::async, [](CommandContext& ctx, const Args& args) -> Json {
    const std::string id = args.text("instanceId");
    const std::string world = args.text("world");
    const std::string op = args.text("op");
    const std::string arg = args.text("arg");
    std::vector<std::string> left_out;
    // What `arg` means depends on `op`: the new name for "rename", the target instance's id for
    // "copy", and unused for "duplicate". The result is the name the world ended up with, which
    // for a copy may carry a number.
    std::string name = world_op(*ctx.app.running, id, world, op, arg, &left_out);
    // For "copy" the event names the source instance and world, not the instance that received the
    // copy.
    emit_left_out(ctx, id, world, std::move(left_out));
    return name;
  });
}

void add_backup_commands(CommandTable& t) {
  t.add("backup_world", Shape::async, [](CommandContext& ctx, const Args& args) -> Json {
    const std::string id = args.text("instanceId");
    const std::string world = args.text("world");
    std::vector<std::string> left_out;
    // The reply is the backup's path, while the world and restore commands answer with a name.
    std::string path = backup_world(id, world, &left_out);
    emit_left_out(ctx, id, world, std::move(left_out));
    return path;
  });
  t.add("list_backups", Shape::async, [](CommandContext&, const Args& args) -> Json {
    Json out = Json::array();
    for (const BackupInfo& b : list_backups(args.text("instanceId"))) {
      out.push_back(Json{{"name", b.name}, {"world", b.world}, {"ts", b.ts}, {"size", b.size}});
    }
    return out;
  });
  t.add("restore_backup", Shape::async, [](CommandContext& ctx, const Args& args) -> Json {
    const std::string id = args.text("instanceId");
    const std::string backup = args.text("backup");
    std::vector<std::string> left_out;
    std::string name = restore_backup(id, backup, &left_out);
    // The event's `world` field carries the backup's name here, as that is what the page asked to
    // restore.
    emit_left_out(ctx, id, backup, std::move(left_out));
    return name;
  });
  t.add("mirror_backups", Shape::async, [](CommandContext& ctx, const Args& args) -> Json {
    const std::string id = args.text("instanceId");
    const std::string dest = args.text("dest");
    std::vector<std::string> left_out;
    const auto [count, bytes] = mirror_backups(id, dest, &left_out);
    // A mirror run is not about one world, so the event's `world` is empty.
    emit_left_out(ctx, id, {}, std::move(left_out));
    // The reply is told apart by position only, the count first and the bytes second, so the order
    // must not change.
    return Json::array({count, bytes});
  });
}

void add_file_commands(CommandTable& t) {
  t.add("list_screenshots", Shape::sync, [](CommandContext&, const Args& args) -> Json {
    Json out = Json::array();
    // The list arrives newest first and already capped by `list_screenshots`; its order is kept.
    for (const ScreenshotInfo& s : list_screenshots(args.text("instanceId"))) {
      out.push_back(Json{{"path", s.path}, {"name", s.name}, {"modified", s.modified}});
    }
    return out;
  });
  t.add("delete_screenshot", Shape::sync, [](CommandContext&, const Args& args) -> Json {
    const std::string id = args.text("instanceId");
    const std::string name = args.text("name");
    // A picture that is already gone also ends in null, so deleting it twice is no error; a folder
    // of that name throws.
    delete_screenshot(id, name);
    return nullptr;
  });
  t.add("list_files", Shape::sync, [](CommandContext&, const Args& args) -> Json {
    const std::string id = args.text("instanceId");
    const std::string folder = args.text("folder");
    return list_files(id, folder);
  });
  // A dropped file may be a large pack: copied as a task.
  t.add("import_file", Shape::async, [](CommandContext&, const Args& args) -> Json {
    const std::string id = args.text("instanceId");
    const std::string folder = args.text("folder");
    const std::string path = args.text("path");
    return import_file(id, folder, path);
  });
}

}  // namespace

// The one entry point: the groups above are local to this unit, so a new group stays unreachable
// until it is called here.
void register_instance_page_commands(CommandTable& t) {
  add_options_commands(t);
  add_world_commands(t);
  add_backup_commands(t);
  add_file_commands(t);
}

}  // namespace qm
