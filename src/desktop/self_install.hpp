#pragma once
// The first-start installation: a start without arguments from anywhere but the install folder
// copies the program there, points the launcher's links at the copy, starts it and ends.
#include <filesystem>
#include <optional>

namespace qm {

namespace fs = std::filesystem;

// The installed program under `local_app_data`: "Programs", "Quillmora" and the program's name.
[[nodiscard]] fs::path installed_program(const fs::path& local_app_data);

// Installs `program` and starts the installed copy; true when it handed over (this process then
// ends with exit code 0). False in every other case, also when a newer version is installed there
// already (it is not replaced; this copy runs from where it is). Never fails.
[[nodiscard]] bool self_install(const fs::path& program, const std::optional<fs::path>& local_app_data);

// The start-up hook: self_install of the running program under the user's local data folder.
[[nodiscard]] bool first_start_install();

}  // namespace qm
