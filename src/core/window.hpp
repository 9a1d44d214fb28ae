#pragma once
// The window operations a host offers the window commands. Every host (the GTK window, the
// loopback test host, a unit test's recorder) implements them on its own kind of window.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qm {

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// Logical pixels. The normal size is also the window's size at start.
inline constexpr WindowSize kNormalSize{1180, 730};
inline constexpr WindowSize kNormalMinSize{960, 620};
inline constexpr WindowSize kSplashSize{520, 330};
inline constexpr WindowSize kSplashMinSize{480, 300};

inline constexpr double kMinZoom = 0.75;
inline constexpr double kMaxZoom = 2.5;

class Window {
 public:
  virtual ~Window() = default;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void minimize() = 0;
  virtual void unminimize() = 0;
  virtual void focus() = 0;
  // nullopt when the window system cannot tell.
  [[nodiscard]] virtual std::optional<bool> is_maximized() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  // Queued: carried out by the event loop after the current request has been answered.
  // Closing the only window ends the program.
  virtual void close() = 0;
  // The window system's error text on failure.
  [[nodiscard]] virtual std::optional<std::string> set_always_on_top(bool on) = 0;
  virtual void set_min_size(WindowSize size) = 0;
  virtual void set_size(WindowSize size) = 0;
  virtual void set_resizable(bool on) = 0;
  virtual void center() = 0;
  // False when the picture cannot be decoded or set.
  virtual bool set_icon_png(std::span<const std::uint8_t> png) = 0;
  // The page zoom of the window's web view (1 is 100 percent).
  virtual void set_zoom(double factor) = 0;
  // Puts the text on the system clipboard. False when the window has no clipboard of its own
  // (a page shown in a browser uses the browser's).
  virtual bool copy_text(const std::string& /*text*/) { return false; }
};

}  // namespace qm
