// qm-dragsource: drags files from a small GTK window of its own onto a point of the screen, as a
// player's file manager would, driving the pointer through the X test extension. For the real
// window's file-drop test under Xvfb (no window manager: the windows stay where they are put).
//
//   qm-dragsource <x> <y> <file>...
//   qm-dragsource --hold <x> <y> <file>...
//
// With --hold the button stays down over the point, and lines on standard input steer the drag on
// ("leave", "enter", "drop"), when the test has seen what it waits for on the screen. (The pointer
// is driven from here: a pointer warped by another program does not move a drag that GTK holds.)
//
// Exit code 0 when the drop was taken, 2 when the drag failed (nobody took it), 3 on a time-out.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 120;
constexpr int kLeft = 1240;
constexpr int kTop = 760;
constexpr int kSteps = 24;

enum class Step { Move, Press, Release };

struct Action {
  Step step;
  int x = 0;
  int y = 0;
};

struct Drag {
  int x = 0;
  int y = 0;
  bool hold = false;
  std::vector<std::string> uris;
  std::deque<Action> plan;
  int code = 3;
};

Display* xdisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

constexpr int kSourceX = kLeft + kSize / 2;
constexpr int kSourceY = kTop + kSize / 2;

// The pointer's way from one point to another, then a wiggle there until the window under it answers.
void glide(Drag& d, int fx, int fy, int tx, int ty) {
  for (int k = 0; k <= kSteps; ++k)
    d.plan.push_back({Step::Move, fx + (tx - fx) * k / kSteps, fy + (ty - fy) * k / kSteps});
  for (int k = 0; k < 10; ++k) d.plan.push_back({Step::Move, tx + (k % 2), ty});
}

// One step of the gesture per tick, so the main loop answers the drop target in between.
gboolean tick(gpointer data) {
  auto* d = static_cast<Drag*>(data);
  if (d->plan.empty()) return G_SOURCE_CONTINUE;
  const Action a = d->plan.front();
  d->plan.pop_front();
  if (a.step == Step::Move) {
    XTestFakeMotionEvent(xdisplay(), -1, a.x, a.y, CurrentTime);
  } else {
    XTestFakeButtonEvent(xdisplay(), 1, a.step == Step::Press ? True : False, CurrentTime);
  }
  XFlush(xdisplay());
  return G_SOURCE_CONTINUE;
}

// A line of the test on standard input (hold mode): "leave" moves back over the source window,
// "enter" over the point again, "drop" releases the button where the pointer is.
gboolean command(GIOChannel* in, GIOCondition, gpointer data) {
  auto* d = static_cast<Drag*>(data);
  gchar* line = nullptr;
  if (g_io_channel_read_line(in, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) return G_SOURCE_REMOVE;
  const std::string word = g_strstrip(line);
  g_free(line);
  if (word == "leave") glide(*d, d->x, d->y, kSourceX, kSourceY);
  if (word == "enter") glide(*d, kSourceX, kSourceY, d->x, d->y);
  if (word == "drop") d->plan.push_back({Step::Release});
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Drag drag;
  int first = 1;
  if (argc > 1 && std::string(argv[1]) == "--hold") {
    drag.hold = true;
    first = 2;
  }
  if (argc < first + 3) return 64;
  drag.x = std::atoi(argv[first]);
  drag.y = std::atoi(argv[first + 1]);
  for (int i = first + 2; i < argc; ++i) {
    gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
    if (uri == nullptr) return 64;
    drag.uris.emplace_back(uri);
    g_free(uri);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), kSize, kSize);
  gtk_window_move(GTK_WINDOW(window), kLeft, kTop);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer user) {
                     auto* d = static_cast<Drag*>(user);
                     std::vector<gchar*> list;
                     for (auto& u : d->uris) list.push_back(u.data());
                     list.push_back(nullptr);
                     gtk_selection_data_set_uris(data, list.data());
                   }),
                   &drag);
  g_signal_connect(box, "drag-failed", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult, gpointer user) {
                     static_cast<Drag*>(user)->code = 2;
                     gtk_main_quit();
                     return FALSE;
                   }),
                   &drag);
  g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer user) {
                     auto* d = static_cast<Drag*>(user);
                     if (d->code == 3) d->code = 0;
                     // Leave the target time to ask for the data before the source goes away.
                     g_timeout_add(
                         1000,
                         [](gpointer) -> gboolean {
                           gtk_main_quit();
                           return G_SOURCE_REMOVE;
                         },
                         nullptr);
                   }),
                   &drag);

  drag.plan.push_back({Step::Move, kSourceX, kSourceY});
  drag.plan.push_back({Step::Press});
  glide(drag, kSourceX, kSourceY, drag.x, drag.y);
  if (drag.hold) {
    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), command, &drag);
  } else {
    drag.plan.push_back({Step::Release});
  }

  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer user) {
                     g_timeout_add(
                         500,
                         [](gpointer u) -> gboolean {
                           g_timeout_add(40, tick, u);
                           return G_SOURCE_REMOVE;
                         },
                         user);
                     return FALSE;
                   }),
                   &drag);
  // A held drag lasts as long as the test steers it; a plain one ends within seconds.
  g_timeout_add_seconds(
      drag.hold ? 600 : 30,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);

  gtk_widget_show_all(window);
  gtk_main();
  return drag.code;
}
