#include "shell/gtk_shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "app/command_table.hpp"
#include "app/window_commands.hpp"
#include "core/data_dir.hpp"
#include "core/dispatch.hpp"
#include "core/embedded.hpp"
#include "core/files.hpp"
#include "core/window.hpp"
#include "platform/linux/own_environment.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "shell/gtk_window.hpp"
#include "shell/pages.hpp"

QM_EMBEDDED_SET(qm_shell_icon);

namespace qm::shell {
namespace {

constexpr const char* kScheme = "qm";
constexpr std::string_view kOrigin = "qm://app/";
constexpr std::string_view kStartUrl = "qm://app/index.html";
// The script world of the command channel (bridge_world.js).
constexpr const char* kBridgeWorld = "qm-bridge";

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

void quit_loop() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

class GtkHost final : public Host {
 public:
  GtkHost(App& app, std::string key) : app_(app), key_(std::move(key)) {}

  void attach(GtkWindow* window, WebKitWebView* view) {
    view_ = view;
    main_ = std::make_unique<GtkMainWindow>(window, view);
  }

  void emit(std::string_view event, const Json& payload) override {
    // Any thread: the script runs on the UI thread.
    auto* job = new std::pair<GtkHost*, std::string>(
        this, "window.__QM__&&window.__QM__._event(" + dump(std::string(event)) + "," + dump(payload) + ")");
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          std::unique_ptr<std::pair<GtkHost*, std::string>> j(static_cast<std::pair<GtkHost*, std::string>*>(data));
          if (j->first->view_ != nullptr) {
            webkit_web_view_evaluate_javascript(j->first->view_, j->second.c_str(), -1, nullptr, nullptr, nullptr,
                                                nullptr, nullptr);
          }
          return G_SOURCE_REMOVE;
        },
        job);
  }

  Window* window(std::string_view label) override { return label == "main" ? main_.get() : nullptr; }

  bool request_exit() override {
    g_idle_add(
        [](gpointer) -> gboolean {
          quit_loop();
          return G_SOURCE_REMOVE;
        },
        nullptr);
    return true;
  }

  [[nodiscard]] const std::string& key() const { return key_; }
  [[nodiscard]] App& app() { return app_; }
  [[nodiscard]] GtkMainWindow* main_window() { return main_.get(); }

  // Set once, before the event loop starts.
  void set_page_storage_file(std::filesystem::path file) { page_storage_file_ = std::move(file); }
  [[nodiscard]] std::optional<std::filesystem::path> page_storage_file() const override { return page_storage_file_; }

 private:
  App& app_;
  std::string key_;
  std::optional<std::filesystem::path> page_storage_file_;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<GtkMainWindow> main_;
};

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void finish_with(WebKitURISchemeRequest* request, std::string body, const std::string& content_type,
                 std::span<const std::pair<std::string_view, std::string_view>> headers = {}, int status = 200) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  if (status != 200) webkit_uri_scheme_response_set_status(response, status, nullptr);
  if (!headers.empty()) {
    // (the list replaces the response's headers, its type included)
    SoupMessageHeaders* list = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(list, "Content-Type", content_type.c_str());
    for (const auto& [name, value] : headers) {
      soup_message_headers_append(list, std::string(name).c_str(), std::string(value).c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, list);  // takes the list
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The "path" parameter of a "/__qm/file" request.
std::optional<std::string> file_parameter(const char* uri) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_QUERY, nullptr);
  if (parsed == nullptr) return std::nullopt;
  std::optional<std::string> out;
  if (const char* query = g_uri_get_query(parsed)) {
    GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
    if (params != nullptr) {
      if (const auto* value = static_cast<const char*>(g_hash_table_lookup(params, "path"))) out = value;
      g_hash_table_unref(params);
    }
  }
  g_uri_unref(parsed);
  return out;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri.starts_with(kOrigin)) return finish_not_found(request);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  if (path == "/__qm/file") {
    const auto wanted = file_parameter(uri.c_str());
    const auto file = wanted ? allowed_local_file(*wanted) : std::nullopt;
    auto body = file ? read_file(file->path, Links::follow) : std::nullopt;
    // A file not served is an empty answer "not found" (as over HTTP), so a frame or an image
    // that asked for it ends its load.
    if (!body) return finish_with(request, std::string(), "text/plain; charset=utf-8", kLocalFileHeaders, 404);
    return finish_with(request, std::move(*body), file->content_type, kLocalFileHeaders);
  }
  // Only the app's own pages load here (other origins are never navigated to). No served file
  // carries the bridge: a frame that loads the start page gets neither it nor the key.
  auto page = find_page_file(path);
  if (!page) return finish_not_found(request);
  finish_with(request, std::move(page->body), page->content_type);
}

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

