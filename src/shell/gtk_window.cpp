/*
 * Carries out window operations on one GTK 3 window and its web view, including a first show that
 * waits for the page to draw. While `offscreen_` is set, the view lives in a separate offscreen
 * window, and `show` and `focus` only ask for a wait that ends in `reveal`. The wait ends at the
 * page's second animation frame or at a timeout, whichever comes first. `hold_view_offscreen` has
 * to run before the first `show` to have this effect. Sizes are cut to the monitor's work area
 * before they reach GTK, and the last one asked for is kept for `center`.
 */
#include "shell/gtk_window.hpp"

#include "core/ico.hpp"

#include <algorithm>

namespace qm::shell {
namespace {

// Tries the monitor under the window, then the primary one, then the first listed. A window not
// yet realized has no GdkWindow, and a display may name no primary monitor. Null means that no
// monitor was found.
GdkMonitor* monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (display == nullptr) return nullptr;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  return monitor;
}

}  // namespace

WindowSize fit_work_area(GtkWindow* window, WindowSize size) {
  GdkMonitor* monitor = monitor_of(window);
  if (monitor == nullptr) return size;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // Each side is cut on its own: 1280x800 on a 1024x900 work area becomes 1024x800. A side
  // reported as zero is ignored, since it would shrink the window to nothing.
  if (area.width > 0) size.width = std::min(size.width, area.width);
  if (area.height > 0) size.height = std::min(size.height, area.height);
  return size;
}

void GtkMainWindow::show() {
  if (offscreen_ != nullptr) return show_when_drawn();
  gtk_widget_show(GTK_WIDGET(window_));
}

void GtkMainWindow::hide() {
  // Cancels a show that still waits for a frame; the wait then ends without revealing the window.
  show_wanted_ = false;
  gtk_widget_hide(GTK_WIDGET(window_));
}

void GtkMainWindow::minimize() { gtk_window_iconify(window_); }
void GtkMainWindow::unminimize() { gtk_window_deiconify(window_); }

void GtkMainWindow::focus() {
  if (offscreen_ != nullptr) return show_when_drawn();
  gtk_window_present(window_);
}

void GtkMainWindow::hold_view_offscreen() {
  if (offscreen_ != nullptr) return;
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window_, &width, &height);
  offscreen_ = gtk_offscreen_window_new();
  // Removing the view drops the container's reference, so this one keeps the view alive until its
  // new parent holds it.
  g_object_ref(view_);
  gtk_container_remove(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_container_add(GTK_CONTAINER(offscreen_), GTK_WIDGET(view_));
  g_object_unref(view_);
  gtk_window_set_default_size(GTK_WINDOW(offscreen_), width, height);
  gtk_widget_show_all(offscreen_);
}

// The page's next frame: two animation frames from now, the first of them has been drawn.
constexpr const char* kNextFrame =
    "return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));";
// A page that draws no frame (busy, or its process gone) does not keep the window hidden longer.
constexpr guint kFrameWaitMs = 3000;

void GtkMainWindow::show_when_drawn() {
  show_wanted_ = true;
  // One wait serves repeated calls: a `show` followed by `focus` starts a single script and a
  // single timer.
  if (waiting_for_frame_) return;
  waiting_for_frame_ = true;
  // The script and the timer both get `this` as a bare pointer, so the object must outlive both
  // callbacks.
  webkit_web_view_call_async_javascript_function(view_, kNextFrame, -1, nullptr, nullptr, nullptr, nullptr,
                                                 &GtkMainWindow::on_frame_drawn, this);
  (void)g_timeout_add(kFrameWaitMs, &GtkMainWindow::on_frame_wait_over, this);
}

void GtkMainWindow::on_frame_drawn(GObject* view, GAsyncResult* result, gpointer self) {
  // The result only needs releasing. A failed script gives null and still ends the wait, so a
  // broken page cannot keep the window hidden.
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
    g_object_unref(value);
  }
  (void)on_frame_wait_over(self);
}

gboolean GtkMainWindow::on_frame_wait_over(gpointer self) {
  auto* w = static_cast<GtkMainWindow*>(self);
  // Runs for both the script's answer and the timer. The first to arrive clears the flag, and the
  // other then finds nothing to do.
  if (w->waiting_for_frame_) {
    w->waiting_for_frame_ = false;
    if (w->show_wanted_) w->reveal();
  }
  return G_SOURCE_REMOVE;
}

