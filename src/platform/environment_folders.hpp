#pragma once
// The folders the environment names, read afresh, for work that an unset variable leaves out (the
// scan of other launchers, the archive's Downloads folder): nullopt when the variable is not set,
// never the folder the system reports instead (roaming_app_data and user_profile answer with that).
// APPDATA and USERPROFILE on Windows; here, where the variables are rarely set, the same folders as
// roaming_app_data and user_profile.
#include <filesystem>
#include <optional>

namespace qm::platform {

[[nodiscard]] std::optional<std::filesystem::path> app_data_variable();
[[nodiscard]] std::optional<std::filesystem::path> user_profile_variable();

}  // namespace qm::platform
