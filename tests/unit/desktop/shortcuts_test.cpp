// Instance shortcuts on this system: ".desktop" launchers in the desktop and applications
// folders, their icons, the listing and every action of the shortcut manager, the taskbar mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "core/error.hpp"
#include "core/utf8_text.hpp"
#include "desktop/icons.hpp"
#include "desktop/shell_jobs.hpp"
#include "desktop/shortcuts.hpp"
#include "desktop_fixture.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/platform.hpp"
#include "support/links.hpp"

namespace qm {
namespace {

using test::read_text;
using test::write_text;

// Returns the value of a "key=value" line, or an empty string when there is no such line. The
// search starts at the newline before the key, so a key on the very first line is not found and
// "Icon" cannot match inside a longer key. The value begins after the newline, the key and the
// equals sign: "Exec" found at 15 has its value at 15 + 4 + 2 = 21. On a last line without a
// newline the count is larger than the text, and substr stops at the end.
std::string line_of(const std::string& text, std::string_view key) {
  const auto at = text.find("\n" + std::string(key) + "=");
  if (at == std::string::npos) return "";
  const auto start = at + key.size() + 2;
  return text.substr(start, text.find('\n', start) - start);
}

class Shortcuts : public test::DesktopTest {};

// An ICO file with one picture is a 6-byte header and one 16-byte directory entry, then the
// picture, so the PNG starts at byte 22. The checks go through these fields in file order. The
// sample carries no real image data, so none of the expected fields depends on decoding it.
TEST(Icons, IcoWrapsThePngUnchanged) {
  const std::string png = "\x89PNG\r\n\x1a\nrest";
  const std::string ico = png_to_ico(png);
  ASSERT_EQ(ico.size(), 22 + png.size());
  // Reserved 0, type 1 for an icon, one picture, each as a 16-bit little-endian number. The
  // explicit length is needed because the text holds zero bytes, at which a plain literal would
  // end.
  EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\1\0\1\0", 6));
  // Width, height, palette size and a reserved byte. One byte cannot hold 256, so the format uses
  // 0 for a side of 256 pixels.
  EXPECT_EQ(ico.substr(6, 4), std::string("\0\0\0\0", 4));
  // One colour plane and 32 (0x20) bits per pixel.
  EXPECT_EQ(ico.substr(10, 4), std::string("\1\0\x20\0", 4));
  // The length of the PNG: 8 signature bytes and the 4 of "rest" make 12, or 0x0c.
  EXPECT_EQ(ico.substr(14, 4), std::string("\x0c\0\0\0", 4));
  // The offset of the PNG from the start of the file: 6 + 16 = 22, or 0x16.
  EXPECT_EQ(ico.substr(18, 4), std::string("\x16\0\0\0", 4));
  EXPECT_EQ(ico.substr(22), png);
  // SHA-512("abc") begins ddaf35a193.
  EXPECT_EQ(icon_hash("abc"), "ddaf35a193");
}

// A name belongs to an instance when it is the id followed by ".ico", or by a hyphen, ten
// lower-case hexadecimal digits and ".ico". The refused rows each miss this in one way, such as
// eleven digits, capitals, or "ab123", an id that merely begins with "ab12". Pruning goes by
// instance, so a looser match could delete another instance's icons.
TEST(Icons, InstanceIconNamesAreExact) {
  struct Row {
    const char* name;
    bool ok;
  };
  const Row rows[] = {{"ab12.ico", true},
                      {"ab12-0123456789.ico", true},
                      {"ab12-abcdefabcd.ico", true},
                      {"ab12-x.ico", false},
                      {"ab12-ABCDEFABCD.ico", false},
                      {"ab12-0123456789.ICO", false},
                      {"ab123.ico", false},
                      {"ab12-01234567890.ico", false},
                      {"ab12-0123456789.png", false},
                      {"shortcut-0123456789.ico", false}};
  for (const auto& r : rows) EXPECT_EQ(is_instance_icon_name(r.name, "ab12"), r.ok) << r.name;
}

TEST_F(Shortcuts, FindsTheNewestIconAndTheFirstListedOfEqualTimes) {
  // Without an icon the result is empty, which callers must test before using the path.
  EXPECT_FALSE(find_instance_icons(shortcuts(), "ab12"));
  write_text(shortcuts() / "ab12-0000000000.ico", "a");
  write_text(shortcuts() / "ab12-1111111111.ico", "b");
  write_text(shortcuts() / "other-2222222222.ico", "c");
  const auto t = fs::file_time_type::clock::now();
  // Both files get the very same time, since two writes in a row may or may not differ by the
  // clock.
  fs::last_write_time(shortcuts() / "ab12-0000000000.ico", t);
  fs::last_write_time(shortcuts() / "ab12-1111111111.ico", t);
  const auto tie = find_instance_icons(shortcuts(), "ab12");
  ASSERT_TRUE(tie);
  // Of equal times the one the listing gives first.
  std::vector<std::string> listed;
  // The order of a directory listing is up to the file system, so the expected winner is read from
  // a listing here instead of being written down.
  for (const auto& e : fs::directory_iterator(shortcuts())) {
    if (is_instance_icon_name(e.path().filename().string(), "ab12")) listed.push_back(e.path().filename().string());
  }
  EXPECT_EQ(tie->filename(), listed.front());
  // Five seconds is more than the coarse time steps of some file systems, so the second file is
  // clearly the newer one wherever the listing puts it.
  fs::last_write_time(shortcuts() / "ab12-1111111111.ico", t + std::chrono::seconds(5));
  EXPECT_EQ(find_instance_icons(shortcuts(), "ab12")->filename(), "ab12-1111111111.ico");
}

// Values not given to create() come from its defaults, seen here as the name "My World", the id
// "ab12cd34" and the picture kPng. The reply holds the paths made, the desktop first and then the
// applications folder.
TEST_F(Shortcuts, CreateMakesLaunchersThatStartTheInstance) {
  const Reply r = create({{"join", "play.example.net:25565"}, {"account", "acc9"}});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.value.size(), 2u);
  const fs::path on_desktop = desktop() / "My World.desktop";
  EXPECT_EQ(r.value[0], on_desktop.string());
  EXPECT_EQ(r.value[1], (applications() / "My World.desktop").string());

