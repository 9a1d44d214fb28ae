#include "launch/forge_install.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <zip.h>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "download/download_sink.hpp"
#include "launch/forge_installer_log.hpp"
#include "launch/loader_checksum.hpp"
#include "launch/loader_lock.hpp"
#include "launch/loader_profile.hpp"
#include "launch/neoforge_versions.hpp"
#include "net/endpoints.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::string_view kLauncherProfiles = R"({"profiles":{},"version":3})";

fs::path version_file(const fs::path& shared, std::string_view id) {
  return shared / "versions" / utf8_path(id) / utf8_path(std::string(id) + ".json");
}

// Whether `file` holds a version profile the launch can use. One that is damaged (cut short,
// emptied, no object, no main class) counts as not installed: the kept installer runs again.
bool usable_profile_file(const fs::path& file) {
  const auto text = read_file(file, Links::follow);
  if (!text) return false;
  try {
    return usable_loader_profile(parse_json(*text));
  } catch (const Error&) {
    return false;
  }
}

// The id in the marker, when its version file is still there and usable. `damaged` is set to a
// version file the marker names that is there but damaged.
std::optional<std::string> installed_id(const fs::path& shared, const fs::path& marker,
                                        std::optional<fs::path>* damaged = nullptr) {
  const auto text = read_file(marker, Links::follow);
  if (!text) return std::nullopt;
  std::string id = trim_unicode_space(*text);
  try {
    validate_name(id);
  } catch (const Error&) {
    return std::nullopt;  // not a name we would have written; install again
  }
  const fs::path file = version_file(shared, id);
  if (usable_profile_file(file)) return id;
  std::error_code ec;
  if (damaged != nullptr && fs::exists(file, ec)) *damaged = file;
  return std::nullopt;
}

struct Installer {
  std::string url;
  std::string file_name;
};

Installer choose_forge(HttpClient& client, std::string_view mc) {
  const Json promos = fetch_json(client, endpoint("forgeFiles") + "/net/minecraftforge/forge/promotions_slim.json");
  std::optional<std::string> version;
  const auto p = promos.is_object() ? promos.find("promos") : promos.end();
  if (p != promos.end() && p->is_object()) {
    version = get_string(*p, std::string(mc) + "-recommended");
    if (!version) version = get_string(*p, std::string(mc) + "-latest");
  }
  if (!version) throw Error("Forge is not available for Minecraft " + std::string(mc));
  validate_name(*version);
  const std::string full = std::string(mc) + "-" + *version;
  const std::string file = "forge-" + full + "-installer.jar";
  return {endpoint("forgeMaven") + "/net/minecraftforge/forge/" + full + "/" + file, file};
}

Installer choose_neoforge(HttpClient& client, std::string_view mc) {
  const auto prefix = neoforge_prefix(mc);
  if (!prefix) throw Error("NeoForge does not support Minecraft " + std::string(mc));
  const Json reply =
      fetch_json(client, endpoint("neoforgeMaven") + "/api/maven/versions/releases/net/neoforged/neoforge");
  const Json versions = reply.is_object() && reply.contains("versions") ? reply["versions"] : Json();
  const auto version = pick_neoforge_version(filter_neoforge_versions(*prefix, versions));
  if (!version) throw Error("NeoForge is not available for Minecraft " + std::string(mc));
  validate_name(*version);
  const std::string file = "neoforge-" + *version + "-installer.jar";
  return {endpoint("neoforgeMaven") + "/releases/net/neoforged/neoforge/" + *version + "/" + file, file};
}

// An installer jar in "installers" and the SHA-1 it had when it was checked against the checksum
// that the repository publishes.
struct VerifiedInstaller {
  fs::path jar;
  std::string sha1;
};

// Downloads the installer (or reuses the one present) and checks it against the checksum that
// the repository publishes; a jar that fails is removed and never run. One left from before that
// fails (damaged or cut short by an earlier run) is fetched afresh once, so a bad copy on disk
// does not stop every later launch; a fresh download that fails is "checksum mismatch".
VerifiedInstaller fetch_verified_installer(HttpClient& client, const Installer& installer, const fs::path& jar) {
  const std::string published = loader_checksum::fetch_published_sha1(client, installer.url);
  const DownloadItem item{installer.url, jar, std::nullopt, std::nullopt};
  const bool was_present = download_present(item);
  for (int tries = was_present ? 2 : 1; tries > 0; --tries) {
    download_file(client, item);
    if (sha1_matches(published, loader_checksum::file_sha1_hex(jar))) return {jar, published};
    (void)platform::remove_file(jar);
  }
  throw Error("checksum mismatch");
}

// The record "<loader>-<mc>.installer.json" in "loaders", written when an install succeeded: the
// file name of the installer that ran and its verified SHA-1. An install of the same loader and
// game version again (a damaged or deleted profile) runs that installer once more without the
// network, as long as the jar is still the copy that was checked.
struct KeptInstaller {
  VerifiedInstaller installer;
  bool intact = false;  // the jar is there with the recorded SHA-1
};

