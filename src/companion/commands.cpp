#include "companion/commands.hpp"

#include "companion/companion.hpp"

namespace qm {

void register_companion_commands(CommandTable& t) {
  t.add("install_badge_mod", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    const std::string id = a.text("instanceId");
    return install_badge_mod(id, a.text("variant"));
  });
  t.add("install_master_legacy", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    return install_master_legacy(a.text("instanceId"), a.opt_text("variant"), a.opt_text("theme"));
  });
  // Replies null once written, false when the player switched the client off in this instance.
  t.add("install_master_mod", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    if (!install_master_mod(a.text("instanceId"), a.opt_text("theme"))) return false;
    return nullptr;
  });
  t.add("read_client_file", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    const std::string name = a.text("name");
    std::optional<std::string> text = read_client_file(a.text("instanceId"), name);
    if (!text) return nullptr;
    return std::move(*text);
  });
  // A task: the copy of the replaced file may be large, and the window must not wait on it.
  t.add("write_client_file", Shape::async, [](CommandContext&, const Args& a) -> Json {
    write_client_file(a.text("instanceId"), a.text("name"), a.text("text"));
    return nullptr;
  });
}

}  // namespace qm
