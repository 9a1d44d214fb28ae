#include "launch/prepare.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/json.hpp"
#include "core/json_member.hpp"
#include "core/utf8_text.hpp"
#include "download/download_sink.hpp"
#include "launch/arguments.hpp"
#include "launch/assets.hpp"
#include "launch/forge_install.hpp"
#include "launch/java_runtime.hpp"
#include "launch/libraries.hpp"
#include "launch/loader_profile.hpp"
#include "launch/natives.hpp"
#include "launch/rules.hpp"
#include "launch/version_file.hpp"
#include "net/endpoints.hpp"
#include "net/http.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultMainClass = "net.minecraft.client.main.Main";

// Stands in for a caller that passes no sink: the steps below report unconditionally.
const ProgressSink kNoProgress = [](std::string_view, std::uint64_t, std::uint64_t, std::string_view) {};

std::optional<std::string> text_member(const Json& obj, std::string_view key) {
  const Json& v = member(obj, key);
  return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
}

// A stored copy of a fetched document stands in when the fetch fails: no readable copy gives the
// fetch's own failure, a copy that is no JSON the reader's text.
Json fetched_or_copy(const fs::path& copy, const Error& fetch_failure) {
  const auto text = read_file(copy, Links::follow);
  if (!text) throw fetch_failure;
  return parse_json(*text);
}

// One preparation: what the steps share. Each step does one thing, in the order of kSteps.
class Preparation {
 public:
  Preparation(const fs::path& data_folder, const LaunchParams& params, const ProgressSink& progress,
              const LaunchStop& stop)
      : params_(params),
        progress_(progress ? progress : kNoProgress),
        stop_(stop),
        settings_{.max_redirects = kFollowRedirects, .stopped = [&stop] { return stop.requested(); }},
        client_(settings_),
        shared_(data_folder / "shared"),
        game_dir_(data_folder / "instances" / utf8_path(params.instance_id)) {}

  LaunchCommand run();

 private:
  void folders();
  void manifest();
  void version_entry();
  void version_file();
  void java();
  void loader();
  void libraries();
  void assets();
  void natives();
  void arguments();

  void report(std::string_view stage, std::uint64_t done, std::uint64_t total, std::string_view text) const {
    progress_(stage, done, total, text);
  }

  using Step = void (Preparation::*)();
  static constexpr std::array<std::pair<std::string_view, Step>, 10> kSteps{{
      {"folders", &Preparation::folders},
      {"manifest", &Preparation::manifest},
      {"version entry", &Preparation::version_entry},
      {"version file", &Preparation::version_file},
      {"java", &Preparation::java},
      {"loader", &Preparation::loader},
      {"libraries", &Preparation::libraries},
      {"assets", &Preparation::assets},
      {"natives", &Preparation::natives},
      {"arguments", &Preparation::arguments},
  }};

  const LaunchParams& params_;
  const ProgressSink& progress_;
  const LaunchStop& stop_;
  // Built once; every request of this preparation goes out with them. The game's files come from
  // public mirrors and Maven repositories, which move files with redirects. A stop breaks off
  // the transfer under way.
  const HttpSettings settings_;
  HttpClient client_;
  const fs::path shared_;
  const fs::path game_dir_;

  Json manifest_;
  Json entry_;
  fs::path version_dir_;
  Json version_;
  fs::path java_;
  std::string main_class_;
  Json loader_libraries_ = Json::array();
  Json loader_jvm_;
  Json loader_game_;
  std::optional<std::string> loader_legacy_;
  LaunchFeatures features_;
  LibraryPlan plan_;
  std::string asset_index_id_;
  LaunchCommand result_;
};

LaunchCommand Preparation::run() {
  for (const auto& [name, step] : kSteps) (this->*step)();
  return std::move(result_);
}

// The game directory with its "logs" folder. A "logs" folder the player made a link (moved to
// another disk) is used where it leads; one that leads nowhere or to a file stays as it is, and the
// launch goes on without the launcher log (start_game_log).
void Preparation::folders() {
  validate_name(params_.instance_id);
  try {
    (void)make_instance_folder(game_dir_, "logs", Access::add);
  } catch (const Error&) {
    if (!is_link_entry(game_dir_ / "logs")) throw;
    (void)make_instance_folder(game_dir_, "");
  }
}

// Fetched at every preparation; the copy stands in only when the fetch fails.
void Preparation::manifest() {
  report("manifest", 0, 1, "Checking Minecraft version...");
  const fs::path copy = shared_ / "version_manifest.json";
  try {
    manifest_ = fetch_json(client_, endpoint("versionManifest"));
  } catch (const Error& e) {
    manifest_ = fetched_or_copy(copy, e);
    return;
  }
  try {
    write_file_replacing(copy, manifest_.dump(), writer_part_suffix());
  } catch (const Error&) {
    // Only a stand-in for a later failed fetch; the launch goes on without it.
  }
}