std::optional<KeptInstaller> kept_installer(const fs::path& shared, const fs::path& record) {
  const auto text = read_file(record, Links::follow);
  if (!text) return std::nullopt;
  try {
    const Json j = parse_json(*text);
    const auto file = j.is_object() ? get_string(j, "file") : std::nullopt;
    const auto sha1 = j.is_object() ? get_string(j, "sha1") : std::nullopt;
    if (!file || !sha1) return std::nullopt;
    validate_name(*file);
    KeptInstaller kept{{shared / "installers" / utf8_path(*file), *sha1}};
    try {
      kept.intact = sha1_matches(*sha1, loader_checksum::file_sha1_hex(kept.installer.jar));
    } catch (const Error&) {
      // Removed, or cannot be read: not the copy that was checked.
    }
    return kept;
  } catch (const Error&) {
    return std::nullopt;  // not a record we would have written
  }
}

void write_installer_record(const fs::path& record, const VerifiedInstaller& installer) {
  const Json j{{"file", path_to_string(installer.jar.filename())}, {"sha1", installer.sha1}};
  write_file_replacing(record, j.dump(), writer_part_suffix());
}

// The installer to run: the kept one when it is still the copy that was checked, else the one the
// services recommend, downloaded or reused and checked.
VerifiedInstaller choose_installer(HttpClient& client, const fs::path& shared, std::string_view loader,
                                   std::string_view mc, const fs::path& record, const LaunchStop& stop) {
  const auto kept = kept_installer(shared, record);
  if (kept && kept->intact) return kept->installer;
  try {
    const Installer installer = loader == "Forge" ? choose_forge(client, mc) : choose_neoforge(client, mc);
    return fetch_verified_installer(client, installer, shared / "installers" / utf8_path(installer.file_name));
  } catch (const Error& e) {
    if (!kept || stop.requested()) throw;
    std::error_code ec;
    throw Error("The kept " + std::string(loader) + " installer " +
                path_to_string(fs::absolute(kept->installer.jar, ec)) +
                " is missing or no longer the copy that was checked when it was downloaded, and a new one could "
                "not be fetched: " +
                e.what());
  }
}

void ensure_launcher_profiles(const fs::path& shared) {
  const fs::path file = shared / "launcher_profiles.json";
  std::error_code ec;
  if (fs::exists(file, ec)) return;
  write_file_replacing(file, kLauncherProfiles, writer_part_suffix());
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

// The "id" of the installer's "version.json".
std::string installer_version_id(const fs::path& jar) {
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open(platform::path_bytes(jar).c_str(), ZIP_RDONLY, &code));
  if (!zip) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    throw Error(text);
  }
  const zip_int64_t index = zip_name_locate(zip.get(), "version.json", 0);
  if (index < 0) throw Error("Installer has no version.json");
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0) {
    throw Error(zip_strerror(zip.get()));
  }
  zip_file_t* f = zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(index), 0);
  if (f == nullptr) throw Error(zip_strerror(zip.get()));
  std::string body;
  char buf[16384];
  for (;;) {
    const zip_int64_t n = zip_fread(f, buf, sizeof buf);
    if (n < 0) {
      std::string text = zip_file_strerror(f);
      zip_fclose(f);
      throw Error(text);
    }
    if (n == 0) break;
    body.append(buf, static_cast<std::size_t>(n));
  }
  zip_fclose(f);
  const Json version = parse_json(body);
  const auto id = version.is_object() ? get_string(version, "id") : std::nullopt;
  if (!id) throw Error("Installer version has no id");
  validate_name(*id);
  return *id;
}

// "3 hours", "5 minutes", "1 minute", "90 seconds".
std::string duration_text(std::chrono::milliseconds d) {
  const auto n = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  if (n % 3600 == 0 && n > 0) return std::to_string(n / 3600) + (n == 3600 ? " hour" : " hours");
  if (n % 60 == 0) return std::to_string(n / 60) + (n == 60 ? " minute" : " minutes");
  return std::to_string(n) + (n == 1 ? " second" : " seconds");
}

// Creates or truncates the installer's log.
void start_log(const fs::path& log) {
  std::error_code ec;
  fs::create_directories(log.parent_path(), ec);
  throw_if(ec);
  std::FILE* f = platform::open_c_file(log, "wb");
  if (f == nullptr) throw_if(std::error_code(errno, std::generic_category()));
  std::fclose(f);
}

