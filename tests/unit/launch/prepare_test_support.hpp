#pragma once
// A fake mirror of every service a launch preparation asks: version manifest, a small synthetic
// game version (one library, one native jar, the client jar, three asset objects), a Java
// runtime whose "java" prints a version banner, and the Fabric and Quilt metadata services.
// Its content may change while it runs; every request is counted.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <zip.h>

#include "core/json.hpp"
#include "launch/java_runtime.hpp"
#include "launch/loader_checksum.hpp"
#include "loader_test_support.hpp"
#include "platform/platform.hpp"
#include "support/fake_server.hpp"

namespace qm::test {

inline std::string sha1_of(std::string_view data) { return loader_checksum::sha1_hex(data); }

// A zip archive in memory holding `entries` (name -> content).
inline std::string make_zip(const std::map<std::string, std::string>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  zip_source_keep(out);
  for (const auto& [name, body] : entries) {
    zip_source_t* s = zip_source_buffer(z, body.data(), body.size(), 0);
    zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
  }
  zip_close(z);
  zip_source_open(out);
  zip_source_seek(out, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(out);
  zip_source_seek(out, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(out, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(out);
  zip_source_free(out);
  zip_error_fini(&err);
  return bytes;
}

// The fake runtime's launcher: a banner on the error output, as a real one prints it.
inline constexpr std::string_view kFakeJava =
    "#!/bin/sh\necho 'openjdk version \"21.0.5\" 2024-10-15' >&2\necho 'OpenJDK Runtime Environment' >&2\n";

class FakeMirror {
 public:
  // Points every service address at this mirror (QM_ENDPOINTS in `folder`, undone with `env`).
  FakeMirror(EnvGuard& env, const fs::path& folder, const std::string& mc = "1.21.4") : mc_(mc), folder_(folder) {
    srv.get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    srv.start();
    point_endpoints(env, folder, endpoints());
    build();
  }

  // Every service address, on this mirror.
  [[nodiscard]] std::map<std::string, std::string> endpoints() {
    return {{"versionManifest", srv.url("/mc/game/version_manifest_v2.json")},
            {"libraries", srv.url("/libraries")},
            {"assets", srv.url("/objects")},
            {"javaRuntimes", srv.url()},
            {"fabricMeta", srv.url("/fabric")},
            {"quiltMeta", srv.url("/quilt")},
            {"forgeFiles", srv.url("/files")},
            {"forgeMaven", srv.url("/maven")},
            {"neoforgeMaven", srv.url("/neo")}};
  }

  // The version file as served; change it and call publish().
  Json version;
  // Manifest entries other than the version's own.
  Json extra_entries = Json::array();

  void publish() {
    const std::string body = version.dump();
    serve("/v/" + mc_ + ".json", body);
    Json entries = extra_entries;
    entries.push_back(
        {{"id", mc_}, {"type", "release"}, {"url", srv.url("/v/" + mc_ + ".json")}, {"sha1", sha1_of(body)}});
    serve("/mc/game/version_manifest_v2.json", Json{{"latest", {{"release", mc_}}}, {"versions", entries}}.dump());
  }

  // The runtime "java-runtime-delta" with `java_body` as its one executable file.
  void serve_runtime(const std::string& java_body) {
    serve("/runtime/java", java_body);
    const std::string manifest =
        Json{
            {"files",
             {{"bin", {{"type", "directory"}}},
              {"bin/java",
               {{"type", "file"},
                {"executable", true},
                {"downloads",
                 {{"raw",
                   {{"url", srv.url("/runtime/java")}, {"sha1", sha1_of(java_body)}, {"size", java_body.size()}}}}}}}}}}
            .dump();
    serve("/runtime/manifest.json", manifest);
    serve(std::string(kJavaRuntimeIndexPath),
          Json{{std::string(platform::java_runtime_platform()),
                {{"java-runtime-delta",
                  {{{"manifest", {{"url", srv.url("/runtime/manifest.json")}, {"sha1", sha1_of(manifest)}}}}}}}}}
              .dump());
  }

  void serve(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    bodies_[path] = std::move(body);
  }
  void remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    bodies_.erase(path);
  }
  // Serves a file and returns its download entry {path, sha1, size, url}.
  Json artifact(const std::string& rel, const std::string& body) {
    serve("/libraries/" + rel, body);
    return {{"path", rel}, {"sha1", sha1_of(body)}, {"size", body.size()}, {"url", srv.url("/libraries/" + rel)}};
  }

  // Every request path, in arrival order.
  [[nodiscard]] std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : srv.requests()) out.push_back(r.path);
    return out;
  }

  [[nodiscard]] const std::string& mc() const { return mc_; }
  // The folder that holds the mirror's address file.
  [[nodiscard]] const fs::path& folder() const { return folder_; }
  [[nodiscard]] std::string manifest_path() const { return "/mc/game/version_manifest_v2.json"; }

  FakeServer srv;

 private:
  void answer(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    if (const auto it = bodies_.find(req.path); it != bodies_.end()) {
      res.set_content(it->second, "application/octet-stream");
    } else if (req.path.ends_with(".sha1") && bodies_.contains(req.path.substr(0, req.path.size() - 5))) {
      res.set_content(sha1_of(bodies_[req.path.substr(0, req.path.size() - 5)]) + "\n", "text/plain");
    } else {
      res.status = 404;
    }
  }

  void build() {
    serve_runtime(std::string(kFakeJava));

    // Assets: three objects, two of them with one hash.
    const std::vector<std::string> objects = {"sound bytes", "{\"menu.play\":\"Play\"}", "{\"menu.play\":\"Play\"}"};
    Json index_objects = Json::object();
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const std::string hash = sha1_of(objects[i]);
      serve("/objects/" + hash.substr(0, 2) + "/" + hash, objects[i]);
      index_objects["minecraft/file" + std::to_string(i)] = {{"hash", hash}, {"size", objects[i].size()}};
    }
    const std::string index = Json{{"objects", index_objects}}.dump();
    serve("/indexes/19.json", index);

    const std::string client = "client jar bytes";
    serve("/client.jar", client);
    // The game of each system: natives by classifier (older versions) and natives jars on the
    // class path chosen by rules (newer ones); a preparation here takes the Linux ones.
    const std::string windows_natives = make_zip({{"lwjgl.dll", "native code"}, {"META-INF/MANIFEST.MF", "x"}});
    const std::string linux_natives = make_zip({{"liblwjgl.so", "native code"}, {"META-INF/MANIFEST.MF", "x"}});

    version = Json{
        {"id", mc_},
        {"type", "release"},
        {"mainClass", "net.minecraft.client.main.Main"},
        {"javaVersion", {{"component", "java-runtime-delta"}, {"majorVersion", 21}}},
        {"assetIndex",
         {{"id", "19"}, {"url", srv.url("/indexes/19.json")}, {"sha1", sha1_of(index)}, {"size", index.size()}}},
        {"downloads",
         {{"client", {{"url", srv.url("/client.jar")}, {"sha1", sha1_of(client)}, {"size", client.size()}}}}},
        {"libraries",
         Json::array({
             {{"name", "org.test:alpha:1.0"},
              {"downloads", {{"artifact", artifact("org/test/alpha/1.0/alpha-1.0.jar", "alpha jar")}}}},
             {{"name", "org.test:lwjgl:3.3"},
              {"natives", {{"windows", "natives-windows"}, {"linux", "natives-linux"}}},
              {"downloads",
               {{"classifiers",
                 {{"natives-windows", artifact("org/test/lwjgl/3.3/lwjgl-3.3-natives-windows.jar", windows_natives)},
                  {"natives-linux", artifact("org/test/lwjgl/3.3/lwjgl-3.3-natives-linux.jar", linux_natives)}}}}}},
             {{"name", "org.test:glfw:3.3:natives-windows"},
              {"rules", Json::array({{{"action", "allow"}, {"os", {{"name", "windows"}}}}})},
              {"downloads",
               {{"artifact", artifact("org/test/glfw/3.3/glfw-3.3-natives-windows.jar", "windows glfw jar")}}}},
             {{"name", "org.test:glfw:3.3:natives-linux"},
              {"rules", Json::array({{{"action", "allow"}, {"os", {{"name", "linux"}}}}})},
              {"downloads",
               {{"artifact", artifact("org/test/glfw/3.3/glfw-3.3-natives-linux.jar", "linux glfw jar")}}}},
         })},
        {"arguments",
         {{"game",
           Json::array({"--username",
                        "${auth_player_name}",
                        "--version",
                        "${version_name}",
                        "--gameDir",
                        "${game_directory}",
                        "--assetsDir",
                        "${assets_root}",
                        "--assetIndex",
                        "${assets_index_name}",
                        "--uuid",
                        "${auth_uuid}",
                        "--accessToken",
                        "${auth_access_token}",
                        {{"rules", {{{"action", "allow"}, {"features", {{"is_quick_play_multiplayer", true}}}}}},
                         {"value", {"--quickPlayMultiplayer", "${quickPlayMultiplayer}"}}}})},
          {"jvm", Json::array({"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"})}}},
    };
    publish();

    // Fabric and Quilt metadata: one stable loader each, whose profile names another version
    // to inherit from (never read).
    for (const std::string name : {"fabric", "quilt"}) {
      const std::string list = name == "fabric" ? "/fabric/v2/versions/loader/" : "/quilt/v3/versions/loader/";
      serve(list + mc_, Json::array({{{"loader", {{"version", "0.16.9-beta"}, {"stable", true}}}},
                                     {{"loader", {{"version", "0.16.9"}, {"stable", true}}}}})
                            .dump());
      const std::string group = "org." + name;
      const std::string rel = "org/" + name + "/" + name + "-loader/0.16.9/" + name + "-loader-0.16.9.jar";
      serve("/" + name + "maven/" + rel, name + " loader jar");
      serve(list + mc_ + "/0.16.9/profile/json",
            Json{{"id", name + "-loader-0.16.9-" + mc_},
                 {"inheritsFrom", "not-a-version"},
                 {"mainClass", name == "fabric" ? "net.fabricmc.loader.impl.launch.knot.KnotClient"
                                                : "org.quiltmc.loader.impl.launch.knot.KnotClient"},
                 {"arguments", {{"game", Json::array()}, {"jvm", Json::array({"-D" + name + ".side=client"})}}},
                 {"libraries", Json::array({{{"name", group + ":" + name + "-loader:0.16.9"},
                                             {"url", srv.url("/" + name + "maven/")}}})}}
                .dump());
    }
  }

  std::string mc_;
  fs::path folder_;
  std::mutex mutex_;
  std::map<std::string, std::string> bodies_;
};

}  // namespace qm::test
