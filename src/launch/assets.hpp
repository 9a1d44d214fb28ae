#pragma once
// The game's assets: the version's asset index and every object it lists, stored once by content
// hash in the shared assets folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "download/download.hpp"

namespace qm {

namespace fs = std::filesystem;

// The version file's "assetIndex": id ("legacy" when missing), address, expected SHA-1 and size.
struct AssetIndexRef {
  std::string id;
  std::string url;
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> size;
};

// Fails with "Missing asset index" without an address, and with "Invalid asset index id: {}" for
// an id that is not one file name.
[[nodiscard]] AssetIndexRef asset_index_ref(const Json& version);

// `<assets_dir>/indexes/<id>.json`.
[[nodiscard]] DownloadItem asset_index_item(const AssetIndexRef& ref, const fs::path& assets_dir);

// One item per object with a hexadecimal "hash" of two or more digits:
// `<object_service>/<hh>/<hash>` -> `<assets_dir>/objects/<hh>/<hash>`. Others are skipped.
// The index is plain (name-sorted) JSON: an index holds thousands of objects, and members kept
// in order cost a linear search for each one.
[[nodiscard]] std::vector<DownloadItem> asset_object_items(const nlohmann::json& index, const fs::path& assets_dir,
                                                           std::string_view object_service);

// The assets step of a launch: the index (fetched when missing or of another size) and then every
// object in one batch (stage "assets"). Returns the index id. Throws the step's failure text.
[[nodiscard]] std::string prepare_assets(const HttpSettings& settings, const Json& version, const fs::path& assets_dir,
                                         std::string_view object_service, const ProgressSink& progress);

}  // namespace qm