// The install itself: the version choice, the installer's download and check, and its run.
std::string install(HttpClient& client, const fs::path& shared, std::string_view loader, std::string_view mc,
                    const fs::path& java, const ProgressSink& progress, const LaunchStop& stop,
                    const ProcessLimits& limits) {
  const std::string lower = loader == "Forge" ? "forge" : "neoforge";
  const std::string name = lower + "-" + std::string(mc);
  const fs::path loaders = shared / "loaders";
  const fs::path marker = loaders / utf8_path(name + ".installed");
  const fs::path record = loaders / utf8_path(name + ".installer.json");
  progress("loader", 0, 1, "Finding " + std::string(loader) + " for Minecraft " + std::string(mc) + "...");
  const auto lock = wait_install_lock(loaders / utf8_path(name + ".lock"), stop, [&] {
    progress("loader", 0, 1, "Waiting for another " + std::string(loader) + " install to finish...");
  });
  if (auto id = installed_id(shared, marker)) return *id;  // another launch installed it meanwhile

  const VerifiedInstaller installer = choose_installer(client, shared, loader, mc, record, stop);
  const fs::path& jar = installer.jar;
  ensure_launcher_profiles(shared);
  const std::string id = installer_version_id(jar);

  progress("loader", 0, 1, "Installing " + std::string(loader) + " (first time only, about a minute)...");
  const fs::path beside = java.parent_path() / platform::java_console_executable();
  std::error_code ec;
  const fs::path installer_java = fs::exists(beside, ec) ? beside : java;
  const fs::path log = loaders / utf8_path("installer-" + name + ".log");
  start_log(log);

  const fs::path shared_abs = fs::absolute(shared, ec);
  platform::SpawnOptions opts;
  opts.program = installer_java;
  opts.args = {"-jar", platform::path_bytes(fs::absolute(jar, ec)), "--installClient",
               platform::path_bytes(shared_abs)};
  opts.cwd = shared_abs;
  opts.output_file = log;
  // Each new line of its log shows it is alive, and becomes the progress text.
  std::uintmax_t seen = 0;
  std::string last_line;
  const auto showed_output = [&] {
    std::error_code size_ec;
    const std::uintmax_t size = fs::file_size(log, size_ec);
    if (size_ec || size == seen) return false;
    seen = size;
    std::string line = installer_last_line(log);
    if (!line.empty() && line != last_line) {
      last_line = std::move(line);
      try {
        progress("loader", 0, 1, last_line);
      } catch (const std::exception&) {
        // A stop the sink reports is seen by the run itself.
      }
    }
    return true;
  };
  StoppableRun run;
  try {
    run = stop.run_process(opts, limits, showed_output);
  } catch (const Error& e) {
    throw Error("Could not run the " + std::string(loader) + " installer: " + e.what());
  }
  if (run.end == StoppableRun::End::timed_out) {
    throw Error("The " + std::string(loader) + " installer did not finish within " + duration_text(*limits.overall) +
                " and was stopped; its output is in " + path_to_string(fs::absolute(log, ec)));
  }
  if (run.end == StoppableRun::End::silent) {
    throw Error("The " + std::string(loader) + " installer read and wrote nothing for " +
                duration_text(*limits.silence) + " and was stopped; its output is in " +
                path_to_string(fs::absolute(log, ec)));
  }
  const fs::path profile = version_file(shared, id);
  const bool written = run.code == 0 && usable_profile_file(profile);
  // An install that finished as the stop came is kept; the launch still ends.
  if (written) {
    write_installer_record(record, installer);
    write_file_replacing(marker, id, writer_part_suffix());
  }
  if (run.end == StoppableRun::End::stopped) throw Error(std::string(kStartCancelled));
  if (written) return id;
  const std::string tail = installer_log_tail(log);
  if (run.code == 0 && fs::exists(profile, ec)) {
    throw Error("The " + std::string(loader) + " installer failed: the version profile it left is damaged: " +
                path_to_string(fs::absolute(profile, ec)));
  }
  if (run.code == 0) {
    // It reported success but left no profile: name the version the launch needs.
    throw Error("The " + std::string(loader) + " installer failed: it wrote no version " + id +
                (tail.empty() ? std::string() : " (its log ends: " + tail + ")"));
  }
  throw Error("The " + std::string(loader) + " installer failed: " + tail);
}

}  // namespace

std::string install_forge_loader(HttpClient& client, const fs::path& shared, std::string_view loader,
                                 std::string_view mc, const fs::path& java, const ProgressSink& progress,
                                 const LaunchStop& stop, const ProcessLimits& limits) {
  if (loader != "Forge" && loader != "NeoForge") throw std::logic_error("not an installer loader");
  validate_name(mc);
  const std::string lower = loader == "Forge" ? "forge" : "neoforge";
  const std::string name = lower + "-" + std::string(mc);
  const fs::path loaders = shared / "loaders";
  const fs::path marker = loaders / utf8_path(name + ".installed");
  std::optional<fs::path> damaged;
  if (auto id = installed_id(shared, marker, &damaged)) return *id;
  if (!damaged) return install(client, shared, loader, mc, java, progress, stop, limits);
  // Installed once, but its profile is damaged: installed again, and a failure names the file.
  try {
    return install(client, shared, loader, mc, java, progress, stop, limits);
  } catch (const Error& e) {
    if (stop.requested()) throw;
    std::error_code ec;
    throw Error("The installed " + std::string(loader) + " profile " + path_to_string(fs::absolute(*damaged, ec)) +
                " is damaged, and installing " + std::string(loader) + " again failed: " + e.what());
  }
}

}  // namespace qm
