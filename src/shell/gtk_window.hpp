#pragma once
// The window operations on the program's GTK window and its web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/window.hpp"

namespace qm::shell {

// `size` made to fit the work area of the monitor the window is on (the primary monitor before it
// is shown), so a window asked for on a smaller screen keeps its buttons on the screen.
[[nodiscard]] WindowSize fit_work_area(GtkWindow* window, WindowSize size);

class GtkMainWindow final : public Window {
 public:
  GtkMainWindow(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {}

  void show() override;
  void hide() override;
  void minimize() override;
  void unminimize() override;
  void focus() override;
  [[nodiscard]] std::optional<bool> is_maximized() override;
  void maximize() override;
  void unmaximize() override;
  void close() override;
  [[nodiscard]] std::optional<std::string> set_always_on_top(bool on) override;
  void set_min_size(WindowSize size) override;
  void set_size(WindowSize size) override;
  void set_resizable(bool on) override;
  void center() override;
  bool set_icon_png(std::span<const std::uint8_t> png) override;
  void set_zoom(double factor) override;
  bool copy_text(const std::string& text) override;

  // Starts moving the window with the pointer (the page's title bar).
  void begin_move();

  // For a window that first shows once its page has drawn: the web view is laid out and drawn in
  // an offscreen window of the window's size meanwhile (a view in an unmapped window draws
  // nothing, so the window would first show empty while its page paints). The first `show` or
  // `focus` after this waits for the page's next drawn frame, then puts the view back and shows
  // the window.
  void hold_view_offscreen();
  // Shows the window at once, with its web view back in it.
  void reveal();

  [[nodiscard]] GtkWindow* gtk_window() const { return window_; }

 private:
  GtkWindow* window_;
  WebKitWebView* view_;
  // A size asked for but maybe not applied yet (resizing is asynchronous), for centring.
  std::optional<WindowSize> requested_size_;
  // The offscreen window holding the web view until the window first shows, and whether a show
  // waits for the page's frame.
  GtkWidget* offscreen_ = nullptr;
  bool show_wanted_ = false;
  bool waiting_for_frame_ = false;

  void show_when_drawn();
  static void on_frame_drawn(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean on_frame_wait_over(gpointer self);
};

}  // namespace qm::shell
