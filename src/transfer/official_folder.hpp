#pragma once
// The official launcher's game folder and its sign-in files.
#include <filesystem>
#include <optional>

namespace qm {

namespace fs = std::filesystem;

// %APPDATA%\.minecraft as joined, whether or not it exists; none when APPDATA is unknown.
[[nodiscard]] std::optional<fs::path> official_folder_path();

// %APPDATA%\.minecraft when it is a folder (links followed).
[[nodiscard]] std::optional<fs::path> official_game_dir();

// Whether the official launcher ever signed in there: one of its account files is a file.
[[nodiscard]] bool has_sign_in_file(const fs::path& official);

// Whether Lunar Client, which plays in the official folder, is installed: %USERPROFILE%\.lunarclient
// is a folder.
[[nodiscard]] bool lunar_client_installed();

// %APPDATA%\.minecraft\launcher_profiles.json as joined.
[[nodiscard]] std::optional<fs::path> official_profile_file();

}  // namespace qm