  const std::string text = read_text(on_desktop);
  // The launchers start the program that is running when they are made, which in this test is the
  // test program itself.
  const std::string exe = platform::current_exe()->string();
  EXPECT_EQ(line_of(text, "Exec"), exe + " --launch ab12cd34 --join play.example.net:25565 --account acc9");
  EXPECT_EQ(line_of(text, "Name"), "My World");
  EXPECT_EQ(line_of(text, "Comment"), "Launch My World with Quillmora");
  // The account is left out of the window class although the launcher has one: it is added in the
  // "separate" taskbar mode, which is not set here.
  EXPECT_EQ(line_of(text, "StartupWMClass"), "Quillmora.ab12cd34");
  // The icon file carries its content hash; the launcher names its PNG beside it.
  const std::string ico = png_to_ico(test::kPng);
  // The hash is taken over the finished ICO bytes, not over the PNG inside. New content therefore
  // gets a new file name.
  const fs::path icon = shortcuts() / ("ab12cd34-" + icon_hash(ico) + ".ico");
  EXPECT_EQ(read_text(icon), ico);
  EXPECT_EQ(line_of(text, "Icon"), fs::path(icon).replace_extension(".png").string());
  EXPECT_EQ(read_text(fs::path(icon).replace_extension(".png")), test::kPng);
  EXPECT_NE(fs::status(on_desktop).permissions() & fs::perms::owner_exec, fs::perms::none);