gboolean on_invoke(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "The request was refused");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  auto call = accept_page_call(text, host->key());
  g_free(text);
  if (!call) {
    webkit_script_message_reply_return_error_message(reply, "The request was refused");
    return TRUE;
  }
  auto* pending =
      new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  Request request;
  request.name = std::move(call->cmd);
  request.args = std::move(call->args);
  request.duplicate_keys = std::move(call->duplicate_keys);
  request.window = "main";
  request.reply = [pending](Reply r) {
    Json envelope = r.ok ? Json{{"ok", r.value}} : Json{{"err", r.error}};
    auto* job = new std::pair<PendingReply*, std::string>(pending, dump(envelope));
    // Replies of asynchronous commands come from worker threads; the page gets them on the UI thread.
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          std::unique_ptr<std::pair<PendingReply*, std::string>> j(
              static_cast<std::pair<PendingReply*, std::string>*>(data));
          std::unique_ptr<PendingReply> p(j->first);
          JSCValue* result = jsc_value_new_string(p->context, j->second.c_str());
          webkit_script_message_reply_return_value(p->reply, result);
          g_object_unref(result);
          webkit_script_message_reply_unref(p->reply);
          g_object_unref(p->context);
          return G_SOURCE_REMOVE;
        },
        job);
  };
  invoke_handler(host->app(), std::move(request), command_table());
  return TRUE;
}

void on_drag(WebKitUserContentManager*, JSCValue*, gpointer data) {
  if (auto* w = static_cast<GtkHost*>(data)->main_window()) w->begin_move();
}

// Files dropped on the window from another program reach the pages as the event "file-drop" with
// the paths of the dropped files. Drags inside the page (no source widget of ours) stay the web
// view's own.
constexpr const char* kUriList = "text/uri-list";
constexpr const char* kDropMark = "qm-file-drop";

bool offers_uri_list(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == gdk_atom_intern_static_string(kUriList)) return true;
  }
  return false;
}

// A drag of files from another program over the window: the pages hear "file-drag-enter" when it
// first moves over the view and "file-drag-leave" when it leaves or ends (GTK sends a leave before
// the drop too), so they can show where a drop would go. The view's own handlers run after these.
constexpr const char* kOverMark = "qm-file-drag-over";

bool outside_file_drag(GdkDragContext* context) {
  return gtk_drag_get_source_widget(context) == nullptr && offers_uri_list(context);
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer user) {
  if (!outside_file_drag(context) || g_object_get_data(G_OBJECT(context), kOverMark) != nullptr) return FALSE;
  g_object_set_data(G_OBJECT(context), kOverMark, GINT_TO_POINTER(1));
  static_cast<GtkHost*>(user)->emit("file-drag-enter", Json());
  return FALSE;
}

void on_drag_leave(GtkWidget*, GdkDragContext* context, guint, gpointer user) {
  if (g_object_get_data(G_OBJECT(context), kOverMark) == nullptr) return;
  g_object_set_data(G_OBJECT(context), kOverMark, nullptr);
  static_cast<GtkHost*>(user)->emit("file-drag-leave", Json());
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!outside_file_drag(context)) return FALSE;
  g_object_set_data(G_OBJECT(context), kDropMark, GINT_TO_POINTER(1));
  gtk_drag_get_data(view, context, gdk_atom_intern_static_string(kUriList), time);
  g_signal_stop_emission_by_name(view, "drag-drop");
  return TRUE;
}

void on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer user) {
  if (g_object_get_data(G_OBJECT(context), kDropMark) == nullptr) return;
  g_object_set_data(G_OBJECT(context), kDropMark, nullptr);  // one drop, one answer
  g_signal_stop_emission_by_name(view, "drag-data-received");
  Json paths = Json::array();
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u != nullptr; ++u) {
      // Only local files have a path; other addresses are not files to open.
      if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.push_back(path_to_string(fs::path(file)));
        g_free(file);
      }
    }
    g_strfreev(uris);
  }
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  if (!paths.empty()) static_cast<GtkHost*>(user)->emit("file-drop", paths);
}

// Only the app's own pages are shown; every other navigation is cancelled (links go to open_url).
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool own = uri.starts_with(kOrigin) || uri == "about:blank" || uri == "about:srcdoc";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !own) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// The web view's own storage (local storage of the pages) lives beside the program's local data.
// It is one database that two web views would silently overwrite: only the copy that owns it
// opens it, and a copy beside it (uninstall mode) keeps its storage in memory (nullopt).
std::optional<std::filesystem::path> web_view_storage(bool private_storage) {
  const auto local = platform::local_app_data();
  if (!local || private_storage) return std::nullopt;
  return *local / kAppIdentifier / "webview";
}

