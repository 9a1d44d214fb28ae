#pragma once
// Which libraries of a version file (and of a mod loader) apply to this launch, where their files
// lie in the shared libraries folder, where they come from, the classpath in order, and the jars
// that carry native code.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "download/download.hpp"
#include "launch/rules.hpp"

namespace qm {

namespace fs = std::filesystem;

struct ClasspathEntry {
  std::string key;  // library_key of the library, or "client"
  fs::path path;
};

struct NativeJar {
  fs::path jar;
  std::vector<std::string> exclude;  // entry-name prefixes not to unpack
};

// What the library walk collects, in the order met.
struct LibraryPlan {
  std::vector<DownloadItem> items;
  std::vector<ClasspathEntry> classpath;
  std::vector<NativeJar> natives;
};

// "group:artifact:version[:classifier][@extension]" -> "group/as/path/artifact/version/file".
// nullopt with fewer than three coordinates.
[[nodiscard]] std::optional<std::string> maven_path(std::string_view name);

// The de-duplication key: group and artifact, plus the classifier when there is one.
[[nodiscard]] std::string library_key(std::string_view name);

// Walks the version file's "libraries" and then `loader_libraries`. `library_server` is the
// Maven base for libraries that name no repository. Paths that would leave `libraries_dir` are
// left out with their library. A library whose class-path entry a later one of the same group and
// artifact took is not downloaded.
[[nodiscard]] LibraryPlan collect_libraries(const Json& version, const Json& loader_libraries,
                                            const LaunchFeatures& features, const fs::path& libraries_dir,
                                            std::string_view library_server,
                                            const platform::GameOs& os = platform::game_os());

// Appends the client jar `<version_dir>/<mc_version>.jar` as the last item and classpath entry.
// Fails with "This version has no client download".
void add_client_jar(LibraryPlan& plan, const Json& version, const fs::path& version_dir, std::string_view mc_version);

// The classpath entries' paths joined with `separator`, in entry order.
[[nodiscard]] std::string classpath_text(const std::vector<ClasspathEntry>& entries,
                                         char separator = platform::path_list_separator());

// Downloads every item of the plan in one batch (stage "libraries"); throws the batch's text.
void download_libraries(const HttpSettings& settings, const LibraryPlan& plan, const ProgressSink& progress);

}  // namespace qm
