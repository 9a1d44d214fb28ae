#pragma once
// Instance shortcuts: creating them, listing the launcher's links, acting on one of them, their
// icon files and their taskbar identity.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace qm {

struct ShortcutRequest {
  std::string instance_id;
  std::string name;
  std::string icon_png_base64;
  bool desktop = false;
  bool start_menu = false;
  std::optional<std::string> join;
  std::optional<std::string> account;
};

// Letters and digits of any script, the blank, "-" and "_"; trimmed; "Quillmora instance" when
// nothing is left.
[[nodiscard]] std::string sanitize_shortcut_name(std::string_view name);

// A link name for a rename: control characters and \ / : * ? " < > | removed, trimmed, trailing
// dots removed. Empty when nothing is left.
[[nodiscard]] std::string sanitize_link_name(std::string_view name);

// Whether a line the shortcut job printed names a link it made: an absolute path of a link file
// of this system's kind (link_extension), right in one of `folders` (where the job makes them),
// that is there and is no symbolic link.
[[nodiscard]] bool is_made_link(std::string_view line, const std::vector<std::filesystem::path>& folders);

// Makes the shortcuts and returns the paths of the links made, desktop first. A job that did not
// make the link of every place asked in this run (a link an earlier run left counts for nothing)
// fails with what it printed, naming the links it made and those it did not.
[[nodiscard]] std::vector<std::string> create_instance_shortcut(const ShortcutRequest& request);

// Gives the instance's shortcuts a fresh icon file from the one they have; false when the
// instance has none.
[[nodiscard]] bool reissue_shortcut_icon(std::string_view instance_id);

// Gives the instance's shortcuts a new icon from a PNG; false (without looking at the PNG) when
// the instance never had a shortcut icon.
[[nodiscard]] bool refresh_shortcut_icon(std::string_view instance_id, std::string_view icon_png_base64);

// The launcher's instance shortcuts as {path, name, where, args, icon} records.
[[nodiscard]] Json list_launcher_shortcuts();

// One action ("delete", "reveal", "rename", "account", "icon") on a listed shortcut.
[[nodiscard]] std::string run_shortcut_action(std::string_view path, std::string_view action, std::string_view arg);

// Writes the taskbar mode and stamps every listed shortcut again; the number of links stamped.
[[nodiscard]] std::size_t set_taskbar_mode(bool separate);

}  // namespace qm
