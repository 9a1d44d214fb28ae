#include "transfer/unpack_archive.hpp"

#include <algorithm>
#include <system_error>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "core/leftovers.hpp"
#include "core/utf8_text.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::uint64_t kManifestLimit = 2'000'000;
// A manifest claiming more than this is not read at all (it could be a decompression bomb).
constexpr std::uint64_t kManifestReadLimit = 64ULL << 20;
constexpr std::uint64_t kProgressEvery = 40;
constexpr std::string_view kUnpackedFolders[] = {"mods",      "saves",       "config",
                                                 "datapacks", "shaderpacks", "resourcepacks"};

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

InstanceFileInfo read_instance_file(const std::string& path) {
  if (!lower_ascii(path).ends_with(".qminst")) throw Error("That is not a Quillmora instance file");
  InstanceFileInfo info;
  std::error_code ec;
  // A pipe or device named like an archive is refused before anything waits on it.
  check_regular_file(utf8_path(path));
  info.size = fs::file_size(path, ec);
  throw_if(ec);
  std::optional<ZipReader> zip;
  try {
    zip.emplace(path);
  } catch (const Error&) {
    throw Error("This file is damaged or is not an instance file");
  }
  const auto manifest_index = zip->find("instance.json");
  if (!manifest_index) throw Error("This file has no instance information");

  // A manifest longer than the limit is cut there (and then is no longer valid JSON).
  std::string text;
  const ZipEntry manifest_entry = zip->entry(*manifest_index);
  if (manifest_entry.size > kManifestLimit) {
    if (manifest_entry.size > kManifestReadLimit) throw Error("The instance information is damaged");
    text = zip->read(*manifest_index, manifest_entry.size);
    text.resize(kManifestLimit);
  } else {
    text = zip->read(*manifest_index, kManifestLimit);
  }
  if (!is_utf8(text)) throw Error("stream did not contain valid UTF-8");
  try {
    (void)parse_json(text);
  } catch (const Error&) {
    throw Error("The instance information is damaged");
  }
  info.manifest = std::move(text);

  for (std::size_t i = 0; i < zip->size(); ++i) {
    const std::string name = zip->entry(i).name;
    if (name.starts_with("files/") && !name.ends_with("/") && !name.ends_with("\\")) ++info.files;
    if (!name.starts_with("files/saves/")) continue;
    const std::string rest = name.substr(12);
    const std::string world = rest.substr(0, rest.find('/'));
    if (!world.empty() && std::find(info.worlds.begin(), info.worlds.end(), world) == info.worlds.end()) {
      info.worlds.push_back(world);
    }
  }
  return info;
}

std::optional<std::string> unpack_target(std::string_view entry_name) {
  if (entry_name.empty() || entry_name.back() == '/' || entry_name.back() == '\\') return std::nullopt;
  if (entry_name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string name = zip_entry_name(entry_name);
  if (!zip_path_stays_inside(name) || !name.starts_with("files/")) return std::nullopt;
  const std::string rest = name.substr(6);
  const std::size_t slash = rest.find('/');
  const std::string first = rest.substr(0, slash);
  if (slash == std::string::npos) {
    if (first == "options.txt" || first == "servers.dat") return rest;
    return std::nullopt;
  }
  for (const std::string_view folder : kUnpackedFolders) {
    if (first == folder) return rest;
  }
  return std::nullopt;
}

UnpackLimits instance_unpack_limits() { return UnpackLimits{4ULL << 30, 16ULL << 30}; }

std::uint64_t unpack_instance_archive(const fs::path& archive, const fs::path& instance, const UnpackLimits& limits,
                                      const std::function<void(std::uint64_t)>& progress) {
  std::error_code ec;
  fs::create_directories(instance, ec);
  throw_if(ec);
  const ZipReader zip(archive);
  UnpackBudget budget(limits);
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < zip.size(); ++i) {
    const auto target = unpack_target(zip.entry(i).name);
    if (!target) continue;
    zip.extract(i, instance / fs::path(*target), budget);
    ++count;
    if (count % kProgressEvery == 0 && progress) progress(count);
  }
  return count;
}

std::uint64_t extract_instance_file(const std::string& path, std::string_view instance_id,
                                    const std::function<void(std::uint64_t)>& progress, const UnpackLimits& limits) {
  const fs::path instance = instance_dir(instance_id);
  if (platform::entry_info(instance)) throw Error("That instance already exists");
  NewFolder folder(instance);
  if (!folder.created()) throw Error("That instance already exists");
  const std::uint64_t count = unpack_instance_archive(path, instance, limits, progress);
  folder.done();
  return count;
}

}  // namespace qm
