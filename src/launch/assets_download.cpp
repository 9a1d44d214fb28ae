#include "launch/assets.hpp"

#include "core/files.hpp"

namespace qm {

std::string prepare_assets(const HttpSettings& settings, const Json& version, const fs::path& assets_dir,
                           std::string_view object_service, const ProgressSink& progress) {
  const AssetIndexRef ref = asset_index_ref(version);
  const DownloadItem index_item = asset_index_item(ref, assets_dir);
  {
    HttpClient client(settings);
    download_file(client, index_item);
  }
  const nlohmann::json index = parse_json_unordered(read_file_or_throw(index_item.path));
  // Two names with one hash are one file: the batch fetches each target once.
  download_all(settings, asset_object_items(index, assets_dir, object_service), "assets", "Downloading game assets",
               progress);
  return ref.id;
}

}  // namespace qm
