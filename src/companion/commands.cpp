#include "companion/commands.hpp"

#include "companion/companion.hpp"

namespace qm {

namespace {

// `plain` when every step was done; false when the player switched the client off; else
// {"written": true or false, "skipped": [texts]}, so the pages can name what was left out.
Json install_reply(const CompanionInstall& r, Json plain) {
  if (r.skipped.empty()) return r.written ? plain : Json(false);
  return Json{{"written", r.written}, {"skipped", r.skipped}};
}

}  // namespace

void register_companion_commands(CommandTable& t) {
  t.add("install_badge_mod", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    const std::string id = a.text("instanceId");
    return install_badge_mod(id, a.text("variant"));
  });
  // Replies true once written ({"written": true, "skipped": [...]} when the theme was skipped),
  // false when the player switched the client off in this instance, {"written": false, "skipped":
  // [...]} when its "mods" folder is a link or a file.
  t.add("install_master_legacy", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    // Decoded one by one, in order: a call's arguments are evaluated in no set order.
    const std::string id = a.text("instanceId");
    const auto variant = a.opt_text("variant");
    const auto theme = a.opt_text("theme");
    return install_reply(install_master_legacy(id, variant, theme), true);
  });
  // Replies null once written (an object naming what was skipped, as above), false when the player switched the client
  // off in this instance, {"written": false, "skipped": [...]} when its "mods" folder is a link or a file.
  t.add("install_master_mod", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    const std::string id = a.text("instanceId");
    const auto theme = a.opt_text("theme");
    return install_reply(install_master_mod(id, theme), nullptr);
  });
  // Removes the companion jars whose build does not serve the instance (see prune_companion_mods);
  // replies {removed: the names removed, skipped: the texts naming the linked jars left alone}.
  t.add("prune_companion_mods", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    const std::string id = a.text("instanceId");
    const std::vector<std::string> fitting = a.texts("fitting");
    PrunedCompanion pruned = prune_companion_mods(id, fitting);
    return Json{{"removed", std::move(pruned.removed)}, {"skipped", std::move(pruned.skipped)}};
  });
  t.add("read_client_file", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    const std::string id = a.text("instanceId");
    const std::string name = a.text("name");
    std::optional<std::string> text = read_client_file(id, name);
    if (!text) return nullptr;
    return std::move(*text);
  });
  // A task: the copy of the replaced file may be large, and the window must not wait on it.
  t.add("write_client_file", Shape::async, [](CommandContext&, const Args& a) -> Json {
    const std::string id = a.text("instanceId");
    const std::string name = a.text("name");
    const std::string text = a.text("text");
    write_client_file(id, name, text);
    return nullptr;
  });
}

}  // namespace qm
