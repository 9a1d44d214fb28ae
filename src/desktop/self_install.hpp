#pragma once
// The first-start installation: a start without arguments from anywhere but the install folder
// copies the program there, points the launcher's links at the copy, starts it and ends.
#include <filesystem>
#include <optional>
#include <string>

namespace qm {

namespace fs = std::filesystem;

// The installed program under `local_app_data`: "Programs", "Quillmora" and the program's name.
// Set to "1" for the installed copy this one starts in its place: that copy waits for this one to
// let go of the data folder's lock instead of handing its start back to it.
inline constexpr const char* kTakesOverVariable = "QM_TAKES_OVER";

[[nodiscard]] fs::path installed_program(const fs::path& local_app_data);

// The file beside it that names the installed version ("quillmora.version").
[[nodiscard]] fs::path installed_version_file(const fs::path& local_app_data);

// Installs `program` and starts the installed copy; true when it handed over (this process then
// ends with exit code 0). False in every other case. A newer version installed there already is
// replaced only with `over_newer`; without it this copy runs from where it is and the newer
// version is kept for the pages to ask about (`newer_installed`). With `in_place` the installed
// copy replaces this process where the system allows it (Linux) and this call does not return.
// Never fails.
[[nodiscard]] bool self_install(const fs::path& program, const std::optional<fs::path>& local_app_data,
                                bool over_newer = false, bool in_place = false);

// The start-up hook: self_install of the running program under the user's local data folder.
[[nodiscard]] bool first_start_install();

// The version of the program found installed at this start when it is newer than this one and
// was therefore left in place; nullopt otherwise.
[[nodiscard]] std::optional<std::string> newer_installed();

// The player's answer to that question: installs this program over the newer one and starts it;
// true when it handed over (the caller then ends this process). Throws qm::Error when there is
// nothing to replace or the copy could not be made.
[[nodiscard]] bool install_over_newer();

}  // namespace qm
