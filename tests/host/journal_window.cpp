/*
 * Keeps a window's state in plain fields and writes down each operation that changes it or asks
 * something of it. An operation takes the mutex, updates its fields and calls record while still
 * holding the lock, so the journal's order matches the order of the state changes. A snapshot then
 * reads both under the same mutex.
 */
#include "journal_window.hpp"

#include "platform/platform.hpp"

namespace qm::testhost {

// The caller must already hold mutex_: it is not recursive, so locking it again here would
// deadlock.
void JournalWindow::record(std::string op, Json args) {
  std::vector<std::string> texts;
  // The texts are made before args is moved into the journal entry below. A size of 800 by 600
  // becomes "800" and "600".
  for (const auto& a : args) texts.push_back(a.dump());
  journal_.push_back({{"op", op}, {"args", std::move(args)}});
  platform::journal("window_" + op, texts);  // also to QM_ACTION_JOURNAL when set
}

void JournalWindow::show() {
  std::lock_guard lock(mutex_);
  visible_ = true;
  record("show");
}

// Hiding also drops the focus, and show does not give it back; only focus does.
void JournalWindow::hide() {
  std::lock_guard lock(mutex_);
  visible_ = false;
  focused_ = false;
  record("hide");
}

void JournalWindow::minimize() {
  std::lock_guard lock(mutex_);
  minimized_ = true;
  focused_ = false;
  record("minimize");
}

void JournalWindow::unminimize() {
  std::lock_guard lock(mutex_);
  minimized_ = false;
  record("unminimize");
}

void JournalWindow::focus() {
  std::lock_guard lock(mutex_);
  focused_ = true;
  record("focus");
}

// A query, not an operation: it leaves no journal entry, and the optional always holds a value.
std::optional<bool> JournalWindow::is_maximized() {
  std::lock_guard lock(mutex_);
  return maximized_;
}

void JournalWindow::maximize() {
  std::lock_guard lock(mutex_);
  maximized_ = true;
  record("maximize");
}

void JournalWindow::unmaximize() {
  std::lock_guard lock(mutex_);
  maximized_ = false;
  record("unmaximize");
}

void JournalWindow::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    visible_ = false;
    record("close");
  }
  // Called after the lock is released, so a callback that takes a snapshot does not block on
  // mutex_.
  on_close_();
}

std::optional<std::string> JournalWindow::set_always_on_top(bool on) {
  std::lock_guard lock(mutex_);
  on_top_ = on;
  record("set_always_on_top", {on});
  return std::nullopt;
}

void JournalWindow::set_min_size(WindowSize size) {
  std::lock_guard lock(mutex_);
  min_size_ = size;
  record("set_min_size", {size.width, size.height});
}

void JournalWindow::set_size(WindowSize size) {
  std::lock_guard lock(mutex_);
  size_ = size;
  record("set_size", {size.width, size.height});
}

void JournalWindow::set_resizable(bool on) {
  std::lock_guard lock(mutex_);
  resizable_ = on;
  record("set_resizable", {on});
}

void JournalWindow::center() {
  std::lock_guard lock(mutex_);
  record("center");
}

bool JournalWindow::set_icon_png(std::span<const std::uint8_t> png) {
  std::lock_guard lock(mutex_);
  // Only a PNG signature counts as a picture that decodes.
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The size test comes first because std::equal reads eight bytes of png. The signature alone, 8
  // bytes, is refused; 9 bytes pass.
  const bool ok =
      png.size() > sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), png.begin());
  // A refused picture leaves the previous icon's byte count, yet the attempt is still journaled
  // with ok as false.
  if (ok) icon_bytes_ = png.size();
  record("set_icon", {png.size(), ok});
  return ok;
}

void JournalWindow::set_zoom(double factor) {
  std::lock_guard lock(mutex_);
  zoom_ = factor;
  record("set_zoom", {factor});
}

// A page in a browser copies with the browser's clipboard.
bool JournalWindow::copy_text(const std::string& text) {
  std::lock_guard lock(mutex_);
  // Only the length is journaled, not the text itself.
  record("copy_text", {text.size()});
  return false;
}

Json JournalWindow::snapshot() const {
  std::lock_guard lock(mutex_);
  return {{"journal", journal_},
          {"window",
           {{"visible", visible_},
            {"minimized", minimized_},
            {"maximized", maximized_},
            {"focused", focused_},
            {"alwaysOnTop", on_top_},
            {"resizable", resizable_},
            {"closed", closed_},
            {"size", {size_.width, size_.height}},
            {"minSize", {min_size_.width, min_size_.height}},
            {"zoom", zoom_},
            {"iconBytes", icon_bytes_}}}};
}

}  // namespace qm::testhost
