// qm-dragsource: drags files from a small GTK window of its own onto a point of the screen, as a
// player's file manager would, driving the pointer through the X test extension. For the real
// window's file-drop test under Xvfb (no window manager: the windows stay where they are put).
//
//   qm-dragsource <x> <y> <file>...
//
// Exit code 0 when the drop was taken, 2 when the drag failed (nobody took it), 3 on a time-out.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 120;
constexpr int kLeft = 1240;
constexpr int kTop = 760;
constexpr int kSteps = 24;

struct Drag {
  int x = 0;
  int y = 0;
  std::vector<std::string> uris;
  int step = 0;
  int code = 3;
};

Display* xdisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

void move_to(int x, int y) {
  XTestFakeMotionEvent(xdisplay(), -1, x, y, CurrentTime);
  XFlush(xdisplay());
}

void button(bool down) {
  XTestFakeButtonEvent(xdisplay(), 1, down ? True : False, CurrentTime);
  XFlush(xdisplay());
}

// One step of the gesture per tick, so the main loop answers the drop target in between.
gboolean tick(gpointer data) {
  auto* d = static_cast<Drag*>(data);
  const int sx = kLeft + kSize / 2;
  const int sy = kTop + kSize / 2;
  const int s = d->step++;
  if (s == 0) {
    move_to(sx, sy);
  } else if (s == 1) {
    button(true);
  } else if (s - 2 <= kSteps) {
    const int k = s - 2;
    move_to(sx + (d->x - sx) * k / kSteps, sy + (d->y - sy) * k / kSteps);
  } else if (s - 2 <= kSteps + 10) {
    move_to(d->x + (s % 2), d->y);  // wiggle on the target until it answers
  } else {
    button(false);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 64;
  gtk_init(&argc, &argv);
  Drag drag;
  drag.x = std::atoi(argv[1]);
  drag.y = std::atoi(argv[2]);
  for (int i = 3; i < argc; ++i) {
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
  g_timeout_add_seconds(
      30,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);

  gtk_widget_show_all(window);
  gtk_main();
  return drag.code;
}
