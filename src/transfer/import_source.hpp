#pragma once
// The check that a game folder named by the pages belongs to a launcher the program knows.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace qm {

namespace fs = std::filesystem;

inline constexpr std::string_view kSourceNotValid = "The source folder is not valid";
inline constexpr std::string_view kOnlyKnownLaunchers =
    "Quillmora only imports from the folders of known launchers (Prism, PolyMC, MultiMC, CurseForge, ATLauncher, "
    "Modrinth App, GDLauncher, the official launcher and Lunar Client)";

// The launchers' own folders, in table order, as joined (not resolved); built afresh each call.
// The official game folder is one when the official launcher signed in there, or when Lunar
// Client (which plays in it) is installed, so every folder the scan lists can be imported.
[[nodiscard]] std::vector<fs::path> fixed_launcher_roots();

// A profile's "gameDir" as a path: an absolute text as written; a relative one
// ("profiles/fabric-sandbox", as the official launcher writes it) joined to the official folder
// `official`, which it must stay inside as written: no ".." that climbs out (a link on the way is
// followed, as an absolute text to the same place is). None for a relative text that leaves the
// official folder, one rooted without a drive ("\Games", "C:Games") and one holding a NUL.
[[nodiscard]] std::optional<fs::path> profile_game_dir_path(std::string_view text, const fs::path& official);

// Every "gameDir" of the official launcher's profile file, by profile_game_dir_path.
[[nodiscard]] std::vector<fs::path> profile_game_dirs();

// Whether a resolved folder may be a root that admits what lies below it: never the root of a
// drive, the user's home itself or any folder that holds the home or the data folder (a profile
// naming "/" would otherwise admit the whole disk).
[[nodiscard]] bool acceptable_root(const fs::path& resolved);

// The resolved form of a folder when it exists and is an acceptable root.
[[nodiscard]] std::optional<fs::path> resolved_root(const fs::path& root);

// Whether a folder lies outside the user's home (resolved); false when either cannot be resolved.
[[nodiscard]] bool outside_home(const fs::path& folder);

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