  // The listing finds both, desktop first.
  const Reply list = call("list_shortcuts");
  ASSERT_TRUE(list.ok) << list.error;
  ASSERT_EQ(list.value.size(), 2u);
  EXPECT_EQ(list.value[0]["path"], on_desktop.string());
  EXPECT_EQ(list.value[0]["name"], "My World");
  EXPECT_EQ(list.value[0]["where"], "Desktop");
  // The listing gives the arguments without the program path.
  EXPECT_EQ(list.value[0]["args"], "--launch ab12cd34 --join play.example.net:25565 --account acc9");
  EXPECT_EQ(list.value[1]["where"], "Start menu");
}

// The desktop launcher is made, then the applications menu cannot take its own: the failure
// names the launcher that was made and the one that was not, and a second try replaces it rather
// than adding a copy.
TEST_F(Shortcuts, ACreateThatFailsHalfwayNamesWhatItMade) {
  fs::create_directories(applications().parent_path());
  // A plain file stands where the applications folder should be, so no launcher can be written
  // below it. Its parent folder has to exist first.
  write_text(applications(), "not a folder");
  const std::string err = test::error_of(create());
  const fs::path on_desktop = desktop() / "My World.desktop";
  EXPECT_TRUE(err.starts_with("Could not create the shortcut: ")) << err;
  // The text names both paths in full, so the player can tell which launcher is already there.
  EXPECT_TRUE(err.ends_with(" (already made: " + on_desktop.string() +
                            "; not made: " + (applications() / "My World.desktop").string() + ")"))
      << err;
  EXPECT_TRUE(fs::exists(on_desktop));
  // With the blocking file gone the folder can be made, and the second try succeeds.
  fs::remove(applications());
  ASSERT_TRUE(create().ok);
  // Two and not three: the desktop launcher left by the failed try was written over under the same
  // name.
  EXPECT_EQ(call("list_shortcuts").value.size(), 2u);
}

// Only a link file of this system's kind, right in a folder the job makes them in, counts as a
// made shortcut: never any other file that is there, one elsewhere, a folder, or a symbolic link.
TEST_F(Shortcuts, OnlyALinkInTheJobsFoldersCountsAsMade) {
  // Builds a file name with this platform's link extension, so the rows below do not depend on one
  // fixed ending.
  const auto link = [](const char* name) { return std::string(name) + std::string(platform::link_extension()); };
  // The link ending in capitals: another kind of name than the job writes.
  std::string upper = link("Upper");
  // The whole name is raised, extension included. The cast to unsigned char is needed because
  // toupper is undefined for negative values.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  const fs::path made = desktop() / link("My World");
  write_text(made, "[Desktop Entry]\n");
  write_text(applications() / link("My World"), "[Desktop Entry]\n");
  write_text(shortcuts() / link("Elsewhere"), "[Desktop Entry]\n");
  write_text(desktop() / "notes.txt", "text");
  write_text(desktop() / upper, "[Desktop Entry]\n");
  write_text(desktop() / "sub" / link("Deep"), "[Desktop Entry]\n");
  fs::create_directories(desktop() / link("Folder"));
  // The symbolic link sits in an allowed folder, has the right ending and points at an existing
  // link file, so being a symbolic link is what rules it out.
  test::make_link(shortcuts() / link("Elsewhere"), desktop() / link("Pointer"));
  const std::vector<fs::path> both = {desktop(), applications()};
  struct Row {
    std::string line;
    bool made;
  };
  // The accepted rows include one written through "sub/..", so the folder is compared after the
  // path is resolved and not as text. The refused rows cover a wrong folder, wrong ending,
  // subfolder, directory, symbolic link, missing file, bare extension, relative name, empty line
  // and the folder itself.
  const Row rows[] = {
      {made.string(), true},
      {(applications() / link("My World")).string(), true},
      {(desktop() / "sub" / ".." / link("My World")).string(), true},
      {"/etc/hostname", false},
      {(home.root() / "hostname").string(), false},
      {(shortcuts() / link("Elsewhere")).string(), false},
      {(desktop() / "notes.txt").string(), false},
      {(desktop() / upper).string(), false},
      {(desktop() / "sub" / link("Deep")).string(), false},
      {(desktop() / link("Folder")).string(), false},
      {(desktop() / link("Pointer")).string(), false},
      {(desktop() / link("Gone")).string(), false},
      {(desktop() / link("")).string(), false},
      {link("My World"), false},
      {"", false},
      {desktop().string(), false},
  };
  // The file is made so that its row is refused for its place and ending, not for being absent.
  write_text(home.root() / "hostname", "host");
  for (const auto& r : rows) EXPECT_EQ(is_made_link(r.line, both), r.made) << r.line;
  // A folder the job was not asked to make links in.
  EXPECT_FALSE(is_made_link((applications() / link("My World")).string(), {desktop()}));
  // With no folders given, even a proper link is not counted.
  EXPECT_FALSE(is_made_link(made.string(), {}));
}

TEST_F(Shortcuts, CreateChecksItsInputs) {
  struct Row {
    Json changes;
    std::string error;
  };
  // The lengths sit just past the limits: 101 characters for an address, where 100 pass below, and
  // 41 for an account. The bracketed rows fail on port 0 and on a missing colon before the port,
  // and "1::2::3" on its second "::", which an IPv6 address may hold once.
  const std::vector<Row> rows = {
      {{{"join", std::string(101, 'a')}}, "Invalid server address"},
      {{{"join", "a/b"}}, "Invalid server address"},
      {{{"join", "a b"}}, "Invalid server address"},
      // An address that would read as a switch on the shortcut's command line.
      {{{"join", "--uninstall"}}, "Invalid server address"},
      {{{"join", "-x"}}, "Invalid server address"},
      {{{"join", "[::1]:0"}}, "Invalid server address"},
      {{{"join", "[::1]25570"}}, "Invalid server address"},
      {{{"join", "1::2::3"}}, "Invalid server address"},
      {{{"account", std::string(41, 'a')}}, "Invalid account"},
      {{{"account", "a_b"}}, "Invalid account"},
      {{{"account", "a;rm -rf"}}, "Invalid account"},
  };
  for (const auto& r : rows) EXPECT_EQ(test::error_of(create(r.changes)), r.error) << r.changes.dump();
  EXPECT_NE(test::error_of(create({{"iconPng", "not base64!"}})), "");
  // The desktop folder itself is still absent, so the inputs are checked before anything is
  // created.
  EXPECT_FALSE(fs::exists(desktop()));
  // A hundred allowed characters and an empty join are fine.
  EXPECT_TRUE(took_inputs(create({{"join", std::string(100, 'a')}})));
  const Reply empty_join = create({{"join", ""}, {"account", ""}});
  ASSERT_TRUE(took_inputs(empty_join)) << empty_join.error;
  // An empty address means no address. Writing "--join" with nothing after it would leave the
  // switch without its value.
  EXPECT_EQ(read_text(desktop() / "My World.desktop").find("--join"), std::string::npos);
  // An IPv6 address names a server in every form the server list takes: the launcher joins it.
  for (const std::string join : {"2001:db8::1", "[::1]:25570"}) {
    ASSERT_TRUE(took_inputs(create({{"join", join}}))) << join;
#ifndef _WIN32
    // (On Windows the link is the script's: the Linux launcher file is read here.)
    EXPECT_EQ(line_of(read_text(desktop() / "My World.desktop"), "Exec"),
              platform::current_exe()->string() + " --launch ab12cd34 --join " + join);
    // Entry 0 is the desktop launcher, which each turn of the loop writes again under the same
    // name.
    EXPECT_EQ(call("list_shortcuts").value[0]["args"], "--launch ab12cd34 --join " + join);
#endif
  }
}

TEST_F(Shortcuts, OnlyLettersAndDigitsMakeAnIdThatGoesIntoACommandLine) {
  // The id is put after "--launch" without quotes, so "abc --uninstall" would become the id "abc"
  // and a second switch. A quote, a line break, path parts and letters outside ASCII are refused
  // in the same way.
  const std::vector<std::string> ids = {"abc --uninstall",
                                        "x --account evil --join bad.host",
                                        "a-b",
                                        "a_b",
                                        "",
                                        " ab12",
                                        "ab\n12",
                                        "ab\"12",
                                        "\xC3\xA9t\xC3\xA9",
                                        "..",
                                        "../x"};
  for (const auto& id : ids) {
    // The id repeated as every refused name is: control characters shown as U+FFFD.
    const std::string refused = "invalid name: " + printable_text(id);
    EXPECT_EQ(test::error_of(create({{"instanceId", id}})), refused) << id;
    EXPECT_EQ(test::error_of(call("reissue_shortcut_icon", {{"instanceId", id}})), refused) << id;
    // The picture sent here is a good one, so the error can come from the id alone.
    EXPECT_EQ(
        test::error_of(call("refresh_shortcut_icon", {{"instanceId", id}, {"iconPng", base64_encode(test::kPng)}})),
        refused)
        << id;
  }
  // A refused id leaves no trace, not even the folders.
  EXPECT_FALSE(fs::exists(desktop()));
  EXPECT_FALSE(fs::exists(applications()));
  // Letters of both cases and digits may be mixed.
  EXPECT_TRUE(took_inputs(create({{"instanceId", "AbC09xyz"}})));
}

// The size limit and the PNG check apply on each way a picture comes in: create, refresh, reissue
// of an icon file on disk, and the manager's icon action. The steps build on each other, so their
// order matters.
TEST_F(Shortcuts, PicturesAreIconSizedPngs) {
  const std::string too_big = "Shortcut pictures must be at most 256 by 256 pixels";
  const std::string not_png = "That picture is not valid";
  EXPECT_EQ(test::error_of(create({{"iconPng", base64_encode(test::png_declaring(30000))}})), too_big);
  // 257 is the first size refused; 256 is accepted further down.
  EXPECT_EQ(test::error_of(create({{"iconPng", base64_encode(test::png_declaring(257))}})), too_big);
  EXPECT_EQ(test::error_of(create({{"iconPng", base64_encode("GIF89a not a png")}})), not_png);
  // A picture cut short, one without pixels, one with a damaged chunk: no picture at all.
  const std::string whole = test::png_declaring(64);
  std::string damaged = whole;
  // One flipped bit keeps the length the same. The 8-byte signature and the 25-byte IHDR chunk end
  // at byte 33, so byte 40 is the last letter of the next chunk's type, which that chunk's
  // checksum covers.
  damaged[40] ^= 1;
  for (const std::string& broken :
       {whole.substr(0, whole.size() - 5), test::png_declaring(0), test::kPng.substr(0, 40), damaged}) {
    EXPECT_EQ(test::error_of(create({{"iconPng", base64_encode(broken)}})), not_png) << broken.size();
  }
  EXPECT_FALSE(fs::exists(desktop()));
  // The folder may exist after a refusal, but no icon file may be left in it.
  EXPECT_FALSE(fs::exists(shortcuts()) && !fs::is_empty(shortcuts()));
  // This is the largest size allowed. The call also leaves the icon file that the refreshes below
  // need, because a refresh without one does nothing and returns false.
  ASSERT_TRUE(create({{"iconPng", base64_encode(test::png_declaring(256))}, {"startMenu", false}}).ok);

  const auto refresh = [&](const std::string& png) {
    return call("refresh_shortcut_icon", {{"instanceId", "ab12cd34"}, {"iconPng", base64_encode(png)}});
  };
  // The icon file in place does not loosen the checks: a bad picture is an error here, not a quiet
  // false.
  EXPECT_EQ(test::error_of(refresh(test::png_declaring(30000))), too_big);
  EXPECT_EQ(test::error_of(refresh("not a png")), not_png);
  EXPECT_EQ(refresh(test::kPng).value, true);

  // An icon file left by an older build declaring a huge picture, or reached through a link, is
  // not taken up again.
  const fs::path current = shortcuts() / "ab12cd34.ico";
  // Clears the instance's icon files, ICO and PNG alike, so that the file written next is the one
  // the reissue finds.
  for (const auto& f : fs::directory_iterator(shortcuts())) {
    if (f.path().filename().string().starts_with("ab12cd34")) fs::remove(f.path());
  }
  write_text(current, png_to_ico(test::png_declaring(30000)));
  // The declared size is read from the PNG inside the ICO, so a wrapped picture meets the same
  // limit.
  EXPECT_EQ(test::error_of(call("reissue_shortcut_icon", {{"instanceId", "ab12cd34"}})), too_big);
  write_text(home.root() / "elsewhere.ico", png_to_ico(test::kPng));
  // A symbolic link cannot be created over an existing file, so the old one goes first.
  fs::remove(current);
  fs::create_symlink(home.root() / "elsewhere.ico", current);
  // The link's target is a good icon, so the refusal is about the link and not the content.
  EXPECT_NE(test::error_of(call("reissue_shortcut_icon", {{"instanceId", "ab12cd34"}})), "");
  fs::remove(current);
  write_text(current, png_to_ico(test::kPng));
  // The same good content as a regular file is taken up, which shows that the name and the picture
  // were not what failed before.
  EXPECT_EQ(call("reissue_shortcut_icon", {{"instanceId", "ab12cd34"}}).value, true);

  const std::string path = (desktop() / "My World.desktop").string();
  const auto icon = [&](const std::string& png) {
    return call("manage_shortcut", {{"path", path}, {"action", "icon"}, {"arg", base64_encode(png)}});
  };
  const std::string before = read_text(path);
  EXPECT_EQ(test::error_of(icon(test::png_declaring(30000))), too_big);
  EXPECT_EQ(test::error_of(icon("not a png")), not_png);
  // A refused picture leaves the launcher unchanged byte for byte.
  EXPECT_EQ(read_text(path), before);
}

TEST_F(Shortcuts, NamesAreFilteredAndNothingIsCreatedWithoutAPlace) {
  // When no allowed character remains, a fixed name is used, so the file name is not empty.
  EXPECT_EQ(sanitize_shortcut_name("..!?"), "Quillmora instance");
  // Dots are dropped and outer spaces trimmed, while inner spaces and the hyphen stay.
  EXPECT_EQ(sanitize_shortcut_name("  Skyblock - play.hypixel.net "), "Skyblock - playhypixelnet");
  // Letters outside ASCII and the underscore are kept. The symbol at the end is dropped, and the
  // space before it goes too.
  EXPECT_EQ(sanitize_shortcut_name("Welt \xC3\xBC_1 \xE2\x9C\xA8"), "Welt \xC3\xBC_1");
  // Without its dots and slashes the name cannot lead out of the folder.
  EXPECT_EQ(sanitize_shortcut_name("../../etc/passwd"), "etcpasswd");
  const Reply r = create({{"name", "$(reboot)"}, {"desktop", false}, {"startMenu", false}});
  ASSERT_TRUE(r.ok);
  // With both places turned off the call succeeds with an empty list; it is no error.
  EXPECT_EQ(r.value, Json::array());
  ASSERT_TRUE(create({{"name", "..."}, {"startMenu", false}}).ok);
  EXPECT_TRUE(fs::exists(desktop() / "Quillmora instance.desktop"));
}

// One launcher is carried through all the actions, so each step starts from what the one before
// left. The applications launcher is turned off to keep a single entry in the listing.
TEST_F(Shortcuts, ManagerActions) {
  ASSERT_TRUE(create({{"join", "mc.example.org"}, {"account", "acc1"}, {"startMenu", false}}).ok);
  const std::string path = (desktop() / "My World.desktop").string();
  const auto act = [&](const std::string& p, const std::string& action, const std::string& arg) {
    return call("manage_shortcut", {{"path", p}, {"action", action}, {"arg", arg}});
  };

  EXPECT_EQ(test::error_of(act(path + "x", "delete", "")), "That shortcut was not found. Press Refresh");
  // The path must match a listed one in letter case as well.
  EXPECT_EQ(test::error_of(act((desktop() / "my world.desktop").string(), "delete", "")),
            "That shortcut was not found. Press Refresh");
  // Action names are compared exactly too. The path is a good one here, so the error is about the
  // action.
  EXPECT_EQ(test::error_of(act(path, "Delete", "")), "unknown action");

  // Account: replaced, then removed; a bad id is refused.
  ASSERT_EQ(act(path, "account", " acc2 ").value, "ok");
  EXPECT_EQ(line_of(read_text(path), "Exec"),
            platform::current_exe()->string() + " --launch ab12cd34 --join mc.example.org --account acc2");
  EXPECT_EQ(test::error_of(act(path, "account", "a_b")), "Invalid account");
  // An empty account is a valid request: it takes the switch out, where a malformed one is
  // refused.
  ASSERT_EQ(act(path, "account", "").value, "ok");
  EXPECT_EQ(line_of(read_text(path), "Exec"),
            platform::current_exe()->string() + " --launch ab12cd34 --join mc.example.org");

  // Icon: an icon-sized PNG; not Base64 is refused.
  EXPECT_EQ(test::error_of(act(path, "icon", "%%%")), "That picture is not valid");
  // The extra byte after the PNG is accepted, and it gives the picture a hash of its own, so the
  // file cannot be the icon made by create().
  ASSERT_EQ(act(path, "icon", base64_encode(test::kPng + "x")).value, "ok");
  const std::string ico = png_to_ico(test::kPng + "x");
  // The name starts with "shortcut-" instead of the instance id, so a picture chosen for one
  // shortcut does not count among the icon files of ab12cd34.
  const fs::path picture = shortcuts() / ("shortcut-" + icon_hash(ico) + ".ico");
  EXPECT_EQ(read_text(picture), ico);
  EXPECT_EQ(line_of(read_text(path), "Icon"), fs::path(picture).replace_extension(".png").string());

  // Rename: filtered, refused when empty or too long, never over another file.
  EXPECT_EQ(act(path, "rename", "My World").value, path);
  // The forbidden characters are dropped before the comparison, which leaves the present name
  // again.
  EXPECT_EQ(act(path, "rename", "My World<>|").value, path);
  const std::string bad = "Type a name (up to 80 letters, without \\ / : * ? \" < > |)";
  // 81 letters are one past the limit.
  EXPECT_EQ(test::error_of(act(path, "rename", std::string(81, 'a'))), bad);
  EXPECT_EQ(test::error_of(act(path, "rename", "...")), bad);
  // Control characters are dropped, and nothing is left for a name.
  EXPECT_EQ(test::error_of(act(path, "rename", "\x01\x7f")), bad);
  // This file is no launcher of the program, yet its name still counts as taken.
  write_text(desktop() / "Taken.desktop", "[Desktop Entry]\n");
  EXPECT_EQ(test::error_of(act(path, "rename", "Taken")), "A shortcut with that name already exists there");
  EXPECT_EQ(read_text(desktop() / "Taken.desktop"), "[Desktop Entry]\n");
  // A name that would hide the file is refused.
  for (const char* hidden : {".hidden", " ../Evil/Name. ", "/.x"})
    EXPECT_EQ(test::error_of(act(path, "rename", hidden)), bad);
  // The shown name changes with the file name.
  const Reply renamed = act(path, "rename", " Evil/Name.. ");
  // The slash and the dots and spaces at the ends fall away, so " Evil/Name.. " becomes
  // "EvilName". The steps after this one need the moved file, so the test stops if the rename
  // failed.
  ASSERT_TRUE(renamed.ok) << renamed.error;
  const std::string moved = (desktop() / "EvilName.desktop").string();
  EXPECT_EQ(renamed.value, moved);
  EXPECT_TRUE(fs::exists(moved));
  EXPECT_FALSE(fs::exists(path));
  // A desktop shows the Name line and not the file name, so both have to change together.
  EXPECT_EQ(line_of(read_text(moved), "Name"), "EvilName");
  EXPECT_EQ(call("list_shortcuts").value[0]["name"], "EvilName");

  // Reveal goes to the file manager; delete removes the file.
  EXPECT_EQ(act(moved, "reveal", "").value, "ok");
  EXPECT_EQ(act(moved, "delete", "").value, "deleted");
  EXPECT_FALSE(fs::exists(moved));
  EXPECT_EQ(call("list_shortcuts").value, Json::array());
}

TEST_F(Shortcuts, OnlyTheLaunchersOwnLinksAreListedAndActedOn) {
  // This one has the switch but starts another program. The next has the program but no
  // "--launch". A link must have both to be listed.
  write_text(desktop() / "Other.desktop", "[Desktop Entry]\nType=Application\nExec=/usr/bin/firefox --launch x\n");
  write_text(desktop() / "Plain.desktop", "[Desktop Entry]\nType=Application\nExec=/opt/quillmora\n");
  // In the file the path reads "/opt/My \\"Games\\"/quillmora", in quotes. Desktop entries are
  // unescaped twice: the doubled backslash becomes one, which then escapes the quote. The field
  // code %f is a placeholder for files and is left out of the arguments.
  write_text(desktop() / "Old.desktop",
             "[Desktop Entry]\nType=Application\nExec=\"/opt/My \\\\\"Games\\\\\"/quillmora\" --launch zz99 %f\n");
  // Two folders below the applications folder is still searched; the next file, three below, is
  // not.
  write_text(applications() / "a" / "b" / "Deep.desktop", "[Desktop Entry]\nExec=/opt/quillmora --launch deep2\n");
  write_text(applications() / "a" / "b" / "c" / "Deeper.desktop",
             "[Desktop Entry]\nExec=/opt/quillmora --launch deep3\n");
  const Reply list = call("list_shortcuts");
  ASSERT_TRUE(list.ok);
  ASSERT_EQ(list.value.size(), 2u) << list.value.dump();
  EXPECT_EQ(list.value[0]["name"], "Old");
  EXPECT_EQ(list.value[0]["args"], "--launch zz99");
  EXPECT_EQ(list.value[1]["name"], "Deep");
  // The file exists, but the manager acts on listed shortcuts alone. Otherwise a path sent by a
  // caller could delete a foreign launcher.
  EXPECT_EQ(test::error_of(call("manage_shortcut",
                                {{"path", (desktop() / "Other.desktop").string()}, {"action", "delete"}, {"arg", ""}})),
            "That shortcut was not found. Press Refresh");
  EXPECT_TRUE(fs::exists(desktop() / "Other.desktop"));
}

TEST_F(Shortcuts, TheListingReadsOnlyLauncherSizedFilesWithUtf8Names) {
  const std::string entry = "[Desktop Entry]\nType=Application\nExec=/opt/quillmora --launch ab12\n";
  write_text(desktop() / "Small.desktop", entry);
  // A launcher padded past any launcher's size is not read whole, nor listed.
  write_text(desktop() / "Huge.desktop", entry + "X-Pad=" + std::string(1 << 20, 'x') + "\n");
  // A name that is not UTF-8 could never be acted on: left out.
  write_text(desktop() / fs::path(std::string("Bad\xff\xfe.desktop")), entry);
  // The two unsuitable files are passed over without failing the listing, so one bad file does not
  // hide the good ones.
  const Reply list = call("list_shortcuts");
  ASSERT_TRUE(list.ok) << list.error;
  ASSERT_EQ(list.value.size(), 1u) << list.value.dump();
  EXPECT_EQ(list.value[0]["name"], "Small");
}

TEST_F(Shortcuts, TaskbarModeRestampsEveryShortcut) {
  // The count is of shortcuts stamped. There are none yet, but the mode is stored all the same and
  // applies to those made later.
  EXPECT_EQ(call("set_taskbar_mode", {{"separate", true}}).value, 0);
  EXPECT_EQ(read_text(home.data() / "taskbar-mode.txt"), "separate");
  ASSERT_TRUE(create({{"account", "acc7"}}).ok);
  ASSERT_TRUE(create({{"instanceId", "zz11"}, {"name", "Other"}, {"startMenu", false}}).ok);
  const fs::path with_account = desktop() / "My World.desktop";
  // In the separate mode the account is added to the window class, so two accounts of one instance
  // get different classes.
  EXPECT_EQ(line_of(read_text(with_account), "StartupWMClass"), "Quillmora.ab12cd34.acc7");
  // My World in both folders and Other on the desktop make three.
  EXPECT_EQ(call("set_taskbar_mode", {{"separate", false}}).value, 3);
  EXPECT_EQ(read_text(home.data() / "taskbar-mode.txt"), "together");
  EXPECT_EQ(line_of(read_text(with_account), "StartupWMClass"), "Quillmora.ab12cd34");
  // Other has no account, so its class has no account part to lose.
  EXPECT_EQ(line_of(read_text(desktop() / "Other.desktop"), "StartupWMClass"), "Quillmora.zz11");
  // The scripts read the mode without regard to case and white space.
  write_text(home.data() / "taskbar-mode.txt", " Separate\n");
  // Changing the account also writes the window class anew, by the mode read from the file at that
  // moment.
  ASSERT_EQ(call("manage_shortcut", {{"path", with_account.string()}, {"action", "account"}, {"arg", "acc8"}}).value,
            "ok");
  EXPECT_EQ(line_of(read_text(with_account), "StartupWMClass"), "Quillmora.ab12cd34.acc8");
}

// The restamping job skips a listed link deleted since it was listed (the command still counts
// it) and fails on a listed link it cannot read.
TEST_F(Shortcuts, RestampSkipsLinksDeletedSinceTheListing) {
  ASSERT_TRUE(create({{"startMenu", false}}).ok);
  const fs::path link = desktop() / "My World.desktop";
  const std::string gone = (desktop() / "Gone.desktop").string();
  // The mode is written straight to the file, because set_taskbar_mode would restamp the link
  // itself and leave nothing for the job to show.
  write_text(home.data() / "taskbar-mode.txt", "separate");
  // The list is one path per line. The missing link comes first, so the test also shows that the
  // job goes on to the next one.
  const NativeScriptRun ok = run_script_natively("shortcut-aumid.ps1", {{"QM_LIST", gone + "\n" + link.string()}});
  EXPECT_EQ(ok.status, 0) << ok.error_output;
  EXPECT_EQ(line_of(read_text(link), "StartupWMClass"), "Quillmora.ab12cd34");
  // Something that is no launcher file where a listed link was fails the job with its text.
  write_text(gone, "not a launcher");
  const NativeScriptRun bad = run_script_natively("shortcut-aumid.ps1", {{"QM_LIST", gone + "\n" + link.string()}});
  // The error output must name the path, since the list may hold many.
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.error_output.find(gone), std::string::npos) << bad.error_output;
}

