#pragma once
// Fabric and Quilt profiles: the loader metadata services publish ready version profiles.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "net/http.hpp"

namespace qm {

// A profile the launch can merge: an object with a main class and a list of libraries, each an
// object with a name. Every loader lists at least its own library, so an empty list is damaged
// too. Anything else (a text, a list, an error page's JSON, a damaged file) would start the plain
// game and call it the loader.
[[nodiscard]] bool usable_loader_profile(const Json& profile);

// Fetches "{base}/{mc}", picks the first stable, non-beta loader version and returns the JSON of
// "{base}/{mc}/{version}/profile/json". Fails with "{} does not support Minecraft {} yet", the
// fetch's text, or "{} sent no usable profile for Minecraft {}" for a reply that is not an object
// with a text "mainClass" and a non-empty array "libraries" of named objects.
[[nodiscard]] Json fetch_loader_profile(HttpClient& client, std::string_view mc, std::string_view base,
                                        std::string_view loader);

// The version-list address of "Fabric" or "Quilt" (its metadata service and fixed path).
[[nodiscard]] std::string loader_versions_url(std::string_view loader);

// The Fabric or Quilt profile for a launch: fetched afresh, its copy kept in
// "<shared>/loaders/{fabric|quilt}-{mc}.json"; when the fetch fails for any reason the copy
// stands in. Without a readable copy (or with one that is no usable profile) the fetch's text is
// the failure; a copy that is not JSON fails with the parser's message. Only a usable profile is
// ever kept.
[[nodiscard]] Json loader_profile_with_cache(HttpClient& client, const std::filesystem::path& shared,
                                             std::string_view loader, std::string_view mc);

}  // namespace qm
