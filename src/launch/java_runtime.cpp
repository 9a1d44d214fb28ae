/*
 * Finds the Java executable for a launch, either the player's own choice or a runtime installed
 * under the shared folder. For the latter, control runs from the index to one platform's entry for
 * the component, then to a manifest that lists the files, and each listed file becomes a download
 * item. A lock file per component keeps two launches from installing the same runtime at once. A
 * marker file written after the downloads tells a finished install from a broken-off one.
 */
#include "launch/java_runtime.hpp"

#include <algorithm>
#include <vector>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "download/download.hpp"
#include "download/download_sink.hpp"
#include "launch/loader_checksum.hpp"
#include "launch/loader_lock.hpp"
#include "net/endpoints.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

// Keys come from the manifest and are joined to the runtime folder, so one that could lead out of
// it is refused: "../x", "/x", "\x" and "C:x" all fail. The ".." test looks at the whole text, so
// a name such as "a..b" is refused too.
bool is_safe_relative(std::string_view key) {
  if (key.find("..") != std::string_view::npos) return false;
  // No path can hold a NUL: the name would be cut there, or the file not made at all.
  if (key.find('\0') != std::string_view::npos) return false;
  if (key.starts_with('/') || key.starts_with('\\')) return false;
  const bool drive =
      key.size() >= 2 && key[1] == ':' && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= 'a' && key[0] <= 'z'));
  return !drive;
}

// "No Java runtime '{}' ..." when any step of the lookup finds nothing.
struct RuntimeRef {
  std::string manifest_url;
  std::optional<std::string> manifest_sha1;
};
std::optional<RuntimeRef> find_runtime(const Json& index, std::string_view component) {
  // An index that is not an object yields its own end(), so the next line handles a wrong shape
  // and an absent platform alike.
  const auto platform_it = index.is_object() ? index.find(std::string(platform::java_runtime_platform())) : index.end();
  if (platform_it == index.end() || !platform_it->is_object()) return std::nullopt;
  const auto comp_it = platform_it->find(std::string(component));
  if (comp_it == platform_it->end() || !comp_it->is_array() || comp_it->empty()) return std::nullopt;
  // The component maps to a list, and its first element is the one used.
  const Json& first = (*comp_it)[0];
  if (!first.is_object()) return std::nullopt;
  const auto manifest = first.find("manifest");
  if (manifest == first.end() || !manifest->is_object()) return std::nullopt;
  const auto url = get_string(*manifest, "url");
  if (!url) return std::nullopt;
  return RuntimeRef{*url, get_string(*manifest, "sha1")};
}

// The manifest, checked against the SHA-1 that the index gives for it.
Json fetch_manifest(HttpClient& client, const RuntimeRef& ref) {
  const std::string body = fetch_document(client, ref.manifest_url).body;
  // The hash is taken over the body as received, before parsing. An index entry that gives no
  // SHA-1 skips the comparison.
  if (ref.manifest_sha1 && !sha1_matches(*ref.manifest_sha1, loader_checksum::sha1_hex(body))) {
    throw Error("Download failed (" + ref.manifest_url + "): checksum mismatch");
  }
  return read_json_body(body);
}

// Both files must exist: an executable without the marker may belong to an install that broke off
// halfway. A lookup that fails with an error counts as not installed.
bool installed(const fs::path& exe, const fs::path& marker) {
  std::error_code ec1;
  std::error_code ec2;
  return fs::exists(exe, ec1) && fs::exists(marker, ec2);
}

}  // namespace

fs::path ensure_java_runtime(HttpClient& client, const fs::path& shared, std::string_view component,
                             const std::optional<std::string>& java_path, const ProgressSink& progress,
                             const LaunchStop& stop) {
  if (java_path) {
    // A choice of nothing but spaces counts as no choice and falls through to the downloaded
    // runtime. A real choice that does not exist throws instead of being replaced silently.
    const std::string chosen = trim_unicode_space(*java_path);
    if (!chosen.empty()) {
      std::error_code ec;
      const fs::path p = utf8_path(chosen);
      if (fs::exists(p, ec)) return p;
      throw Error("The Java you selected was not found: " + chosen);
    }
  }

  // The component comes from a downloaded file and becomes a folder name.
  validate_name(component);
  const fs::path runtime = shared / "runtime" / utf8_path(component);
  const fs::path exe = runtime / "bin" / platform::java_gui_executable();
  const fs::path marker = runtime / ".quillmora-ok";
  if (installed(exe, marker)) return exe;

  progress("java", 0, 1, "Preparing Java...");
  // The lock file lies beside the runtime folder, not in it. The check before this line spares a
  // finished install the wait; the one after it must be made under the lock.
  const auto lock = wait_install_lock(shared / "runtime" / utf8_path(std::string(component) + ".lock"), stop);
  if (installed(exe, marker)) return exe;  // another launch finished it meanwhile

  const Json index = fetch_json(client, endpoint("javaRuntimes") + std::string(kJavaRuntimeIndexPath));
  const auto ref = find_runtime(index, component);
  if (!ref) throw Error("No Java runtime '" + std::string(component) + "' is available for this PC");
  const Json manifest = fetch_manifest(client, *ref);
  if (!manifest.is_object()) throw Error("Bad Java manifest");
  const auto files = manifest.find("files");
  if (files == manifest.end() || !files->is_object()) throw Error("Bad Java manifest");

  std::vector<std::string> keys;
  for (const auto& [key, entry] : files->items()) keys.push_back(key);
  // In sorted order a folder comes before what it holds, such as "bin" before "bin/java".
  std::sort(keys.begin(), keys.end());

  std::vector<DownloadItem> items;
  std::vector<fs::path> executables;
  for (const auto& key : keys) {
    if (!is_safe_relative(key)) continue;
    const Json& entry = (*files)[key];
    if (!entry.is_object()) continue;
    const auto type = get_string(entry, "type");
    const fs::path target = runtime / utf8_path(key);
    // An entry with another type, or none, matches neither branch and is passed over.
    if (type == "directory") {
      std::error_code ec;
      fs::create_directories(target, ec);
      throw_if(ec);
    } else if (type == "file") {
      const auto downloads = entry.find("downloads");
      if (downloads == entry.end() || !downloads->is_object()) continue;
      const auto raw = downloads->find("raw");
      if (raw == downloads->end() || !raw->is_object()) continue;
      const auto url = get_string(*raw, "url");
      if (!url) continue;
      DownloadItem item{*url, target, get_string(*raw, "sha1"), std::nullopt};
      const auto size = raw->find("size");
      // A size that is absent, negative or not an integer leaves the item without one.
      if (size != raw->end() && size->is_number_integer() && *size >= 0) item.size = size->get<std::uint64_t>();
      items.push_back(std::move(item));
      // Files under "bin/" are marked executable even when the manifest does not flag them.
      if (get_bool_or(entry, "executable", false) || key.starts_with("bin/")) executables.push_back(target);
    }
  }

  download_all(client.settings(), std::move(items), "java", "Downloading Java", progress);
  for (const auto& file : executables) throw_if(platform::mark_executable(file));
  // Written only after the downloads and the marking, either of which may throw; without the
  // marker the next launch goes through the install again.
  write_file_replacing(marker, "ok", writer_part_suffix());
  std::error_code ec;
  if (fs::exists(exe, ec)) return exe;
  throw Error("Java download finished but javaw.exe is missing");
}

}  // namespace qm
