#pragma once
// The Java that a launch runs on: the player's choice, or a runtime that the launcher downloads
// from the game vendor's Java-runtime service into the shared folder and reuses.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "download/download.hpp"
#include "launch/launch_stop.hpp"
#include "net/http.hpp"

namespace qm {

// Path of the Java-runtime index on the launcher-metadata service ("javaRuntimes").
inline constexpr std::string_view kJavaRuntimeIndexPath =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

// The Java executable for a launch. `shared` is "<data folder>/shared", `component` the version
// file's runtime component, `java_path` the player's choice. Throws qm::Error with the text
// for the player; files already downloaded stay. A stop ends the wait for another launch's
// download of the same runtime with "The start was cancelled".
[[nodiscard]] std::filesystem::path ensure_java_runtime(HttpClient& client, const std::filesystem::path& shared,
                                                        std::string_view component,
                                                        const std::optional<std::string>& java_path,
                                                        const ProgressSink& progress,
                                                        const LaunchStop& stop = LaunchStop::never());

}  // namespace qm
