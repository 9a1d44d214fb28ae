#include "content/mrpack_install.hpp"

#include <array>
#include <atomic>
#include <vector>

#include "content/cdn.hpp"
#include "content/pack_files.hpp"
#include "core/data_dir.hpp"
#include "core/entry_names.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/leftovers.hpp"
#include "core/utf8_text.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

// A size for a message: GiB or MiB to one decimal from one MiB on, else bytes.
std::string size_text(std::uint64_t n) {
  const auto one_decimal = [](std::uint64_t v, int shift, const char* unit) {
    const std::uint64_t tenths = (v * 10) >> shift;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + unit;
  };
  if (n >= (1ULL << 30)) return one_decimal(n, 30, "GiB");
  if (n >= (1ULL << 20)) return one_decimal(n, 20, "MiB");
  return std::to_string(n) + " bytes";
}

bool is_sha1_text(const std::string& s) { return s.size() == 40 && is_hex(s); }

struct PackIndex {
  PackInstallResult result;
  std::vector<PackFile> files;  // targets not yet set
  std::uint64_t claimed = 0;    // the sizes the listed files claim, added up
};

// What a pack brings, checked: its index and the overrides to write (entry index, path below the
// instance).
struct PackContents {
  PackIndex index;
  std::vector<std::pair<std::size_t, std::string>> overrides;
  std::uint64_t claimed_overrides = 0;
};

