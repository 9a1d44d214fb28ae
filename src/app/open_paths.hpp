#pragma once
// Opening files and folders of the data folder in the system's file manager. Paths from the pages
// are resolved first (links and ".." included) and must then lie inside the data folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

namespace fs = std::filesystem;

// The canonical form of `path` when it lies inside the data folder, or is a file read through a
// folder the player linked inside an instance. "File not found" when it cannot be resolved, "Not
// allowed" when it lies outside; the data folder's own failures.
[[nodiscard]] fs::path checked_data_path(std::string_view path);

// Opens a file of the data folder with its default program.
void open_file(std::string_view path);

// Shows a file of the data folder selected in the file manager. An existing shortcut file
// (".lnk") may lie anywhere: shortcuts live on the desktop and in the Start menu.
void reveal_path(std::string_view path);

// Opens the data folder (no id) or an instance folder, creating it; replies its path as text.
[[nodiscard]] std::string open_folder(const std::optional<std::string>& instance_id);

}  // namespace qm
