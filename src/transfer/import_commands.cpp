// Import from other launchers' folders and from the official game folder. Every command runs as
// a task: scans list many folders and read another program's database, copies can be whole
// worlds, and none of it may hold up the window.
#include "transfer/import_commands.hpp"

#include "core/command.hpp"
#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/instance_paths.hpp"
#include "transfer/import_copy.hpp"
#include "transfer/import_source.hpp"
#include "transfer/launcher_scan.hpp"
#include "transfer/official_folder.hpp"
#include "transfer/official_import.hpp"

namespace qm {

namespace {

void emit_import_progress(const CommandContext& ctx, const std::string& text) {
  ctx.emit("import-progress", Json{{"text", text}});
}

}  // namespace

void register_import_commands(CommandTable& t) {
  t.add("scan_launchers", Shape::async, [](CommandContext&, const Args&) -> Json { return scan_other_launchers(); });

  t.add("source_sizes", Shape::async, [](CommandContext&, const Args& a) -> Json {
    return measure_source_sizes(check_import_source(a.text("src")));
  });

  t.add("list_source_worlds", Shape::async, [](CommandContext&, const Args& a) -> Json {
    return collect_source_worlds(check_import_source(a.text("src")));
  });

  t.add("import_folder", Shape::async, [](CommandContext& ctx, const Args& a) -> Json {
    const auto id = a.text("instanceId");
    const auto src = a.text("src");
    const auto parts = a.texts("parts");
    const auto worlds = a.opt_texts("worlds");
    const fs::path instance = instance_dir(id);
    const fs::path source = check_import_source(src);
    check_not_overlapping(source, instance);
    LeftOut left_out;
    const std::uint32_t count = naming_inside(instance, [&] {
      return copy_into_new_instance(instance, [&](bool fresh) {
        return copy_import_parts(
            instance, source, parts, worlds, [&](const std::string& text) { emit_import_progress(ctx, text); },
            fresh, &left_out);
      });
    });
    // The last progress text names what was left out; the import dialog shows it with the result.
    if (!left_out.empty()) emit_import_progress(ctx, import_left_out_text(left_out));
    return count;
  });

  t.add("scan_minecraft", Shape::async, [](CommandContext&, const Args&) -> Json { return scan_official_folder(); });

  t.add("import_minecraft", Shape::async, [](CommandContext& ctx, const Args& a) -> Json {
    const auto id = a.text("instanceId");
    const auto parts = a.texts("parts");
    const auto official = official_game_dir();
    if (!official) throw Error("The Minecraft folder was not found");
    const fs::path instance = instance_dir(id);
    LeftOut left_out;
    const std::uint32_t count = naming_inside(instance, [&] {
      return copy_into_new_instance(
          instance, [&](bool fresh) { return copy_official_parts(instance, *official, parts, fresh, &left_out); });
    });
    // The one progress text of this import names what was left out; the page shows it with the result.
    if (!left_out.empty()) emit_import_progress(ctx, import_left_out_text(left_out));
    return count;
  });
}

}  // namespace qm
