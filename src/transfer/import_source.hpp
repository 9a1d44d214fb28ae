#pragma once
// The check that a game folder named by the pages belongs to a launcher the program knows.
#include <filesystem>
#include <string_view>
#include <vector>

namespace qm {

namespace fs = std::filesystem;

inline constexpr std::string_view kSourceNotValid = "The source folder is not valid";
inline constexpr std::string_view kOnlyKnownLaunchers =
    "Quillmora only imports from the folders of known launchers (Prism, PolyMC, MultiMC, CurseForge, ATLauncher, "
    "Modrinth App, GDLauncher, the official launcher and Lunar Client)";

// The launchers' own folders, in table order, as joined (not resolved); built afresh each call.
[[nodiscard]] std::vector<fs::path> fixed_launcher_roots();
// Every absolute "gameDir" of the official launcher's profile file. Relative ones are left out:
// they would be read against whatever folder the program happens to run in.
[[nodiscard]] std::vector<fs::path> profile_game_dirs();

// The known roots in resolved form, for deciding where a link may lead.
class LauncherRoots {
 public:
  // Fixed and profile roots, resolved; those that cannot be resolved are left out.
  [[nodiscard]] static LauncherRoots load();
  void add(const fs::path& root);
  // Whether a resolved path lies inside one of the roots.
  [[nodiscard]] bool contains(const fs::path& resolved) const;

 private:
  std::vector<fs::path> roots_;
};

// Admits an existing folder inside a known launcher's folder and returns its resolved form, the
// path every later read and copy goes through (so what was checked is what is read). Throws
// qm::Error with kSourceNotValid or kOnlyKnownLaunchers.
[[nodiscard]] fs::path check_import_source(std::string_view source);

}  // namespace qm
