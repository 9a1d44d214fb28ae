#include "content/mrpack_export.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <system_error>

#include "content/cdn.hpp"
#include "content/content_files.hpp"
#include "core/data_dir.hpp"
#include "core/entry_names.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/utf8_text.hpp"
#include "download/sha1.hpp"
#include "net/endpoints.hpp"
#include "net/http.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::uint64_t kMaxConfigFile = 7'999'999;
constexpr std::string_view kOverrides = "overrides/";
// The longest archive name: a file name of 255 bytes less room for the temporary name's suffix.
constexpr std::size_t kMaxFileName = 200;

std::string entry_text(const Args& args, std::string_view key, const Json& v) {
  if (!v.is_string()) args.invalid(key, Args::type_mismatch(v, "a string"));
  return v.get<std::string>();
}

struct Digests {
  std::string sha1;
  std::string sha512;
  std::uint64_t size = 0;
};

// Both digests of a file in one read, through a link when `links` says so; nullopt when it cannot
// be read.
std::optional<Digests> digest_file(const fs::path& p, Links links) {
  Sha1 sha1;
  Sha512 sha512;
  Digests d;
  try {
    qm::read_file_chunks(p, 0, links, [&](std::string_view chunk) {
      sha1.update(chunk.data(), chunk.size());
      sha512.update(chunk.data(), chunk.size());
      d.size += chunk.size();
    });
  } catch (const Error&) {
    return std::nullopt;
  }
  d.sha1 = sha1.hex();
  d.sha512 = sha512.hex();
  return d;
}

// A regular file that can be opened; a link (it may lead out of the instance), pipe or device is
// not packed.
bool readable(const fs::path& p) { return read_file_head(p, 0, Links::never).has_value(); }

// The size of a regular file that is no link; nullopt for anything else.
std::optional<std::uint64_t> regular_file_size(const fs::path& p) {
  const auto info = platform::entry_info(p);
  if (!info || info->is_link || !info->is_file) return std::nullopt;
  return info->size;
}

std::string loader_version(const MrpackExport& r, nlohmann::json& dependencies) {
  std::string service;
  std::string path;
  std::string key;
  if (r.loader == "Vanilla") return {};
  if (r.loader == "Fabric") {
    service = endpoint("fabricMeta");
    path = "/v2/versions/loader/";
    key = "fabric-loader";
  } else if (r.loader == "Quilt") {
    service = endpoint("quiltMeta");
    path = "/v3/versions/loader/";
    key = "quilt-loader";
  } else {
    throw Error("Exporting Forge / NeoForge instances is not available yet");
  }
  HttpSettings s;
  s.user_agent.clear();  // the HTTP client's own (none)
  s.total_timeout = std::chrono::seconds(15);
  s.max_redirects = kFollowRedirects;
  HttpClient client(s);
  HttpResponse resp;
  // The game version goes into the path encoded, so it cannot change the request's path.
  try {
    resp = client.send(HttpRequest{.url = service + path + url_encode(r.mc)});
  } catch (const HttpError& e) {
    throw Error(std::string("Network error: ") + e.what());
  }
  if (resp.status >= 400) throw Error("Network error: " + resp.status_text());
  dependencies[key] = pick_loader_version(read_json_body(resp.body));
  return key;
}

}  // namespace

