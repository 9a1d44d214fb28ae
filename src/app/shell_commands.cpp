// The commands that reach outside the page: launch arguments, the launcher's memory, the safety
// copy, and opening links, files, folders and pictures.
#include <chrono>

#include "app/commands.hpp"
#include "app/launch_args.hpp"
#include "app/launcher_memory.hpp"
#include "app/open_image.hpp"
#include "app/open_paths.hpp"
#include "app/open_url.hpp"
#include "app/page_storage.hpp"
#include "app/safety_copy.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

Json text_or_null(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// The program's arguments (a host's own options left out), as start-up received them.
CommandLine program_arguments(const CommandContext& ctx) {
  return ctx.app.command_line ? *ctx.app.command_line : platform::command_line();
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

void register_shell_commands(CommandTable& t) {
  // Each reads the program's arguments afresh.
  t.add("get_launch_arg", Shape::sync,
        [](CommandContext& ctx, const Args&) -> Json { return text_or_null(launch_arg(program_arguments(ctx))); });
  t.add("get_launch_account", Shape::sync,
        [](CommandContext& ctx, const Args&) -> Json { return text_or_null(launch_account(program_arguments(ctx))); });
  t.add("get_launch_file", Shape::sync,
        [](CommandContext& ctx, const Args&) -> Json { return text_or_null(launch_file(program_arguments(ctx))); });
  t.add("get_launch_join", Shape::inline_,
        [](CommandContext& ctx, const Args&) -> Json { return text_or_null(launch_join(program_arguments(ctx))); });
  t.add("get_join_refused", Shape::inline_,
        [](CommandContext& ctx, const Args&) -> Json { return launch_join_refused(program_arguments(ctx)); });
  t.add("get_uninstall_mode", Shape::inline_,
        [](CommandContext& ctx, const Args&) -> Json { return uninstall_mode(program_arguments(ctx)); });

  t.add("launcher_memory", Shape::async, [](CommandContext&, const Args&) -> Json { return launcher_memory(); });

  t.add("save_state", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    save_state(a.text("json"), unix_now());
    return nullptr;
  });
  t.add("load_state", Shape::sync, [](CommandContext&, const Args&) -> Json { return text_or_null(load_state()); });
  // Whether the web view's database holds the values the page has (null where the host keeps no
  // database this program can read). Async: a check of a slow disk waits for it.
  t.add("check_page_storage", Shape::async, [](CommandContext& ctx, const Args& a) -> Json {
    const auto keys = a.texts("keys");
    const auto digests = a.texts("digests");
    const std::uint64_t bytes = a.whole("bytes");
    if (digests.size() != keys.size()) a.invalid("digests", "one digest for each key");
    const auto database = ctx.app.host != nullptr ? ctx.app.host->page_storage_file() : std::nullopt;
    if (!database) return nullptr;
    std::vector<PageValue> values;
    for (std::size_t i = 0; i < keys.size(); ++i) values.push_back({keys[i], digests[i]});
    return check_page_storage(*database, values, bytes);
  });

  t.add("open_url", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    open_url(a.text("url"));
    return nullptr;
  });
  t.add("open_file", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    open_file(a.text("path"));
    return nullptr;
  });
  t.add("reveal_path", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    reveal_path(a.text("path"));
    return nullptr;
  });
  t.add("open_folder", Shape::sync,
        [](CommandContext&, const Args& a) -> Json { return open_folder(a.opt_text("instanceId")); });
  t.add("read_image", Shape::sync, [](CommandContext&, const Args& a) -> Json { return read_image(a.text("path")); });
}

}  // namespace qm