// Reissue keeps the picture and moves it to its hashed name; refresh brings a new picture. Both
// repoint the instance's launchers and depend on an icon file being there already. The file times
// set below decide which files the pruning removes.
TEST_F(Shortcuts, IconUpdatesKeepTheThreeNewestFiles) {
  // No icon file yet: nothing happens, whatever the picture.
  EXPECT_EQ(call("refresh_shortcut_icon", {{"instanceId", "ab12cd34"}, {"iconPng", "!!"}}).value, false);
  EXPECT_EQ(call("reissue_shortcut_icon", {{"instanceId", "ab12cd34"}}).value, false);

  // An icon of the older naming moves to its hashed name and the launchers follow.
  const std::string old_ico = png_to_ico(test::kPng);
  write_text(shortcuts() / "ab12cd34.ico", old_ico);
  write_text(desktop() / "Mine.desktop",
             "[Desktop Entry]\nType=Application\nExec=/opt/quillmora --launch ab12cd34 --join a.b\nIcon=/x.png\n");
  // This id begins with the instance's id but is longer. A plain text search for "--launch
  // ab12cd34" would match it and change the wrong launcher.
  write_text(desktop() / "Prefix.desktop",
             "[Desktop Entry]\nType=Application\nExec=/opt/quillmora --launch ab12cd345\nIcon=/y.png\n");
  ASSERT_EQ(call("reissue_shortcut_icon", {{"instanceId", "ab12cd34"}}).value, true);
  const fs::path hashed = shortcuts() / ("ab12cd34-" + icon_hash(old_ico) + ".ico");
  EXPECT_EQ(read_text(hashed), old_ico);
  // The old file stays, as the instance has no more than three icon files at this point.
  EXPECT_TRUE(fs::exists(shortcuts() / "ab12cd34.ico"));
  EXPECT_EQ(line_of(read_text(desktop() / "Mine.desktop"), "Icon"),
            fs::path(hashed).replace_extension(".png").string());
  EXPECT_EQ(line_of(read_text(desktop() / "Prefix.desktop"), "Icon"), "/y.png");

  // Five files of the instance: an update leaves the three newest, the new one among them.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
  int n = 0;
  // The three files get base plus 1, 2 and 3 minutes. The two older ones follow at base and one
  // minute before it, which fixes the whole order from newest to oldest.
  for (const char* name : {"ab12cd34-0000000001.ico", "ab12cd34-0000000002.ico", "ab12cd34-0000000003.ico"}) {
    write_text(shortcuts() / name, "x");
    fs::last_write_time(shortcuts() / name, base + std::chrono::minutes(++n));
  }
  fs::last_write_time(shortcuts() / "ab12cd34.ico", base);
  fs::last_write_time(hashed, base - std::chrono::minutes(1));
  // Written just now, this file would be among the newest if it counted. It must neither be
  // deleted nor take one of the three places.
  write_text(shortcuts() / "ab12cd34-x.ico", "not this instance's");
  const std::string fresh = test::kPng + "new";
  // The new icon, 0000000003 and 0000000002 remain. 0000000001, the file of the older naming and
  // the first hashed one are removed.
  ASSERT_EQ(call("refresh_shortcut_icon", {{"instanceId", "ab12cd34"}, {"iconPng", base64_encode(fresh)}}).value, true);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(shortcuts())) {
    // The PNG files beside the icons are left out of the comparison.
    if (e.path().extension() == ".ico") left.push_back(e.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  const std::string made = "ab12cd34-" + icon_hash(png_to_ico(fresh)) + ".ico";
  std::vector<std::string> want = {"ab12cd34-0000000002.ico", "ab12cd34-0000000003.ico", "ab12cd34-x.ico", made};
  // Both lists are sorted, because the listing has no fixed order and the place of the new name
  // depends on its hash.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
}

}  // namespace
}  // namespace qm
