#pragma once
// The icon files that shortcuts point to: a PNG wrapped into a one-image ICO, named after a hash
// of its content so that the shell, which caches pictures by file name, shows a new one at once.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

namespace fs = std::filesystem;

// The PNG bytes wrapped unchanged into a one-image icon file.
[[nodiscard]] std::string png_to_ico(std::string_view png);

// The first 5 bytes of the SHA-512 digest of `bytes` as 10 lower-case hexadecimal digits.
[[nodiscard]] std::string icon_hash(std::string_view bytes);

// Whether a file name is an icon file of the instance: exactly "<id>.ico", or "<id>-<10 hex
// digits>.ico" (the hashed form; exact, so that "<id>-x.ico" of an instance "<id>-x" is not taken).
[[nodiscard]] bool is_instance_icon_name(std::string_view name, std::string_view instance_id);

// The instance's current icon file in `folder`: the one written last (of equal times, the first
// listed); nullopt when there is none or the folder cannot be listed.
[[nodiscard]] std::optional<fs::path> find_instance_icons(const fs::path& folder, std::string_view instance_id);

// Writes the instance's new icon file, points its shortcuts at it (update-shortcut-icons.ps1),
// keeps the three newest icon files of the instance and asks the shell to refresh its pictures.
// Returns the new file's path; throws qm::Error with the failure's text.
fs::path update_shortcut_icons(std::string_view instance_id, std::string_view ico);

// Deletes a picture file of the shortcuts folder with the PNG copy the desktop may have beside it.
void remove_icon_file(const fs::path& file);

}  // namespace qm