// The engine's database of the pages' local storage in that folder: named after the pages'
// origin (scheme, host, port 0).
std::filesystem::path local_storage_database(const std::filesystem::path& storage) {
  return storage / "localstorage" / (std::string(kScheme) + "_app_0.localstorage");
}

WebKitWebsiteDataManager* make_data_manager(const std::optional<std::filesystem::path>& storage) {
  if (!storage) return webkit_website_data_manager_new_ephemeral();
  const std::string base = platform::path_bytes(*storage);
  const std::string cache = platform::path_bytes(storage->parent_path() / "webview-cache");
  return webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(),
                                         nullptr);
}

// The web processes' memory: the pages are the program's own, served from memory, and never
// navigate, so no cache of other documents is kept; WebKit relieves its caches and collects
// garbage whenever a process holds more than a third of its allowance (checked every 20 s), which
// gives back what pages no longer shown left behind (some 15 MB after a visit of every page).
constexpr double kWebProcessLimitMb = 160;
constexpr double kNetworkProcessLimitMb = 48;

WebKitMemoryPressureSettings* pressure_settings(double limit_mb) {
  WebKitMemoryPressureSettings* m = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(m, static_cast<guint>(limit_mb));
  webkit_memory_pressure_settings_set_conservative_threshold(m, 0.33);
  webkit_memory_pressure_settings_set_strict_threshold(m, 0.5);
  webkit_memory_pressure_settings_set_poll_interval(m, 20);
  return m;
}

