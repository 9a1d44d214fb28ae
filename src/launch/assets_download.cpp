#include <memory>
#include <mutex>

#include "core/files.hpp"
#include "launch/assets.hpp"

namespace qm {
namespace {

// The object items of the last asset index read in this process, with the index text they came
// from. A second preparation of the same version compares the index file's bytes instead of
// parsing its thousands of members again; every object is still looked up on disk by the batch,
// and an index whose content changed is parsed anew.
struct IndexItems {
  std::string text;
  fs::path assets_dir;
  std::string object_service;
  std::vector<DownloadItem> items;
};

std::mutex cache_mutex;
std::shared_ptr<const IndexItems> cached;

std::shared_ptr<const IndexItems> object_items(const fs::path& index_file, const fs::path& assets_dir,
                                               std::string_view object_service) {
  std::string text = read_file_or_throw(index_file, Links::follow);
  std::shared_ptr<const IndexItems> hit;
  {
    std::lock_guard lock(cache_mutex);
    hit = cached;
  }
  if (hit && hit->text == text && hit->assets_dir == assets_dir && hit->object_service == object_service) {
    return hit;
  }
  const nlohmann::json index = parse_json_unordered(text);
  auto entry = std::make_shared<const IndexItems>(IndexItems{std::move(text), assets_dir, std::string(object_service),
                                                             asset_object_items(index, assets_dir, object_service)});
  std::lock_guard lock(cache_mutex);
  cached = entry;
  return entry;
}

}  // namespace

std::string prepare_assets(const HttpSettings& settings, const Json& version, const fs::path& assets_dir,
                           std::string_view object_service, const ProgressSink& progress) {
  const AssetIndexRef ref = asset_index_ref(version);
  const DownloadItem index_item = asset_index_item(ref, assets_dir);
  {
    HttpClient client(settings);
    download_file(client, index_item);
  }
  // Two names with one hash are one file: the batch fetches each target once.
  const std::shared_ptr<const IndexItems> objects = object_items(index_item.path, assets_dir, object_service);
  download_all(settings, objects->items, "assets", "Downloading game assets", progress);
  return ref.id;
}

}  // namespace qm
