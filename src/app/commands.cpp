// The application's own commands.
#include "app/commands.hpp"
#include "app/system_facts.hpp"
#include "app/taskbar_mode.hpp"
#include "app/window_commands.hpp"
#include "core/secret_mask.hpp"
#include "core/ui_log.hpp"

namespace qm {

void register_app_commands(CommandTable& t) {
  register_shell_commands(t);
  t.add("ui_log", Shape::inline_, [](CommandContext&, const Args& a) -> Json {
    ui_log(a.text("msg"));
    return nullptr;
  });
  // Text the player is about to share (a bug report, the diagnostics, the error report) with every
  // secret hidden, by the one masker that uploaded logs and ui.log go through too.
  t.add("mask_secrets", Shape::sync,
        [](CommandContext&, const Args& a) -> Json { return mask_secrets(a.text("text")); });
  t.add("get_taskbar_mode", Shape::inline_, [](CommandContext&, const Args&) -> Json { return read_taskbar_mode(); });
  t.add("system_info", Shape::sync, [](CommandContext&, const Args&) -> Json { return system_info(); });
  t.add("disk_free_mb", Shape::sync, [](CommandContext&, const Args&) -> Json { return disk_free_mb(); });
  register_window_commands(t);
}

}  // namespace qm
