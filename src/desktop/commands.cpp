/*
 * Binds command names to the desktop functions: each handler decodes its arguments from Args,
 * calls one of those functions and hands back its result as Json, or null where there is nothing
 * to tell. The handlers keep no state of their own; the two that need the running program take it
 * from the CommandContext. Nothing is caught here, so an error thrown by a called function leaves
 * through the handler.
 */
#include "desktop/commands.hpp"

#include <cstdlib>

#include "desktop/discord.hpp"
#include "desktop/registration.hpp"
#include "desktop/self_install.hpp"
#include "desktop/shortcuts.hpp"

namespace qm {

void register_desktop_commands(CommandTable& t) {
  t.add("create_shortcut", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    ShortcutRequest r;
    r.instance_id = a.text("instanceId");
    r.name = a.text("name");
    r.icon_png_base64 = a.text("iconPng");
    r.desktop = a.flag("desktop");
    r.start_menu = a.flag("startMenu");
    // `join` and `account` are read as optional, unlike the fields above.
    r.join = a.opt_text("join");
    r.account = a.opt_text("account");
    return create_instance_shortcut(r);
  });
  t.add("reissue_shortcut_icon", Shape::sync,
        [](CommandContext&, const Args& a) -> Json { return reissue_shortcut_icon(a.text("instanceId")); });
  t.add("refresh_shortcut_icon", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    // Decoded one by one, in order: a call's arguments are evaluated in no set order.
    const std::string id = a.text("instanceId");
    const std::string png = a.text("iconPng");
    return refresh_shortcut_icon(id, png);
  });
  t.add("list_shortcuts", Shape::async, [](CommandContext&, const Args&) -> Json { return list_launcher_shortcuts(); });
  t.add("manage_shortcut", Shape::async, [](CommandContext&, const Args& a) -> Json {
    // Named locals fix the order of decoding, as in refresh_shortcut_icon.
    const std::string path = a.text("path");
    const std::string action = a.text("action");
    const std::string arg = a.text("arg");
    return run_shortcut_action(path, action, arg);
  });
  t.add("set_taskbar_mode", Shape::async,
        [](CommandContext&, const Args& a) -> Json { return set_taskbar_mode(a.flag("separate")); });
  t.add("register_app", Shape::sync, [](CommandContext&, const Args&) -> Json { return register_app(); });
  t.add("uninstall", Shape::sync, [](CommandContext& ctx, const Args& a) -> Json {
    uninstall(ctx.app, a.flag("deleteData"));
    return nullptr;
  });
  // Null means that no newer installed version was found; otherwise the caller gets both versions
  // to show side by side.
  t.add("newer_installed", Shape::sync, [](CommandContext&, const Args&) -> Json {
    const auto installed = newer_installed();
    if (!installed) return nullptr;
    return Json{{"installed", *installed}, {"running", std::string(kProgramVersion)}};
  });
  // Off the window's thread: the copy may wait for a running copy to let go of the file.
  t.add("install_over_newer", Shape::async, [](CommandContext& ctx, const Args&) -> Json {
    (void)install_over_newer();
    // Reached only when the install did not throw. The host is asked to end the program first;
    // without a host, or when it declines, the process ends here and no reply is returned.
    if (ctx.app.host == nullptr || !ctx.app.host->request_exit()) std::exit(0);
    return nullptr;
  });
  t.add("set_autostart", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    set_autostart(a.flag("on"));
    return nullptr;
  });
  t.add("get_autostart", Shape::sync, [](CommandContext&, const Args&) -> Json { return autostart_on(); });
  // Async because the call can block for up to twice the Discord timeout, 10 s by default, while
  // it waits for its turn, the handshake and the answer.
  t.add("discord_set", Shape::async, [](CommandContext&, const Args& a) -> Json {
    const std::string id = a.text("clientId");
    // Braces evaluate their items from left to right, so the order of decoding is fixed here
    // without locals. A `start` of 0 leaves the timestamps out of the activity.
    PresenceText p{a.text("details"), a.text("state"), a.whole("start"), a.text("largeImage"), a.text("largeText")};
    // Throws on a malformed id before the shared connection is touched; a valid id that differs
    // from the connected one would make the send reconnect.
    check_discord_client_id(id);
    return discord_send_activity(id, build_presence_activity(p));
  });
  t.add("discord_clear", Shape::async, [](CommandContext&, const Args& a) -> Json {
    const std::string id = a.text("clientId");
    check_discord_client_id(id);
    // A null activity is what clears the presence; it takes the same path, lock and deadline as
    // setting one.
    return discord_send_activity(id, nullptr);
  });
}

}  // namespace qm
