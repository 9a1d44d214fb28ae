/*
 * Turns the version file and its asset index into download items, without fetching anything
 * itself. asset_index_ref reads and checks the reference, asset_index_item gives it a place on
 * disk, and asset_object_items lists the objects once that index has been read. Optional values of
 * the wrong type count as absent, while a missing address or a bad id ends the step.
 */
#include "launch/assets.hpp"

#include "core/error.hpp"
#include "core/json_member.hpp"
#include "core/path_checks.hpp"
#include "core/utf8_text.hpp"

namespace qm {

AssetIndexRef asset_index_ref(const Json& version) {
  const Json& index = member(version, "assetIndex");
  const Json& url = member(index, "url");
  if (!url.is_string()) throw Error("Missing asset index");
  const Json& id = member(index, "id");
  const Json& sha1 = member(index, "sha1");
  const Json& size = member(index, "size");
  AssetIndexRef ref{id.is_string() ? id.get<std::string>() : std::string("legacy"), url.get<std::string>(),
                    sha1.is_string() ? std::optional<std::string>(sha1.get<std::string>()) : std::nullopt,
                    size.is_number_unsigned() ? std::optional<std::uint64_t>(size.get<std::uint64_t>()) : std::nullopt};
  // The id becomes a file name in asset_index_item, so it is checked before any path is built from
  // it.
  check_path_component(ref.id, "asset index id");
  return ref;
}

DownloadItem asset_index_item(const AssetIndexRef& ref, const fs::path& assets_dir) {
  // The bytes are marked as UTF-8, which Windows would otherwise read in its own code page.
  // ".json" is joined as text because replace_extension would turn "1.19" into "1.json".
  const fs::path file = fs::path(std::u8string(ref.id.begin(), ref.id.end()) + u8".json");
  return DownloadItem{ref.url, assets_dir / "indexes" / file, ref.sha1, ref.size};
}

std::vector<DownloadItem> asset_object_items(const nlohmann::json& index, const fs::path& assets_dir,
                                             std::string_view object_service) {
  std::vector<DownloadItem> items;
  const auto member_of = [](const nlohmann::json& obj, std::string_view key) -> const nlohmann::json* {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
  };
  const nlohmann::json* objects = member_of(index, "objects");
  if (objects == nullptr || !objects->is_object()) return items;
  std::string base(object_service);
  while (!base.empty() && base.back() == '/') base.pop_back();
  const fs::path objects_dir = assets_dir / "objects";
  items.reserve(objects->size());
  for (const auto& [name, object] : objects->items()) {
    const nlohmann::json* hash_value = member_of(object, "hash");
    if (hash_value == nullptr || !hash_value->is_string()) continue;
    const auto& hash = hash_value->get_ref<const std::string&>();
    // The hash becomes part of both address and path, so only hex digits pass, and the folder name
    // needs two of them: "ab12" goes to "ab/ab12".
    if (hash.size() < 2 || !is_hex(hash)) continue;
    const std::string hh = hash.substr(0, 2);
    const nlohmann::json* size = member_of(object, "size");
    // One path built from text: appending components one by one costs more than the rest of
    // the item, and an index lists thousands.
    fs::path::string_type target = objects_dir.native();
    target += fs::path::preferred_separator;
    target.append(hash.begin(), hash.begin() + 2);
    target += fs::path::preferred_separator;
    target.append(hash.begin(), hash.end());
    // The hash is also the expected SHA-1, so the content is checked against its own name.
    items.push_back(DownloadItem{base + "/" + hh + "/" + hash, fs::path(std::move(target)), hash,
                                 size != nullptr && size->is_number_unsigned()
                                     ? std::optional<std::uint64_t>(size->get<std::uint64_t>())
                                     : std::nullopt});
  }
  return items;
}

}  // namespace qm