void GtkMainWindow::reveal() {
  show_wanted_ = false;
  if (offscreen_ != nullptr) {
    g_object_ref(view_);
    gtk_container_remove(GTK_CONTAINER(offscreen_), GTK_WIDGET(view_));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_object_unref(view_);
    // The view must have moved out by now, because destroying a container destroys its children
    // too.
    gtk_widget_destroy(offscreen_);
    offscreen_ = nullptr;
  }
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}
std::optional<bool> GtkMainWindow::is_maximized() { return gtk_window_is_maximized(window_) != FALSE; }
void GtkMainWindow::maximize() { gtk_window_maximize(window_); }
void GtkMainWindow::unmaximize() { gtk_window_unmaximize(window_); }

void GtkMainWindow::close() {
  // Queued so that the current request is answered first.
  g_idle_add(
      [](gpointer w) -> gboolean {
        // Acts like the user's close button, so the window's delete-event handlers still run and
        // can refuse.
        gtk_window_close(GTK_WINDOW(w));
        return G_SOURCE_REMOVE;
      },
      window_);
}

std::optional<std::string> GtkMainWindow::set_always_on_top(bool on) {
  // GTK passes this on as a request to the window manager and reports no outcome, so there is no
  // error to return.
  gtk_window_set_keep_above(window_, on ? TRUE : FALSE);
  return std::nullopt;
}

void GtkMainWindow::set_min_size(WindowSize size) {
  // A minimum larger than the work area would force the window past the screen's edge, whatever
  // size is set later.
  size = fit_work_area(window_, size);
  GdkGeometry hints{};
  hints.min_width = size.width;
  hints.min_height = size.height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
}

void GtkMainWindow::set_size(WindowSize size) {
  size = fit_work_area(window_, size);
  // (the page held offscreen is laid out at the size it will show at)
  if (offscreen_ != nullptr) {
    gtk_window_set_default_size(GTK_WINDOW(offscreen_), size.width, size.height);
    gtk_widget_queue_resize(offscreen_);
  }
  gtk_window_set_default_size(window_, size.width, size.height);
  gtk_window_resize(window_, size.width, size.height);
  requested_size_ = size;
}

void GtkMainWindow::set_resizable(bool on) { gtk_window_set_resizable(window_, on ? TRUE : FALSE); }

void GtkMainWindow::center() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  // Before the window is realized there is nothing to move, so GTK is asked to centre it when it
  // places it.
  if (gdk_window == nullptr) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    return;
  }
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  // The size asked for wins over the reported one, but only once, so a later resize by the user
  // counts. For 1000x700 in a 1920x1050 area at (0, 30), the window goes to (460, 205).
  if (requested_size_) {
    width = requested_size_->width;
    height = requested_size_->height;
    requested_size_.reset();
  }
  gtk_window_move(window_, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

bool GtkMainWindow::set_icon_png(std::span<const std::uint8_t> png) {
  // Only icon-sized pictures are decoded: the header's size decides the memory the pixels take.
  if (!is_icon_sized_png(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()))) return false;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return false;
  bool ok = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) != FALSE;
  // `close` stands before `&&` so that it runs even after a failed write; the loader must be
  // closed before its last reference goes.
  ok = gdk_pixbuf_loader_close(loader, nullptr) != FALSE && ok;
  GdkPixbuf* picture = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the picture, so the icon is set before the loader is released.
  if (picture != nullptr) gtk_window_set_icon(window_, picture);
  g_object_unref(loader);
  return picture != nullptr;
}

void GtkMainWindow::set_zoom(double factor) { webkit_web_view_set_zoom_level(view_, factor); }

// The page's own clipboard write counts only within a click; after the page awaited a command
// WebKit refuses it, so pages copy through the window.
bool GtkMainWindow::copy_text(const std::string& text) {
  GtkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window_), GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr) return false;
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  return true;
}

void GtkMainWindow::begin_move() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Button 1 is the one taken to be held during the drag, and the position is in root window
  // coordinates, as GTK expects here.
  gtk_window_begin_move_drag(window_, 1, x, y, gtk_get_current_event_time());
}

}  // namespace qm::shell