// The first entry whose "id" is exactly the requested version.
void Preparation::version_entry() {
  const Json& versions = member(manifest_, "versions");
  if (versions.is_array()) {
    for (const Json& entry : versions) {
      const Json& id = member(entry, "id");
      if (id.is_string() && id.get_ref<const std::string&>() == params_.mc_version) {
        entry_ = entry;
        return;
      }
    }
  }
  throw Error("Minecraft " + printable_text(params_.mc_version) + " was not found");
}

// Without a size, a version file already present is used as it is.
void Preparation::version_file() {
  version_dir_ = version_dir(shared_, params_.mc_version);
  const auto url = text_member(entry_, "url");
  if (!url) throw Error("Bad manifest");
  const fs::path file = version_dir_ / utf8_path(params_.mc_version + ".json");
  download_file(client_, DownloadItem{*url, file, text_member(entry_, "sha1"), std::nullopt});
  version_ = parse_json(read_file_or_throw(file, Links::follow));
}

void Preparation::java() {
  const std::string component =
      text_member(member(version_, "javaVersion"), "component").value_or(std::string("jre-legacy"));
  java_ = ensure_java_runtime(client_, shared_, component, params_.java_path, progress_, stop_);
}

// The loader's profile adds a main class, libraries and arguments; the chosen game version stays
// the base, so no "inheritsFrom" is followed.
void Preparation::loader() {
  main_class_ = text_member(version_, "mainClass").value_or(std::string(kDefaultMainClass));
  const std::string& loader = params_.loader;
  Json profile;
  if (loader == "Vanilla") {
    return;
  } else if (loader == "Fabric" || loader == "Quilt") {
    profile = loader_profile_with_cache(client_, shared_, loader, params_.mc_version);
  } else if (loader == "Forge" || loader == "NeoForge") {
    const std::string id = install_forge_loader(client_, shared_, loader, params_.mc_version, java_, progress_, stop_);
    const fs::path file = version_dir(shared_, id) / utf8_path(id + ".json");
    try {
      profile = parse_json(read_file_or_throw(file, Links::follow));
    } catch (const Error& e) {
      throw Error(path_to_string(file) + ": " + e.what());
    }
  } else {
    throw Error(loader + " is not supported");
  }
  if (auto main_class = text_member(profile, "mainClass")) main_class_ = std::move(*main_class);
  if (const Json& libs = member(profile, "libraries"); libs.is_array()) loader_libraries_ = libs;
  const Json& arguments = member(profile, "arguments");
  loader_jvm_ = member(arguments, "jvm");
  loader_game_ = member(arguments, "game");
  loader_legacy_ = text_member(profile, "minecraftArguments");
}

// Libraries, then the client jar, in one batch.
void Preparation::libraries() {
  features_ = launch_features(params_, version_);
  plan_ = collect_libraries(version_, loader_libraries_, features_, shared_ / "libraries", endpoint("libraries"));
  add_client_jar(plan_, version_, version_dir_, params_.mc_version);
  download_libraries(settings_, plan_, progress_);
}

void Preparation::assets() {
  asset_index_id_ = prepare_assets(settings_, version_, shared_ / "assets", endpoint("assets"), progress_);
}

void Preparation::natives() { prepare_natives(plan_.natives, game_dir_ / "natives"); }

void Preparation::arguments() {
  report("starting", 1, 1, "Starting Minecraft...");
  ArgumentInputs in{
      .params = params_,
      .version = std::move(version_),
      .main_class = main_class_,
      .loader_jvm = std::move(loader_jvm_),
      .loader_game = std::move(loader_game_),
      .loader_legacy = loader_legacy_,
      .features = features_,
      .game_dir = game_dir_,
      .assets_dir = shared_ / "assets",
      .asset_index_id = asset_index_id_,
      .libraries_dir = shared_ / "libraries",
      .natives_dir = game_dir_ / "natives",
      .classpath = classpath_text(plan_.classpath),
  };
  result_.args = build_arguments(in);
  result_.log = log_text(java_, result_.args, params_.access_token);
  result_.java = java_;
  result_.game_dir = game_dir_;
}

}  // namespace

LaunchCommand prepare_launch(const fs::path& data_folder, const LaunchParams& params, const ProgressSink& progress,
                             const LaunchStop& stop) {
  return Preparation(data_folder, params, progress, stop).run();
}

}  // namespace qm
