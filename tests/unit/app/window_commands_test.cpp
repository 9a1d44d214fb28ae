// The window commands against a recording host: which window operations each one asks for, in
// which order, and what reaches the page.
#include <gtest/gtest.h>

#include "app/window_icon.hpp"
#include "desktop/icons.hpp"
#include "support/invoke.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::error_of;
using test::write_text;

// Stands in for the real window. Operations are logged as text in call order, so a test compares
// one list to check both what was asked and when. The is_maximized query is not logged and so
// never shows up in an expected list.
class RecordingWindow final : public Window {
 public:
  std::vector<std::string> ops;
  // Empty means the state is unknown. maximize and unmaximize update it, so a second toggle sees
  // the result of the first.
  std::optional<bool> maximized = false;
  // When set, set_always_on_top returns this text, but still logs the operation first.
  std::optional<std::string> on_top_error;

  void show() override { ops.push_back("show"); }
  void hide() override { ops.push_back("hide"); }
  void minimize() override { ops.push_back("minimize"); }
  void unminimize() override { ops.push_back("unminimize"); }
  void focus() override { ops.push_back("focus"); }
  std::optional<bool> is_maximized() override { return maximized; }
  void maximize() override {
    ops.push_back("maximize");
    maximized = true;
  }
  void unmaximize() override {
    ops.push_back("unmaximize");
    maximized = false;
  }
  void close() override { ops.push_back("close"); }
  std::optional<std::string> set_always_on_top(bool on) override {
    ops.push_back(std::string("on_top ") + (on ? "1" : "0"));
    return on_top_error;
  }
  void set_min_size(WindowSize s) override { ops.push_back(size_op("min", s)); }
  void set_size(WindowSize s) override { ops.push_back(size_op("size", s)); }
  void set_resizable(bool on) override { ops.push_back(std::string("resizable ") + (on ? "1" : "0")); }
  void center() override { ops.push_back("center"); }
  bool set_icon_png(std::span<const std::uint8_t> png) override {
    ops.push_back("icon " + std::to_string(png.size()));
    return true;
  }
  // std::to_string writes six decimals, which is why the expected texts read like "zoom 0.750000".
  void set_zoom(double f) override { ops.push_back("zoom " + std::to_string(f)); }

 private:
  // A size of 480 by 300 with "min" becomes "min 480x300".
  static std::string size_op(const char* what, WindowSize s) {
    return std::string(what) + " " + std::to_string(s.width) + "x" + std::to_string(s.height);
  }
};

class WindowHost final : public test::RecordingHost {
 public:
  RecordingWindow main;
  int exit_requests = 0;
  // Only "main" has a window; any other label gets null, which the commands have to cope with.
  Window* window(std::string_view label) override { return label == "main" ? &main : nullptr; }
  bool request_exit() override {
    ++exit_requests;
    return true;
  }
};

class WindowCommands : public test::TempHomeTest {
 protected:
  // `host` is declared before `app`, so it is destroyed after it and this pointer stays valid for
  // the whole life of `app`.
  WindowCommands() { app.host = &host; }
  Reply call(const std::string& name, const Json& args = Json::object()) { return test::invoke(app, name, args); }
  WindowHost host;
  App app;
};

TEST_F(WindowCommands, EachCommandAsksForItsOperationsInOrder) {
  using Ops = std::vector<std::string>;
  struct Row {
    std::string cmd;
    Json args;
    Ops ops;
  };
  // The order inside each list is part of the check: leaving the splash makes the window resizable
  // before its sizes change. Zoom factors are held to 0.75 through 2.5, so 0.5 becomes 0.75 and 3
  // becomes 2.5, while 1.25 passes unchanged.
  const std::vector<Row> rows = {
      {"show_window", Json::object(), {"show", "unminimize", "focus"}},
      {"hide_window", Json::object(), {"hide"}},
      {"win_minimize", Json::object(), {"minimize"}},
      {"win_close", Json::object(), {"close"}},
      {"set_always_on_top", {{"on", true}}, {"on_top 1"}},
      {"set_always_on_top", {{"on", false}}, {"on_top 0"}},
      // No "--launch" in this process's command line: the icon stays as it is.
      {"set_window_mode", {{"splash", true}}, {"min 480x300", "size 520x330", "resizable 0", "on_top 1", "center"}},
      {"set_window_mode", {{"splash", false}}, {"on_top 0", "resizable 1", "min 960x620", "size 1180x730", "center"}},
      {"set_zoom", {{"factor", 0.5}}, {"zoom 0.750000"}},
      {"set_zoom", {{"factor", 3}}, {"zoom 2.500000"}},
      {"set_zoom", {{"factor", 1.25}}, {"zoom 1.250000"}},
      {"set_zoom", {{"factor", 0.75}}, {"zoom 0.750000"}},
  };
  for (const auto& r : rows) {
    // The host is shared by all rows, so the log of the row before must go first.
    host.main.ops.clear();
    const Reply reply = call(r.cmd, r.args);
    EXPECT_TRUE(reply.ok) << r.cmd << ": " << error_of(reply);
    EXPECT_EQ(reply.value, nullptr) << r.cmd;
    EXPECT_EQ(host.main.ops, r.ops) << r.cmd << " " << r.args.dump();
  }
}

