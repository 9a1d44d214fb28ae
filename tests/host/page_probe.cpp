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
#include <dlfcn.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// The WebKitGTK calls used here, taken from the program's own libraries at run time (the probe
// links none of them, so it loads harmlessly into any process).
using LoadUri = void (*)(void* view, const char* uri);
using CallAsync = void (*)(void* view, const char* body, gssize length, void* args, const char* world,
                           const char* source, void* cancellable, GAsyncReadyCallback done, gpointer data);
using CallAsyncFinish = void* (*)(void* view, GAsyncResult* result, GError** error);
using ValueToString = char* (*)(void* value);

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

__attribute__((constructor)) void keep_to_this_process() { unsetenv("LD_PRELOAD"); }

}  // namespace

extern "C" __attribute__((visibility("default"))) void webkit_web_view_load_uri(void* view, const char* uri) {
  static const auto next = reinterpret_cast<LoadUri>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  if (g_view == nullptr) {
    g_view = view;
    if (const char* fd = g_getenv("QM_PAGE_PROBE_FD")) {
      g_fd = std::atoi(fd);
      GIOChannel* channel = g_io_channel_unix_new(g_fd);
      g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_request, nullptr);
    }
  }
  next(view, uri);
}
