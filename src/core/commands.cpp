// The commands of the application core.
#include "core/command.hpp"
#include "core/instance_files.hpp"
#include "core/system_facts.hpp"
#include "core/taskbar_mode.hpp"
#include "core/ui_log.hpp"
#include "core/window_commands.hpp"

namespace qm {

// Each name may be registered once across the whole table, the two helper registrations included;
// a repeat throws std::logic_error.
void register_core_commands(CommandTable& t) {
  register_shell_commands(t);
  t.add("ui_log", Shape::inline_, [](CommandContext&, const Args& a) -> Json {
    ui_log(a.text("msg"));
    return nullptr;
  });
  // The arguments are read in separate statements to fix their order: with several missing, the
  // error names "instanceId" first. Inside one call's argument list the order would be
  // unspecified.
  t.add("remove_mod", Shape::inline_, [](CommandContext&, const Args& a) -> Json {
    const auto id = a.text("instanceId");
    const auto folder = a.text("folder");
    const auto filename = a.text("filename");
    remove_mod(id, folder, filename);
    return nullptr;
  });
  t.add("get_taskbar_mode", Shape::inline_, [](CommandContext&, const Args&) -> Json { return read_taskbar_mode(); });
  t.add("system_info", Shape::sync, [](CommandContext&, const Args&) -> Json { return system_info(); });
  t.add("disk_free_mb", Shape::sync, [](CommandContext&, const Args&) -> Json { return disk_free_mb(); });
  register_window_commands(t);
}

}  // namespace qm