std::string text_or_empty(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A pack file's place in the instance ("/"-separated). Installed over an existing instance, a
// folder of the player's that is a link is refused by name: nothing is written through it.
fs::path pack_target(const fs::path& dir, std::string_view rel) {
  const std::size_t slash = rel.rfind('/');
  if (slash == std::string_view::npos) return instance_entry(dir, "", rel);
  return instance_entry(dir, rel.substr(0, slash), rel.substr(slash + 1));
}

PackIndex read_index(const Json& index, const std::vector<std::string>& allowed, const UnpackLimits& limits) {
  PackIndex out;
  const Json* deps = index.is_object() && index.contains("dependencies") ? &index["dependencies"] : nullptr;
  const auto dep_text = [&](const char* key) -> std::optional<std::string> {
    if (deps == nullptr || !deps->is_object()) return std::nullopt;
    const auto it = deps->find(key);
    if (it == deps->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto mc = dep_text("minecraft");
  if (!mc) throw Error("The pack has no Minecraft version");
  if (!plausible_version(*mc)) throw Error("The pack names a Minecraft version that is not valid");
  out.result.mc = *mc;
  out.result.loader = "Vanilla";
  static constexpr std::array<std::pair<const char*, const char*>, 4> kLoaders{
      {{"fabric-loader", "Fabric"}, {"quilt-loader", "Quilt"}, {"neoforge", "NeoForge"}, {"forge", "Forge"}}};
  for (const auto& [key, loader] : kLoaders) {
    if (auto v = dep_text(key)) {
      if (!plausible_version(*v)) throw Error(std::string("The pack names a ") + loader + " version that is not valid");
      out.result.loader = loader;
      out.result.loader_version = *v;
      break;
    }
  }
  const auto name = index.is_object() ? index.find("name") : index.end();
  out.result.name =
      index.is_object() && name != index.end() && name->is_string() ? name->get<std::string>() : "Modpack";

  const auto files = index.is_object() ? index.find("files") : index.end();
  if (!index.is_object() || files == index.end() || !files->is_array()) return out;
  for (const Json& item : *files) {
    if (!item.is_object()) continue;
    std::string client;
    if (const auto env = item.find("env"); env != item.end() && env->is_object())
      client = text_or_empty(*env, "client");
    if (client == "unsupported") continue;
    const auto path = item.find("path");
    if (path == item.end() || !path->is_string()) continue;
    const std::string rel = zip_entry_name(path->get<std::string>());
    if (rel.empty()) continue;
    // An absolute path or one that leaves the instance is an error, not a silent skip.
    if (const auto fault = entry_name_fault(rel)) {
      if (fault->outside) throw Error("The pack lists a file outside the instance: " + rel);
      throw Error(entry_refusal(rel, fault->what));
    }
    if (pack_path_fault(rel, false)) continue;
    // Every address the pack gives, in order, that lies under an allowed prefix.
    std::vector<std::string> urls;
    if (const auto downloads = item.find("downloads"); downloads != item.end() && downloads->is_array()) {
      for (const Json& d : *downloads) {
        if (d.is_string() && url_has_any_prefix(d.get<std::string>(), allowed)) urls.push_back(d.get<std::string>());
      }
    }
    if (urls.empty()) {
      // A file the game may do without is left out; one it needs fails the install.
      if (client == "optional") continue;
      throw Error("The pack's file " + rel + " has no download address that is allowed");
    }
    // Every file the pack lists must be verifiable.
    std::optional<std::string> sha1;
    if (const auto hashes = item.find("hashes"); hashes != item.end() && hashes->is_object()) {
      const auto s = hashes->find("sha1");
      if (s != hashes->end() && s->is_string() && is_sha1_text(s->get<std::string>())) sha1 = s->get<std::string>();
    }
    if (!sha1) throw Error("The pack lists a file without a SHA-1: " + rel);
    std::optional<std::uint64_t> size;
    if (const auto fs_ = item.find("fileSize"); fs_ != item.end() && fs_->is_number_unsigned()) {
      size = fs_->get<std::uint64_t>();
      if (*size > limits.per_entry) throw Error("The pack's file " + rel + " is too big");
      out.claimed += *size;
    }
    out.files.push_back(PackFile{rel, {}, std::move(urls), *sha1, size});
  }
  return out;
}

// The part of an archive entry's name below "overrides/" or "client-overrides/", or "" for
// entries that are not overrides.
std::string override_path(const std::string& name) {
  for (const std::string_view prefix : {"overrides/", "client-overrides/"}) {
    if (name.starts_with(prefix)) return name.substr(prefix.size());
  }
  return {};
}

std::unique_ptr<ZipReader> open_pack(const fs::path& pack) {
  try {
    return std::make_unique<ZipReader>(pack);
  } catch (const Error&) {
    throw Error("This is not a valid modpack file");
  }
}

// Reads and checks the index and the overrides: everything the install refuses of a pack is
// refused here, before anything is downloaded or written.
PackContents read_pack(const ZipReader& zip, const std::vector<std::string>& allowed, const ModpackLimits& limits) {
  const auto index_at = zip.find("modrinth.index.json");
  if (!index_at) throw Error("The pack has no modrinth.index.json");
  PackContents out;
  out.index = read_index(parse_json(zip.read(*index_at, limits.index)), allowed, limits.files);

  // Overrides are checked before anything is fetched: an entry that would land outside the
  // instance refuses the whole pack.
  for (std::size_t i = 0; i < zip.size(); ++i) {
    const ZipEntry e = zip.entry(i);
    if (e.is_dir) continue;
    const std::string rest = override_path(zip_entry_name(e.name));
    if (rest.empty()) continue;
    if (e.is_link) throw Error(entry_refusal(e.name, "is a symbolic link"));
    if (const auto fault = entry_name_fault(rest)) {
      if (fault->outside) throw Error("The pack holds a file outside the instance: " + e.name);
      throw Error(entry_refusal(e.name, fault->what));
    }
    // ".." inside a name, and the program's own names (its new-folder mark, temporary names), are
    // left out.
    if (pack_path_fault(rest, true)) continue;
    if (e.size > limits.files.per_entry) {
      throw Error("The archive entry " + e.name + " is larger than " + std::to_string(limits.files.per_entry) +
                  " bytes");
    }
    out.overrides.emplace_back(i, rest);
    out.claimed_overrides += e.size;
  }
  // What the pack claims is added up first: a pack too big for the caps is refused before
  // anything is downloaded or unpacked.
  const std::uint64_t claimed = out.index.claimed + out.claimed_overrides;
  if (claimed > limits.files.total) {
    throw Error("The pack is too big: its files add up to " + size_text(claimed) + ", more than the " +
                size_text(limits.files.total) + " allowed");
  }
  return out;
}

PackInstallResult install_into(const fs::path& dir, bool fresh, std::string_view url, const PackProgress& progress,
                               const PackInstallOptions& options) {
  const ModpackLimits& limits = options.limits;
  progress(0, 1, "Downloading modpack...");
  // A private temporary name in the instance's folder: two installs never share it, and one
  // killed midway leaves a leftover that the next start removes.
  const fs::path pack = temporary_path_for(dir / "modpack.mrpack");
  struct RemovePack {
    fs::path p;
    ~RemovePack() {
      std::error_code ec;
      fs::remove(p, ec);
    }
  } remove_pack{pack};
  HttpSettings pack_http = options.pack_http;
  pack_http.max_body = limits.archive;
  try {
    fetch_to_file(pack_http, url, {modrinth_cdn_prefix()}, pack,
                  [](const FetchedFile&) -> std::optional<std::string> { return std::nullopt; });
  } catch (const Error& e) {
    // A full disk names the instance's folder, not the pack's private temporary name in it.
    if (e.text().find(path_to_string(pack)) == std::string::npos) throw;
    throw Error(named_as(e.text(), pack, dir));
  }

  const std::unique_ptr<ZipReader> zip = open_pack(pack);
  const std::vector<PackPrefix> allowed = pack_file_prefixes();
  PackContents contents = read_pack(*zip, prefixes_of(allowed), limits);
  // Over an existing instance, a folder of the player's that is a link is refused by name before
  // anything is written.
  for (PackFile& f : contents.index.files) f.target = pack_target(dir, f.path);
  for (const auto& [i, rest] : contents.overrides) (void)pack_target(dir, rest);

  download_pack_files(options.files_http, contents.index.files, allowed,
                      limits.files.total - contents.claimed_overrides,
                      [&](std::uint64_t done, std::uint64_t total) { progress(done, total, "Downloading mods..."); });
  progress(1, 1, "Applying pack settings...");
  UnpackBudget budget(limits.files);
  const auto placement = fresh ? ZipReader::Placement::fresh : ZipReader::Placement::replacing;
  for (const auto& [i, rest] : contents.overrides) zip->extract(i, dir / utf8_path(rest), budget, placement);
  return contents.index.result;
}

}  // namespace

Json PackInstallResult::to_json() const {
  return Json{{"name", name}, {"mc", mc}, {"loader", loader}, {"loaderVersion", loader_version}};
}

ModpackLimits modpack_limits() { return ModpackLimits{}; }

bool plausible_version(std::string_view v) {
  if (v.empty() || v.size() > 64 || v == "." || v.find("..") != std::string_view::npos) return false;
  for (const unsigned char c : v) {
    if (c <= 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
  }
  return is_utf8(v);
}

void check_modpack(const fs::path& pack, const ModpackLimits& limits) {
  // The size the install's download takes at most.
  const auto info = platform::entry_info(pack);
  if (info && info->size > limits.archive) {
    throw Error("The pack file is larger than " + std::to_string(limits.archive) + " bytes");
  }
  const std::unique_ptr<ZipReader> zip = open_pack(pack);
  (void)read_pack(*zip, prefixes_of(pack_file_prefixes()), limits);
}

PackInstallOptions default_pack_install_options() {
  PackInstallOptions o;
  o.pack_http.user_agent = "Quillmora/0.5.0";
  o.pack_http.total_timeout = std::chrono::seconds(180);
  o.limits = modpack_limits();
  o.pack_http.max_redirects = kFollowRedirects;
  o.files_http.user_agent = "Quillmora/0.5.0";
  o.files_http.connect_timeout = std::chrono::seconds(15);
  o.files_http.read_timeout = std::chrono::seconds(90);
  o.files_http.max_redirects = kFollowRedirects;
  return o;
}

bool is_safe_entry_path(std::string_view path) {
  return !path.empty() && path.front() != '/' && path.front() != '\\' && path.find("..") == std::string_view::npos &&
         path.find(':') == std::string_view::npos;
}

std::optional<std::string> pack_path_fault(std::string_view path, bool override_file) {
  if (auto fault = entry_name_fault(path)) return std::move(fault->what);
  if (!is_safe_entry_path(path)) return "has \"..\" in a name, which a modpack install leaves out";
  if (override_file && holds_reserved_name(path)) return std::string(kReservedNameFault);
  return std::nullopt;
}

PackInstallResult install_modpack(std::string_view instance_id, std::string_view url, const PackProgress& progress,
                                  const PackInstallOptions& options) {
  if (!url_has_prefix(url, modrinth_cdn_prefix())) throw Error("Refusing to download from an untrusted address");
  const fs::path dir = instance_dir(instance_id);
  // A failed install leaves no half-filled instance behind (a crash leaves a marked folder that
  // the next start removes); a folder that was there before the call is not touched.
  NewFolder folder(dir);
  PackInstallResult result =
      naming_inside(dir, [&] { return install_into(dir, folder.fresh(), url, progress, options); });
  folder.done();
  return result;
}

}  // namespace qm