std::vector<ExportEntry> decode_export_entries(const Args& args, std::string_view key) {
  // Read through the argument decoder's own list access, then each member by name.
  const Json& list = args.structure(key, "a sequence");
  if (!list.is_array()) args.invalid(key, Args::type_mismatch(list, "a sequence"));
  std::vector<ExportEntry> out;
  for (std::size_t index = 0; index < list.size(); ++index) {
    const Json& item = list[index];
    ExportEntry e;
    if (item.is_array()) {
      if (item.size() != 3) {
        args.invalid(key,
                     "invalid length " + std::to_string(item.size()) + ", expected struct ExportEntry with 3 elements");
      }
      e = {entry_text(args, key, item[0]), entry_text(args, key, item[1]), entry_text(args, key, item[2])};
    } else if (item.is_object()) {
      for (const std::string& member : args.duplicate_members(key, index)) {
        args.invalid(key, "duplicate field `" + member + "`");
      }
      for (const char* member : {"file", "folder", "url"}) {
        if (!item.contains(member)) args.invalid(key, std::string("missing field `") + member + "`");
      }
      e = {entry_text(args, key, item["file"]), entry_text(args, key, item["folder"]),
           entry_text(args, key, item["url"])};
    } else {
      args.invalid(key, Args::type_mismatch(item, "struct ExportEntry"));
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::string pick_loader_version(const Json& list) {
  if (list.is_array()) {
    for (const Json& item : list) {
      const Json* loader = item.is_object() && item.contains("loader") ? &item["loader"] : nullptr;
      if (loader != nullptr && loader->is_object()) {
        const auto stable = loader->find("stable");
        if (stable != loader->end() && stable->is_boolean() && !stable->get<bool>()) continue;
      } else {
        // An item without a `loader` object has no `stable` false: it is taken, and has no version.
        break;
      }
      const auto version = loader->find("version");
      if (version != loader->end() && version->is_string()) return version->get<std::string>();
      break;
    }
  }
  throw Error("Could not find the loader version");
}

std::string mrpack_file_name(std::string_view name) {
  std::string kept;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t start = i;
    const auto [cp, len] = utf8_code_point_at(name, i);
    i += len;
    if (cp == U' ' || cp == U'-' || cp == U'_' || (cp != 0xFFFD && letter_or_digit(cp))) {
      kept.append(name.substr(start, i - start));
    }
  }
  const auto first = kept.find_first_not_of(' ');
  const auto last = kept.find_last_not_of(' ');
  kept = first == std::string::npos ? std::string() : kept.substr(first, last - first + 1);
  return (kept.empty() ? std::string("instance") : kept) + ".mrpack";
}

void zip_add_folder(ZipWriter& zip, const fs::path& folder, const std::string& prefix, ExportLeftOut& left_out,
                    ExportBytes& bytes) {
  walk_export_tree(
      folder, prefix, kOverrides,
      [&](const ExportTreeEntry& e) {
        // A name the install would refuse, or pass over, would make the pack refused there or
        // installed without it: it is left out and named.
        std::string_view path = e.name;
        if (path.starts_with(kOverrides)) path.remove_prefix(kOverrides.size());
        if (const auto fault = pack_path_fault(path, true)) {
          left_out.refusals.push_back(entry_refusal(e.name, *fault));
          return false;
        }
        if (e.info.is_dir) return true;
        if (e.info.size > kMaxConfigFile) return false;
        bytes.add(e.name, e.info.size);
        // The listing found a regular file: it is opened once, when it is read.
        zip.add_listed_file(e.name, e.path, e.info.size);
        return true;
      },
      left_out, Unlisted::adds_nothing);
}

std::string build_mrpack(const MrpackExport& r, const std::function<void(const std::string&)>& said,
                         const ModpackLimits& limits) {
  const fs::path inst = instance_dir(r.instance_id);
  // The install takes only versions that can name an instance's version.
  if (!plausible_version(r.mc)) throw Error("The Minecraft version is not valid: " + shown_text(r.mc));
  nlohmann::json dependencies = nlohmann::json::object();
  dependencies["minecraft"] = r.mc;
  if (const std::string key = loader_version(r, dependencies); !key.empty()) {
    const std::string v = dependencies[key].get<std::string>();
    if (!plausible_version(v)) throw Error("The " + r.loader + " loader version is not valid: " + shown_text(v));
  }

  const fs::path exports = data_dir() / "exports";
  std::error_code ec;
  fs::create_directories(exports, ec);
  throw_if(ec);
  // A name the file system cannot hold is told in the system's words, before the archive
  // library tries it (room is left for the temporary name the archive is written under).
  const std::string file_name = mrpack_file_name(r.name);
  if (file_name.size() > kMaxFileName)
    throw Error(platform::os_error_text(std::make_error_code(std::errc::filename_too_long)));
  // Written beside and renamed at the end, so a failed export leaves the previous file whole.
  ZipWriter zip(exports / utf8_path(file_name));

  // A link the player made is never followed: what it leads to may lie outside the instance. It
  // is left out and named, by its place in the instance, as the instance archive does.
  ExportLeftOut left_out;
  const auto linked = [&left_out](const fs::path& p, const std::string& shown) {
    if (!is_link_entry(p)) return false;
    if (std::find(left_out.links.begin(), left_out.links.end(), shown) == left_out.links.end())
      left_out.links.push_back(shown);
    return true;
  };
  // What the install would refuse for its size is refused before anything is read: each file the
  // pack brings, listed or packed, and all of them together.
  ExportBytes bytes(limits.files, kOverrides, "a modpack", "one modpack");
  const auto refused = [&left_out](std::string_view entry, std::string_view path, bool override_file) {
    const auto fault = pack_path_fault(path, override_file);
    if (fault) left_out.refusals.push_back(entry_refusal(entry, *fault));
    return fault.has_value();
  };
  const std::string prefix = modrinth_cdn_prefix();
  nlohmann::json files = nlohmann::json::array();
  std::set<std::string> exported;
  for (const ExportEntry& e : r.entries) {
    validate_name(e.file);
    const std::string_view folder = check_content_folder(e.folder);
    if (e.file.ends_with(kDisabledSuffix)) continue;
    const std::string path = std::string(folder) + "/" + e.file;
    // A file given twice is exported once, as its first entry says.
    if (!exported.insert(path).second) continue;
    const fs::path file = inst / folder / utf8_path(e.file);
    const bool catalogue = url_has_prefix(e.url, prefix);
    // A catalogue file only lends its address and hashes to the index, nothing of it goes into the
    // pack: it is read where the player keeps it, through a link to a file too (named by address
    // and hash, it is the player's pick). A file copied into the pack follows no link: a linked
    // folder or a file that is a link is left out and named.
    const bool through = catalogue && is_link_entry(file) && file_size_through_links(file).has_value();
    if (!through && ((!catalogue && linked(inst / folder, std::string(folder))) || linked(file, path))) continue;
    const auto size = through ? file_size_through_links(file) : regular_file_size(file);
    if (!size) continue;
    if (catalogue) {
      if (refused(path, path, false)) continue;
      bytes.add(path, *size);
      const auto d = digest_file(file, through ? Links::follow : Links::never);
      if (!d) continue;
      nlohmann::json item;
      item["downloads"] = nlohmann::json::array({e.url});
      item["env"] = {{"client", "required"}, {"server", "required"}};
      item["fileSize"] = d->size;
      item["hashes"] = {{"sha1", d->sha1}, {"sha512", d->sha512}};
      item["path"] = path;
      files.push_back(std::move(item));
    } else {
      const std::string entry = std::string(kOverrides) + path;
      if (refused(entry, path, true) || !readable(file)) continue;
      bytes.add(entry, *size);
      zip.add_listed_file(entry, file, *size);
    }
  }
  const fs::path config = inst / "config";
  if (!linked(config, "config")) zip_add_folder(zip, config, "overrides/config", left_out, bytes);
  const fs::path options = inst / "options.txt";
  if (!linked(options, "options.txt")) {
    const auto size = regular_file_size(options);
    if (size && readable(options)) {
      bytes.add("overrides/options.txt", *size);
      zip.add_listed_file("overrides/options.txt", options, *size);
    }
  }

  // nlohmann::json keeps members sorted by name, which is the order the index is written in.
  nlohmann::json index;
  index["dependencies"] = dependencies;
  index["files"] = files;
  index["formatVersion"] = 1;
  index["game"] = "minecraft";
  index["name"] = r.name;
  index["versionId"] = "1.0.0";
  const std::string index_text = index.dump();
  if (index_text.size() > limits.index) {
    throw Error("The modpack's list of files (modrinth.index.json) is too large (more than " +
                std::to_string(limits.index) + " bytes)");
  }
  zip.add_bytes("modrinth.index.json", index_text);
  // The finished archive passes the install's own check before it gets its name: its size, and a
  // file that grew past a cap after it was counted.
  zip.before_naming([&limits](const fs::path& written) { check_modpack(written, limits); });
  zip.commit();
  if (!left_out.empty() && said) said(export_left_out_text(left_out));
  return path_to_string(zip.target());
}

}  // namespace qm