// Sets an environment variable for this process alone while it lives and puts the old value
// back afterwards, so that the web processes (started later) and the game never see it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = g_getenv(name)) old_ = old;
    g_setenv(name, value, TRUE);
  }
  ~ScopedEnv() {
    if (old_) {
      g_setenv(name_, old_->c_str(), TRUE);
    } else {
      g_unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

WebKitWebContext* make_light_context(WebKitWebsiteDataManager* data) {
  // The window process draws nothing with GL (see lighten_settings), yet the web context opens an
  // EGL display while it starts, which loads the GL driver (Mesa's with LLVM: some 20 MB). With no
  // EGL driver listed it does without. Only while the context starts: the web processes, started
  // later, keep the driver for WebGL. A player's own list wins.
  std::optional<ScopedEnv> no_egl;
  if (g_getenv("__EGL_VENDOR_LIBRARY_FILENAMES") == nullptr && g_getenv("__EGL_VENDOR_LIBRARY_DIRS") == nullptr) {
    no_egl.emplace("__EGL_VENDOR_LIBRARY_FILENAMES", "");
  }
  // Before the network process starts.
  WebKitMemoryPressureSettings* network = pressure_settings(kNetworkProcessLimitMb);
  webkit_website_data_manager_set_memory_pressure_settings(network);
  webkit_memory_pressure_settings_free(network);
  WebKitMemoryPressureSettings* web = pressure_settings(kWebProcessLimitMb);
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", web, nullptr));
  webkit_memory_pressure_settings_free(web);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

// The pages draw with the processor: a launcher's pages are light to paint, and the GPU path
// keeps the GL driver and its buffers in both processes for the life of the window. The 3D
// figures still draw through WebGL while they are shown. No back-forward cache (the pages never
// navigate) and no DNS prefetching.
void lighten_settings(WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_settings_set_enable_dns_prefetching(settings, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// The setup step: the window icon. WebKitGTK has no browser accelerator keys of its own to turn
// off; the developer tools stay off. Nothing here can fail the start.
void setup_main_window(GtkHost& host) {
  GtkMainWindow* w = host.main_window();
  if (w == nullptr) return;
  if (const EmbeddedFile* icon = find_embedded(qm_embedded_qm_shell_icon(), "icon.png")) {
    const std::string png = embedded_text(*icon);
    w->set_icon_png({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
  }
}

// A shortcut start: the window is made at the start screen's size and mode and stays hidden until
// its page has built the start screen and asks to be shown (`show_window`); its web view draws
// offscreen meanwhile, and the window shows with the page's next drawn frame in it. Should the
// page never ask (its process ended, its load failed, nothing after 60 s), the window shows as the
// launcher.
constexpr guint kStartScreenWaitSeconds = 60;

gboolean show_as_launcher_unless_shown(gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  GtkMainWindow* w = host->main_window();
  if (w == nullptr || g_object_get_data(G_OBJECT(w->gtk_window()), "qm-shown") != nullptr) return G_SOURCE_REMOVE;
  apply_window_mode(*w, false);
  w->reveal();
  return G_SOURCE_REMOVE;
}

void on_page_lost(GtkHost* host) { (void)g_idle_add(show_as_launcher_unless_shown, host); }

void show_when_start_screen_drawn(GtkHost& host, GtkWindow* window, WebKitWebView* view) {
  gtk_widget_show(GTK_WIDGET(view));
  if (GtkMainWindow* w = host.main_window()) {
    w->hold_view_offscreen();
    apply_window_mode(*w, true);
  }
  gtk_widget_realize(GTK_WIDGET(window));
  g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                     g_object_set_data(G_OBJECT(w), "qm-shown", GINT_TO_POINTER(1));
                   }),
                   nullptr);
  (void)g_timeout_add_seconds(kStartScreenWaitSeconds, show_as_launcher_unless_shown, &host);
  g_signal_connect_swapped(view, "web-process-terminated", G_CALLBACK(on_page_lost), &host);
  g_signal_connect_swapped(view, "load-failed", G_CALLBACK(+[](GtkHost* h) -> gboolean {
                             on_page_lost(h);
                             return FALSE;
                           }),
                           &host);
}

// Closing the window (its title bar's button or the desktop's) while the pages carry starts that
// later starts handed over: the window hides and the pages end the program once those are done.
gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  if (!host->app().close_hides) return FALSE;
  gtk_widget_hide(window);
  host->emit("window-closed", Json::object());
  return TRUE;
}

}  // namespace

int run_gtk_shell(ShellStart& start) {
  // The window draws without OpenGL (see lighten_settings): GDK need not load the GL driver at
  // start-up, which alone holds some 20 MB; nor need GTK in the web processes, which inherit the
  // setting. The game and the programs the launcher starts get the environment as it was. A
  // player's own GDK_GL setting wins.
  if (g_getenv("GDK_GL") == nullptr) platform::set_own_environment("GDK_GL", "disable");
  // JavaScriptCore's optimising compilers (DFG and FTL) keep their compiled code, profiles and
  // threads in the web process; the pages' scripts are short and run well on the baseline
  // compiler (some 6 MB less at rest, 11 MB after every page). The web processes inherit it; a
  // player's own setting wins.
  if (g_getenv("JSC_useDFGJIT") == nullptr) platform::set_own_environment("JSC_useDFGJIT", "0");
  if (gtk_init_check(nullptr, nullptr) == FALSE) throw std::runtime_error("cannot open the display");
  // After GTK's start-up, which sets the class from the program name; windows made from here on
  // carry the taskbar identity as their class (WM_CLASS).
  gdk_set_program_class(platform::app_user_model_id().c_str());

  // Lives until the process ends: worker threads may still post events while the loop winds down.
  auto* host = new GtkHost(start.app, start.invoke_key);
  start.app.host = host;

  const auto storage = web_view_storage(start.private_storage);
  if (storage) host->set_page_storage_file(local_storage_database(*storage));
  WebKitWebsiteDataManager* data = make_data_manager(storage);
  WebKitWebContext* context = make_light_context(data);
  webkit_web_context_register_uri_scheme(context, kScheme, serve, host, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Commands are heard only from the command channel's own script world, where no script of a
  // page or a frame runs: a frame of this origin cannot post to it, even with the run's key.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "qm", kBridgeWorld);
  webkit_user_content_manager_register_script_message_handler(content, "qmDrag");
  g_signal_connect(content, "script-message-with-reply-received::qm", G_CALLBACK(on_invoke), host);
  g_signal_connect(content, "script-message-received::qmDrag", G_CALLBACK(on_drag), host);
  // The bridge, and in its own world the channel with the key, go to the app's start page alone,
  // shown as the top-level page, before any of its scripts run: no frame, and no other page of
  // this origin (a file of the data folder navigated to), gets either.
  {
    const std::string start(kStartUrl);
    const gchar* allow[] = {start.c_str(), nullptr};
    const std::string page_script = bridge_script("webkit", "", bridge_endpoints());
    WebKitUserScript* bridge = webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    const std::string channel_script = bridge_world_script(host->key());
    WebKitUserScript* channel =
        webkit_user_script_new_for_world(channel_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow, nullptr);
    webkit_user_content_manager_add_script(content, channel);
    webkit_user_script_unref(channel);
  }

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  lighten_settings(settings);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), host);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), host);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), host);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Quillmora");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  const WindowSize start_size = fit_work_area(GTK_WINDOW(window), kNormalSize);
  gtk_window_set_default_size(GTK_WINDOW(window), start_size.width, start_size.height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { quit_loop(); }), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), host);

  host->attach(GTK_WINDOW(window), view);
  host->main_window()->set_min_size(kNormalMinSize);
  setup_main_window(*host);

  // A polite end on the usual signals: the loop ends as when the window is closed.
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        sig,
        [](gpointer) -> gboolean {
          quit_loop();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }

  webkit_web_view_load_uri(view, std::string(kStartUrl).c_str());
  if (start.start_screen) {
    show_when_start_screen_drawn(*host, GTK_WINDOW(window), view);
  } else {
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
  }
  gtk_main();
  return 0;
}

}  // namespace qm::shell
