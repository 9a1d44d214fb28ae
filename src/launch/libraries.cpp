/*
 * Turns a version's JSON and a loader's library list into a plan: the files to download, the class
 * path in order, and the jars that hold natives. collect_libraries walks both lists, and a library
 * that its rules allow adds to the one plan the walk shares. JSON fields are read through text_of
 * and size_of, where a value of the wrong type counts as absent. add_client_jar comes after the
 * walk, since the walk starts a fresh plan, and classpath_text joins the finished entries.
 */
#include "launch/libraries.hpp"

#include <algorithm>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/json_member.hpp"
#include "core/path_checks.hpp"

namespace qm {
namespace {

// The parts are views into `text`, which must outlive them. Empty parts are kept: "a::b" gives
// three, and an empty text gives one.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(sep, start);
    out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

std::string join(std::initializer_list<std::string_view> parts, std::string_view sep) {
  std::string out;
  bool first = true;
  for (const auto part : parts) {
    if (!first) out += sep;
    out += part;
    first = false;
  }
  return out;
}

std::optional<std::string> text_of(const Json& obj, std::string_view key) {
  const Json& v = member(obj, key);
  return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
}

std::optional<std::uint64_t> size_of(const Json& obj) {
  const Json& v = member(obj, "size");
  return v.is_number_unsigned() ? std::optional<std::uint64_t>(v.get<std::uint64_t>()) : std::nullopt;
}

// A later library with the same key replaces the path but keeps the earlier one's position, so the
// class path stays in the order first met.
void add_to_classpath(LibraryPlan& plan, std::string_view name, const fs::path& file) {
  std::string key = library_key(name);
  for (auto& entry : plan.classpath) {
    if (entry.key == key) {
      entry.path = file;
      return;
    }
  }
  plan.classpath.push_back(ClasspathEntry{std::move(key), file});
}

// Any architecture but "x86" counts as 64-bit: "natives-windows-${arch}" becomes
// "natives-windows-32" on x86 and "natives-windows-64" elsewhere.
std::string natives_classifier(std::string text, const platform::GameOs& os) {
  const std::string_view bits = os.arch == "x86" ? "32" : "64";
  for (std::size_t at = text.find("${arch}"); at != std::string::npos; at = text.find("${arch}", at + bits.size())) {
    text.replace(at, 7, bits);
  }
  return text;
}

void walk_library(LibraryPlan& plan, const Json& lib, const LaunchFeatures& features, const fs::path& libraries_dir,
                  std::string_view library_server, const platform::GameOs& os) {
  if (!rules_allow(member(lib, "rules"), features, os)) return;
  const std::string name = text_of(lib, "name").value_or("");
  const Json& downloads = member(lib, "downloads");

  // A library may carry both a natives jar and an ordinary artifact, so the artifact is still
  // looked at afterwards. The natives jar gets no class path entry.
  if (const auto classifier = text_of(member(lib, "natives"), os.name)) {
    const Json& native = member(member(downloads, "classifiers"), natives_classifier(*classifier, os));
    const auto path = text_of(native, "path");
    const auto url = text_of(native, "url");
    if (path && url) {
      if (const auto file = path_inside(libraries_dir, *path)) {
        plan.items.push_back(DownloadItem{*url, *file, text_of(native, "sha1"), size_of(native)});
        NativeJar jar{*file, {}};
        const Json& exclude = member(member(lib, "extract"), "exclude");
        if (exclude.is_array()) {
          for (const Json& prefix : exclude) {
            if (prefix.is_string()) jar.exclude.push_back(prefix.get<std::string>());
          }
        }
        plan.natives.push_back(std::move(jar));
      }
    }
  }

  const Json& artifact = member(downloads, "artifact");
  if (const auto path = text_of(artifact, "path"); artifact.is_object() && path) {
    const auto file = path_inside(libraries_dir, *path);
    if (!file) return;
    const auto url = text_of(artifact, "url");
    if (url && !url->empty()) {
      plan.items.push_back(DownloadItem{*url, *file, text_of(artifact, "sha1"), size_of(artifact)});
      add_to_classpath(plan, name, *file);
    } else {
      // Without an address nothing can be fetched, so the library counts only if its file is
      // already on disk. A check that fails reads as absent.
      std::error_code ec;
      if (fs::exists(*file, ec)) add_to_classpath(plan, name, *file);
    }
    return;
  }
  // The library has downloads but no artifact with a path, as when it carries only natives: no jar
  // may be made up for it from its name.
  if (lib.is_object() && lib.contains("downloads")) return;

  const auto rel = maven_path(name);
  if (!rel) return;
  const auto file = path_inside(libraries_dir, *rel);
  if (!file) return;
  std::string base = text_of(lib, "url").value_or(std::string(library_server));
  while (!base.empty() && base.back() == '/') base.pop_back();
  plan.items.push_back(DownloadItem{base + "/" + *rel, *file, text_of(lib, "sha1"), std::nullopt});
  add_to_classpath(plan, name, *file);
}

}  // namespace

// "org.ow2.asm:asm:9.6" gives "org/ow2/asm/asm/9.6/asm-9.6.jar", and "g:a:1:x@zip" gives
// "g/a/1/a-1-x.zip". Only the group's dots become slashes. walk_library still passes the result
// through path_inside.
std::optional<std::string> maven_path(std::string_view name) {
  std::string_view coords = name;
  std::string_view extension = "jar";
  if (const auto at = name.find('@'); at != std::string_view::npos) {
    coords = name.substr(0, at);
    extension = name.substr(at + 1);
  }
  const auto parts = split(coords, ':');
  if (parts.size() < 3) return std::nullopt;
  std::string group(parts[0]);
  std::replace(group.begin(), group.end(), '.', '/');
  const std::string file = parts.size() >= 4 ? join({parts[1], parts[2], parts[3]}, "-") + "." + std::string(extension)
                                             : join({parts[1], parts[2]}, "-") + "." + std::string(extension);
  return join({group, parts[1], parts[2], file}, "/");
}

// The version is left out, so "org.ow2.asm:asm:9.3" and "org.ow2.asm:asm:9.6" share the key
// "org.ow2.asm:asm". A classifier keeps variants apart: "g:a:1:x" gives "g:a:x". A name with fewer
// than three parts is its own key.
std::string library_key(std::string_view name) {
  const std::string_view coords = name.substr(0, name.find('@'));
  const auto parts = split(coords, ':');
  if (parts.size() >= 4) return join({parts[0], parts[1], parts[3]}, ":");
  if (parts.size() == 3) return join({parts[0], parts[1]}, ":");
  return std::string(coords);
}

LibraryPlan collect_libraries(const Json& version, const Json& loader_libraries, const LaunchFeatures& features,
                              const fs::path& libraries_dir, std::string_view library_server,
                              const platform::GameOs& os) {
  LibraryPlan plan;
  // The loader's list goes second, so its libraries win over the game's.
  for (const Json* list : {&member(version, "libraries"), &loader_libraries}) {
    if (!list->is_array()) continue;
    for (const Json& lib : *list) walk_library(plan, lib, features, libraries_dir, library_server, os);
  }
  // A library whose place on the class path a later one took (a loader's newer asm over the
  // game's) is not fetched: only what the class path holds and the natives jars are.
  std::erase_if(plan.items, [&](const DownloadItem& item) {
    // Items are matched by path, not by key: once asm 9.6 took the place of 9.3, no entry names
    // the 9.3 jar and its item goes.
    const auto used = [&](const fs::path& p) { return p == item.path; };
    return std::none_of(plan.classpath.begin(), plan.classpath.end(),
                        [&](const ClasspathEntry& e) { return used(e.path); }) &&
           std::none_of(plan.natives.begin(), plan.natives.end(), [&](const NativeJar& n) { return used(n.jar); });
  });
  return plan;
}

void add_client_jar(LibraryPlan& plan, const Json& version, const fs::path& version_dir, std::string_view mc_version) {
  const Json& client = member(member(version, "downloads"), "client");
  const auto url = text_of(client, "url");
  if (!url) throw Error("This version has no client download");
  // The id becomes a file name next, so it is checked before the path is built.
  check_path_component(mc_version, "version id");
  // Built from char8_t text, so the id is read as UTF-8 on Windows too, not in the system's code
  // page.
  const fs::path file = version_dir / fs::path(std::u8string(mc_version.begin(), mc_version.end()) + u8".jar");
  plan.items.push_back(DownloadItem{*url, file, text_of(client, "sha1"), size_of(client)});
  plan.classpath.push_back(ClasspathEntry{"client", file});
}

std::string classpath_text(const std::vector<ClasspathEntry>& entries, char separator) {
  std::string out;
  for (const auto& entry : entries) {
    if (!out.empty()) out += separator;
    out += path_to_string(entry.path);
  }
  return out;
}

}  // namespace qm
