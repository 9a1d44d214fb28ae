// libqm-pageprobe.so: lets a window test look into the real window's page. Preloaded into the
// unmodified program (LD_PRELOAD), it notes the web view when the program loads its pages and
// then evaluates, in the page, each line read from the descriptor named by QM_PAGE_PROBE_FD:
//
//   in:  a JSON string literal holding a JavaScript expression (a promise is waited for),
//        optionally after "world:NAME " to evaluate it in the page's script world NAME
//   out: "ok <JSON of the value>" or "err <message>", one line per request, in order
//
// The page is thus measured as the program's own engine lays it out, at the window's own size and
// zoom (which a browser standing in for the window cannot show). Nothing of the program changes;
// the web processes do not inherit the preload.
//
// With QM_PAGE_PROBE_FIRST_FRAME naming a file, the probe also saves there, as a PNG picture, what
// the program's window shows on the screen once it first draws itself after it is mapped. From
// the map until then the page's web process is held still: the picture shows what the window
// already had to show when it appeared, not what the page drew while the player looked at an
// empty window.
#include <dlfcn.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The WebKitGTK calls used here, taken from the program's own libraries at run time (the probe
// links none of them, so it loads harmlessly into any process).
using LoadUri = void (*)(void* view, const char* uri);
using CallAsync = void (*)(void* view, const char* body, gssize length, void* args, const char* world,
                           const char* source, void* cancellable, GAsyncReadyCallback done, gpointer data);
using CallAsyncFinish = void* (*)(void* view, GAsyncResult* result, GError** error);
using ValueToString = char* (*)(void* value);
using GetType = GType (*)();
using WidgetWindow = void* (*)(void* widget);
using WindowKind = int (*)(void* window);
using FromWindow = void* (*)(void* window, int x, int y, int width, int height);
using WindowSide = int (*)(void* window);
using SavePicture = gboolean (*)(void* picture, const char* file, const char* type, GError** error, ...);

void* g_view = nullptr;
int g_fd = -1;