// The window starts as not maximized: the first call maximizes, the second finds true and
// restores, and the third finds no state and maximizes.
TEST_F(WindowCommands, MaximizeTogglesAndMaximizesWhenTheStateIsUnknown) {
  ASSERT_TRUE(call("win_maximize").ok);
  ASSERT_TRUE(call("win_maximize").ok);
  host.main.maximized = std::nullopt;
  ASSERT_TRUE(call("win_maximize").ok);
  EXPECT_EQ(host.main.ops, (std::vector<std::string>{"maximize", "unmaximize", "maximize"}));
}

TEST_F(WindowCommands, BadArgumentsAreRefusedBeforeTheWindowIsTouched) {
  struct Row {
    std::string cmd;
    Json args;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"set_window_mode", Json::object(), "command set_window_mode missing required key splash"},
      {"set_always_on_top", Json::object(), "command set_always_on_top missing required key on"},
      {"set_zoom", Json::object(), "command set_zoom missing required key factor"},
  };
  for (const auto& r : rows) EXPECT_EQ(error_of(call(r.cmd, r.args)), r.error);
  // Values of the wrong type are refused, not converted: the text "2" is no number and the number
  // 1 is no boolean.
  EXPECT_FALSE(call("set_zoom", {{"factor", "2"}}).ok);
  EXPECT_FALSE(call("set_window_mode", {{"splash", 1}}).ok);
  // The log is never cleared in this test, so this covers every refused call above.
  EXPECT_TRUE(host.main.ops.empty());
}

TEST_F(WindowCommands, OnlyAlwaysOnTopReportsTheWindowSystemsError) {
  host.main.on_top_error = "the window manager said no";
  EXPECT_EQ(error_of(call("set_always_on_top", {{"on", true}})), "the window manager said no");
  // Splash mode also asks for always-on-top and gets the same error back, yet the command
  // succeeds.
  EXPECT_TRUE(call("set_window_mode", {{"splash", true}}).ok);
}

TEST_F(WindowCommands, ExitAsksTheEventLoop) {
  EXPECT_TRUE(call("exit_app").ok);
  EXPECT_EQ(host.exit_requests, 1);
  EXPECT_TRUE(host.main.ops.empty());
}

TEST_F(WindowCommands, AnotherWindowsPageChangesNothing) {
  const auto* cmd = command_table().find("win_minimize");
  ASSERT_NE(cmd, nullptr);
  // Run directly so that the calling window's label can be "other", for which the host has no
  // window. The command then succeeds and does nothing.
  const Reply r = run_command(*cmd, app, "other", Json::object());
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(host.main.ops.empty());
}

