#pragma once
// The test host's window: no pixels, only state, and a journal of every operation asked of it.
#include <functional>
#include <mutex>
#include <vector>

#include "core/json.hpp"
#include "core/window.hpp"

namespace qm::testhost {

class JournalWindow final : public Window {
 public:
  // `on_close` is called when the window is closed (the test host then ends, as the program does).
  explicit JournalWindow(std::function<void()> on_close) : on_close_(std::move(on_close)) {}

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

  // {"journal": [{"op":..., "args": [...]}...], "window": {state}}.
  [[nodiscard]] Json snapshot() const;

 private:
  void record(std::string op, Json args = Json::array());

  std::function<void()> on_close_;
  mutable std::mutex mutex_;
  Json journal_ = Json::array();
  bool visible_ = true;
  bool minimized_ = false;
  bool maximized_ = false;
  bool focused_ = true;
  bool on_top_ = false;
  bool resizable_ = true;
  bool closed_ = false;
  WindowSize size_ = kNormalSize;
  WindowSize min_size_ = kNormalMinSize;
  double zoom_ = 1.0;
  std::size_t icon_bytes_ = 0;
};

}  // namespace qm::testhost
