#include "app/window_commands.hpp"

#include <algorithm>
#include <cstdlib>

#include "app/window_icon.hpp"
#include "core/error.hpp"
#include "launch/running.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

// The window whose page made the call; nullptr when the host has none (then nothing happens:
// window operations fail silently).
Window* calling_window(CommandContext& ctx) {
  return ctx.app.host != nullptr ? ctx.app.host->window(ctx.window) : nullptr;
}

// Registers a command that acts on the calling window and replies null.
void add_window_command(CommandTable& t, std::string name, void (*act)(Window&, const Args&),
                        Shape shape = Shape::sync) {
  t.add(std::move(name), shape, [act](CommandContext& ctx, const Args& a) -> Json {
    if (Window* w = calling_window(ctx)) act(*w, a);
    return nullptr;
  });
}

void enter_splash_mode(Window& w) {
  if (const auto png = shortcut_icon_png(platform::command_line())) w.set_icon_png(*png);
  w.set_min_size(kSplashMinSize);
  w.set_size(kSplashSize);
  w.set_resizable(false);
  (void)w.set_always_on_top(true);
  w.center();
}

void enter_normal_mode(Window& w) {
  (void)w.set_always_on_top(false);
  w.set_resizable(true);
  w.set_min_size(kNormalMinSize);
  w.set_size(kNormalSize);
  w.center();
}

}  // namespace

void apply_window_mode(Window& window, bool splash) {
  if (splash) {
    enter_splash_mode(window);
  } else {
    enter_normal_mode(window);
  }
}

void register_window_commands(CommandTable& t) {
  t.add("exit_app", Shape::sync, [](CommandContext& ctx, const Args&) -> Json {
    // From here no install starts, and the launches being prepared end.
    if (ctx.app.running) ctx.app.running->end_launches();
    if (ctx.app.host == nullptr || !ctx.app.host->request_exit()) std::exit(0);
    return nullptr;
  });
  add_window_command(t, "show_window", [](Window& w, const Args&) {
    w.show();
    w.unminimize();
    w.focus();
  });
  add_window_command(t, "hide_window", [](Window& w, const Args&) { w.hide(); });
  t.add("keep_running", Shape::sync, [](CommandContext& ctx, const Args& a) -> Json {
    ctx.app.close_hides = a.flag("on");
    return nullptr;
  });
  t.add("set_window_mode", Shape::sync, [](CommandContext& ctx, const Args& a) -> Json {
    const bool splash = a.flag("splash");  // read before the window is touched
    if (Window* w = calling_window(ctx)) apply_window_mode(*w, splash);
    return nullptr;
  });
  add_window_command(
      t, "win_minimize", [](Window& w, const Args&) { w.minimize(); }, Shape::inline_);
  add_window_command(t, "win_maximize", [](Window& w, const Args&) {
    if (w.is_maximized().value_or(false)) {
      w.unmaximize();
    } else {
      w.maximize();
    }
  });
  add_window_command(
      t, "win_close", [](Window& w, const Args&) { w.close(); }, Shape::inline_);
  t.add("set_always_on_top", Shape::sync, [](CommandContext& ctx, const Args& a) -> Json {
    const bool on = a.flag("on");
    if (Window* w = calling_window(ctx)) {
      if (auto err = w->set_always_on_top(on)) throw Error(*err);
    }
    return nullptr;
  });
  // True when the text is on the system clipboard; false when the calling page must use its own
  // (a browser's) clipboard.
  t.add("copy_text", Shape::inline_, [](CommandContext& ctx, const Args& a) -> Json {
    const std::string text = a.text("text");
    Window* w = calling_window(ctx);
    return w != nullptr && w->copy_text(text);
  });
  t.add("set_zoom", Shape::inline_, [](CommandContext& ctx, const Args& a) -> Json {
    const double factor = std::clamp(a.number("factor"), kMinZoom, kMaxZoom);
    if (Window* w = calling_window(ctx)) w->set_zoom(factor);
    return nullptr;
  });
}

}  // namespace qm
