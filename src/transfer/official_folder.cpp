/*
 * Derives the official launcher's paths from the roaming folder variable and tests what is on disk
 * there. official_folder_path only joins names; official_game_dir adds the check that the folder
 * exists, while official_profile_file leaves checking to its caller.
 */
#include "transfer/official_folder.hpp"

#include "platform/environment_folders.hpp"
#include "platform/platform.hpp"
#include "transfer/launcher_files.hpp"

namespace qm {

std::optional<fs::path> official_folder_path() {
  const auto roaming = platform::app_data_variable();
  if (!roaming) return std::nullopt;
  return *roaming / ".minecraft";
}

std::optional<fs::path> official_game_dir() {
  auto dir = official_folder_path();
  if (!dir || !leads_to_folder(*dir)) return std::nullopt;
  return dir;
}

bool has_sign_in_file(const fs::path& official) {
  for (const char* name :
       {"launcher_accounts.json", "launcher_msa_credentials.bin", "launcher_accounts_microsoft_store.json"}) {
    // One match is enough, so the remaining names are not examined.
    if (is_file(official / name)) return true;
  }
  return false;
}

bool lunar_client_installed() {
  const auto profile = platform::user_profile_variable();
  return profile && leads_to_folder(*profile / ".lunarclient");
}

std::optional<fs::path> official_profile_file() {
  auto dir = official_folder_path();
  if (!dir) return std::nullopt;
  return *dir / "launcher_profiles.json";
}

}  // namespace qm
