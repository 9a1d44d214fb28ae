/*
 * Builds one table by passing an empty CommandTable through each subsystem's registration function
 * in turn. Callers share that object by reference.
 */
#include "app/command_table.hpp"

#include "app/commands.hpp"
#include "auth/commands.hpp"
#include "content/commands.hpp"
#include "instances/commands.hpp"
#include "instances/page_commands.hpp"
#include "instances/log_commands.hpp"
#include "transfer/archive_commands.hpp"
#include "transfer/import_commands.hpp"
#include "launch/commands.hpp"
#include "online/commands.hpp"
#include "desktop/commands.hpp"
#include "companion/commands.hpp"

namespace qm {

const CommandTable& command_table() {
  // Initialised once even when several threads call first together. If a registration throws, the
  // next call starts again with an empty table.
  static const CommandTable table = [] {
    CommandTable t;
    register_app_commands(t);
    register_java_commands(t);
    register_launch_commands(t);
    register_auth_commands(t);
    register_profile_commands(t);
    register_instance_page_commands(t);
    register_log_commands(t);
    register_content_commands(t);
    register_import_commands(t);
    register_instance_commands(t);
    register_archive_commands(t);
    register_online_commands(t);
    register_desktop_commands(t);
    register_companion_commands(t);
    return t;
  }();
  return table;
}

}  // namespace qm