// Builds icon files byte by byte, so a test can declare any picture size without holding such a
// picture. The PNGs are only a head and filler: the tests cover finding the picture and its
// declared size, not decoding it.
class ShortcutIcon : public test::TempHomeTest {
 protected:
  fs::path shortcuts() const { return home.data() / "shortcuts"; }
  // The head of a PNG declaring `side` by `side` pixels (signature and IHDR chunk).
  static std::string png_head(std::uint32_t side) {
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    // The 16 bytes are the signature (8), the chunk length (4) and the chunk name (4).
    std::string ihdr("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // Width, then height, both `side` and highest byte first as PNG wants: 256 is 00 00 01 00.
    for (int k = 0; k < 2; ++k) {
      for (int i = 3; i >= 0; --i) ihdr += static_cast<char>((side >> (8 * i)) & 0xff);
    }
    return ihdr + std::string("\x08\x06\0\0\0", 5);
  }
  // An icon file of `size` bytes as the program writes it: a one-picture icon (22 bytes of header
  // and directory), the picture a PNG declaring `side` pixels, filled up with `fill`.
  static std::string icon_bytes(std::size_t size, char fill, std::uint32_t side = 1) {
    const std::string png = png_head(side);
    return png_to_ico(png + std::string(size - 22 - png.size(), fill));
  }
  // An icon file listing a 16-pixel bitmap first and `png` second, so the PNG is not at byte 22.
  static std::string two_picture_icon(const std::string& png) {
    // Appends the lowest `bytes` bytes of `v`, lowest first, as the icon format stores its
    // numbers.
    const auto le = [](std::string& out, std::uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    const std::string bitmap(40, 'b');
    std::string out;
    le(out, 0, 2);
    le(out, 1, 2);
    le(out, 2, 2);
    out += std::string("\x10\x10\0\0", 4);
    le(out, 1, 2);
    le(out, 32, 2);
    le(out, static_cast<std::uint32_t>(bitmap.size()), 4);
    // Picture data starts after the 6-byte header and two 16-byte entries, at 38; the PNG follows
    // the 40-byte bitmap, at 78.
    le(out, 6 + 2 * 16, 4);
    out += std::string(4, '\0');
    le(out, 1, 2);
    le(out, 32, 2);
    le(out, static_cast<std::uint32_t>(png.size()), 4);
    le(out, static_cast<std::uint32_t>(6 + 2 * 16 + bitmap.size()), 4);
    return out + bitmap + png;
  }
};

TEST_F(ShortcutIcon, TheNewestIconOfTheInstanceGivesItsPicture) {
  write_text(shortcuts() / "ab12.ico", icon_bytes(70, 'a'));
  write_text(shortcuts() / "ab12-0123456789.ico", icon_bytes(80, 'b'));
  write_text(shortcuts() / "ab123.ico", icon_bytes(90, 'c'));      // another instance
  write_text(shortcuts() / "ab12-x.png", icon_bytes(90, 'd'));     // not an icon
  write_text(shortcuts() / "xab12.ico", icon_bytes(90, 'e'));      // not this instance
  write_text(shortcuts() / "ab12-acc1.ico", icon_bytes(90, 'f'));  // instance "ab12-acc1", not a hashed name
  // Times are set by hand so that the order of writing does not decide. The files that must not
  // match are newer than both right ones, so a name matched too loosely would win and fail the
  // test.
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(shortcuts() / "ab12.ico", now - std::chrono::hours(2));
  fs::last_write_time(shortcuts() / "ab12-0123456789.ico", now - std::chrono::hours(1));
  fs::last_write_time(shortcuts() / "ab123.ico", now);
  fs::last_write_time(shortcuts() / "xab12.ico", now);
  fs::last_write_time(shortcuts() / "ab12-acc1.ico", now);

  const auto png = shortcut_icon_png(std::vector<std::string>{"q", "--launch", "ab12"});
  ASSERT_TRUE(png);
  // The fill 'b' tells which file was chosen; dropping the 22 bytes before the picture leaves 58
  // of its 80.
  EXPECT_EQ(std::string(png->begin(), png->end()), icon_bytes(80, 'b').substr(22));
}

TEST_F(ShortcutIcon, ThePictureIsFoundThroughTheIconsDirectory) {
  const std::string png = png_head(32) + std::string(20, 'p');
  write_text(shortcuts() / "ab12.ico", two_picture_icon(png));
  const auto found = shortcut_icon_png(std::vector<std::string>{"q", "--launch", "ab12"});
  ASSERT_TRUE(found);
  // The 49-byte PNG lies at offset 78. Byte 22 is where the second directory entry begins, so a
  // fixed offset would return the wrong bytes.
  EXPECT_EQ(std::string(found->begin(), found->end()), png);
}

TEST_F(ShortcutIcon, APictureDeclaringMoreThanAnIconsSizeIsNeverDecoded) {
  using Args = std::vector<std::string>;
  struct Row {
    std::string bytes;
    bool shown;
  };
  // A side of 256 is the largest accepted and 0 is refused. All files are 80 bytes long, so the
  // file size cannot explain a refusal.
  const Row rows[] = {{icon_bytes(80, 'a', 256), true},
                      {icon_bytes(80, 'a', 257), false},
                      {icon_bytes(80, 'a', 30000), false},
                      {std::string(22, 'h') + std::string(58, 'x'), false},  // no PNG at all
                      {icon_bytes(80, 'a', 0), false}};
  for (const auto& r : rows) {
    write_text(shortcuts() / "ab12.ico", r.bytes);
    // The 24 bytes after the icon header run from the PNG signature through the declared height,
    // so a failure shows which size was tried.
    EXPECT_EQ(shortcut_icon_png(Args{"q", "--launch", "ab12"}).has_value(), r.shown) << r.bytes.substr(22, 24);
  }
}

TEST_F(ShortcutIcon, AnyFailureLeavesTheIconUnchanged) {
  write_text(shortcuts() / "short.ico", std::string(30, 'a'));
  write_text(shortcuts() / "long.ico", icon_bytes(55, 'a'));
  using Args = std::vector<std::string>;
  EXPECT_FALSE(shortcut_icon_png(Args{"q"}));
  EXPECT_FALSE(shortcut_icon_png(Args{"q", "--launch"}));
  EXPECT_FALSE(shortcut_icon_png(Args{"q", "--launch", "short"}));
  EXPECT_FALSE(shortcut_icon_png(Args{"q", "--launch", "missing"}));
  // This path leads to long.ico, which loads under its plain name below, so the refusal comes from
  // the id and not from the file.
  EXPECT_FALSE(shortcut_icon_png(Args{"q", "--launch", "../shortcuts/long"}));
  EXPECT_FALSE(shortcut_icon_png(Args{"q", "--launch", ".."}));
  ASSERT_TRUE(shortcut_icon_png(Args{"q", "--launch", "long"}));
  // The file is 55 bytes, less 22 before the picture.
  EXPECT_EQ(shortcut_icon_png(Args{"q", "--launch", "long"})->size(), 33u);
  // A folder that does not exist gives an empty result, not an exception.
  EXPECT_FALSE(find_instance_icons(home.root() / "nowhere", "long"));
}

}  // namespace
}  // namespace qm
