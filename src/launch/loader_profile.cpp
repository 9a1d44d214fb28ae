#include "launch/loader_profile.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "download/download.hpp"
#include "download/download_sink.hpp"
#include "net/endpoints.hpp"

namespace qm {
namespace {

// The first entry that is not marked unstable and whose version is no beta.
std::optional<std::string> choose_loader_version(const Json& list) {
  if (!list.is_array()) return std::nullopt;
  for (const auto& entry : list) {
    const Json* loader = nullptr;
    if (entry.is_object()) {
      const auto it = entry.find("loader");
      if (it != entry.end() && it->is_object()) loader = &*it;
    }
    if (loader != nullptr) {
      const auto stable = loader->find("stable");
      if (stable != loader->end() && stable->is_boolean() && !stable->get<bool>()) continue;
      const auto version = get_string(*loader, "version");
      if (version && version->find("beta") != std::string::npos) continue;
      return version;  // the chosen entry; without a text version there is no choice
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::string lower_name(std::string_view loader) { return loader == "Fabric" ? "fabric" : "quilt"; }

}  // namespace

bool usable_loader_profile(const Json& profile) {
  if (!profile.is_object()) return false;
  const auto main_class = profile.find("mainClass");
  const auto libraries = profile.find("libraries");
  if (main_class == profile.end() || !main_class->is_string() || main_class->get_ref<const std::string&>().empty() ||
      libraries == profile.end() || !libraries->is_array() || libraries->empty()) {
    return false;
  }
  return std::all_of(libraries->begin(), libraries->end(), [](const Json& library) {
    const auto name = library.is_object() ? library.find("name") : library.end();
    return library.is_object() && name != library.end() && name->is_string();
  });
}

Json fetch_loader_profile(HttpClient& client, std::string_view mc, std::string_view base, std::string_view loader) {
  // The game version and the loader version become parts of the address.
  validate_name(mc);
  const std::string list_url = std::string(base) + "/" + std::string(mc);
  const Json list = fetch_json(client, list_url);
  const auto version = choose_loader_version(list);
  if (!version) throw Error(std::string(loader) + " does not support Minecraft " + std::string(mc) + " yet");
  validate_name(*version);
  Json profile = fetch_json(client, list_url + "/" + *version + "/profile/json");
  if (!usable_loader_profile(profile)) {
    throw Error(std::string(loader) + " sent no usable profile for Minecraft " + std::string(mc));
  }
  return profile;
}

std::string loader_versions_url(std::string_view loader) {
  if (loader == "Fabric") return endpoint("fabricMeta") + "/v2/versions/loader";
  if (loader == "Quilt") return endpoint("quiltMeta") + "/v3/versions/loader";
  throw std::logic_error("no version list for loader " + std::string(loader));
}

Json loader_profile_with_cache(HttpClient& client, const fs::path& shared, std::string_view loader,
                               std::string_view mc) {
  validate_name(mc);
  const fs::path copy = shared / "loaders" / utf8_path(lower_name(loader) + "-" + std::string(mc) + ".json");
  try {
    Json profile = fetch_loader_profile(client, mc, loader_versions_url(loader), loader);
    try {
      write_file_replacing(copy, profile.dump(), writer_part_suffix());
    } catch (const Error&) {
      // The copy is only a stand-in for later; the launch goes on without it.
    }
    return profile;
  } catch (const Error&) {
    const auto text = read_file(copy, Links::follow);
    if (!text) throw;
    Json cached = parse_json(*text);
    // A copy that is no profile (one a program before this check kept) stands in for nothing.
    if (!usable_loader_profile(cached)) throw;
    return cached;
  }
}

}  // namespace qm