template <typename F>
F lookup(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

void reply(const std::string& line) {
  std::string out = line;
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  out += '\n';
  for (std::size_t done = 0; done < out.size();) {
    const ssize_t n = write(g_fd, out.data() + done, out.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void on_done(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  void* value = lookup<CallAsyncFinish>("webkit_web_view_call_async_javascript_function_finish")(view, result, &error);
  if (value == nullptr) {
    reply(std::string("err ") + (error != nullptr ? error->message : "no value"));
    if (error != nullptr) g_error_free(error);
    return;
  }
  char* text = lookup<ValueToString>("jsc_value_to_string")(value);
  reply(std::string("ok ") + (text != nullptr ? text : "null"));
  g_free(text);
  g_object_unref(value);
}

gboolean on_request(GIOChannel* channel, GIOCondition condition, gpointer) {
  if ((condition & G_IO_IN) == 0) return G_SOURCE_REMOVE;
  gchar* line = nullptr;
  gsize length = 0;
  if (g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL || line == nullptr) {
    return G_SOURCE_REMOVE;
  }
  std::string expr(line, length);
  g_free(line);
  std::string world;
  if (expr.starts_with("world:")) {
    const auto space = expr.find(' ');
    world = expr.substr(6, space - 6);
    expr = space == std::string::npos ? std::string() : expr.substr(space + 1);
  }
  if (g_view == nullptr) {
    reply("err the pages are not loaded yet");
    return G_SOURCE_CONTINUE;
  }
  const std::string body =
      "return Promise.resolve((0, eval)(" + expr + ")).then((v) => JSON.stringify(v === undefined ? null : v));";
  lookup<CallAsync>("webkit_web_view_call_async_javascript_function")(
      g_view, body.c_str(), -1, nullptr, world.empty() ? nullptr : world.c_str(), nullptr, nullptr, on_done, nullptr);
  return G_SOURCE_CONTINUE;
}

// The web processes of this program (its descendants named so), held still or let go on.
void signal_web_processes(int sig) {
  std::map<long, long> parent;
  std::vector<std::pair<long, std::string>> all;
  if (GDir* dir = g_dir_open("/proc", 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) {
      const long pid = std::atol(name);
      if (pid <= 0) continue;
      gchar* text = nullptr;
      if (!g_file_get_contents((std::string("/proc/") + name + "/stat").c_str(), &text, nullptr, nullptr)) continue;
      const std::string stat(text);
      g_free(text);
      // pid (comm) state ppid ...
      const auto open = stat.find('(');
      const auto close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      parent[pid] = std::atol(stat.c_str() + close + 4);
      all.emplace_back(pid, stat.substr(open + 1, close - open - 1));
    }
    g_dir_close(dir);
  }
  const long self = getpid();
  for (const auto& [pid, comm] : all) {
    if (!comm.starts_with("WebKitWebProces")) continue;
    long p = parent[pid];
    for (int depth = 0; p > 1 && p != self && depth < 16; ++depth) p = parent[p];
    if (p == self) kill(static_cast<pid_t>(pid), sig);
  }
}

// The first frame: saved from the screen once the window's first drawing after its map has gone
// out (a high-priority idle runs before the loop handles anything else).
gboolean save_first_frame(gpointer widget) {
  const char* file = g_getenv("QM_PAGE_PROBE_FIRST_FRAME");
  void* window = lookup<WidgetWindow>("gtk_widget_get_window")(widget);
  void* picture = window == nullptr ? nullptr
                                    : lookup<FromWindow>("gdk_pixbuf_get_from_window")(
                                          window, 0, 0, lookup<WindowSide>("gdk_window_get_width")(window),
                                          lookup<WindowSide>("gdk_window_get_height")(window));
  if (picture != nullptr && file != nullptr) {
    // (written beside and renamed, so the test reads it whole)
    const std::string part = std::string(file) + ".part";
    if (lookup<SavePicture>("gdk_pixbuf_save")(picture, part.c_str(), "png", nullptr, nullptr)) {
      (void)g_rename(part.c_str(), file);
    }
  }
  if (picture != nullptr) g_object_unref(picture);
  g_object_unref(widget);
  signal_web_processes(SIGCONT);
  return G_SOURCE_REMOVE;
}

gboolean on_first_draw(GObject* widget, void*, gpointer) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_draw), nullptr);
  g_idle_add_full(G_PRIORITY_HIGH, save_first_frame, g_object_ref(widget), nullptr);
  return FALSE;
}

// A widget maps: the program's own top-level window (not a pop-up, nor an offscreen window) is
// watched for its first drawing.
gboolean on_map(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
  if (count == 0 || !G_VALUE_HOLDS_OBJECT(&params[0])) return TRUE;
  GObject* widget = static_cast<GObject*>(g_value_get_object(&params[0]));
  const GType window_type = lookup<GetType>("gtk_window_get_type")();
  const GType offscreen_type = lookup<GetType>("gtk_offscreen_window_get_type")();
  if (widget == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(widget, window_type) ||
      G_TYPE_CHECK_INSTANCE_TYPE(widget, offscreen_type) ||
      lookup<WindowKind>("gtk_window_get_window_type")(widget) != 0) {
    return TRUE;
  }
  g_signal_connect_after(widget, "draw", G_CALLBACK(on_first_draw), nullptr);
  signal_web_processes(SIGSTOP);
  return FALSE;  // the first window only
}

void watch_first_frame() {
  if (g_getenv("QM_PAGE_PROBE_FIRST_FRAME") == nullptr) return;
  const guint map = g_signal_lookup("map", lookup<GetType>("gtk_widget_get_type")());
  if (map != 0) g_signal_add_emission_hook(map, 0, on_map, nullptr, nullptr);
}

__attribute__((constructor)) void keep_to_this_process() { unsetenv("LD_PRELOAD"); }

}  // namespace

extern "C" __attribute__((visibility("default"))) void webkit_web_view_load_uri(void* view, const char* uri) {
  static const auto next = reinterpret_cast<LoadUri>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  if (g_view == nullptr) {
    g_view = view;
    watch_first_frame();
    if (const char* fd = g_getenv("QM_PAGE_PROBE_FD")) {
      g_fd = std::atoi(fd);
      GIOChannel* channel = g_io_channel_unix_new(g_fd);
      g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_request, nullptr);
    }
  }
  next(view, uri);
}
