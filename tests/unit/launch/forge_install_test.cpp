#include "launch/forge_install.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "fake_installer.hpp"
#include "launch/loader_checksum.hpp"
#include "loader_test_support.hpp"
#include "platform/platform.hpp"
#include "support/fake_server.hpp"
#include "support/joined_thread.hpp"
#include "support/own_program.hpp"
#include "test_game.hpp"

namespace qm {
namespace {

// A small installer written the way the real ones behave: it needs "launcher_profiles.json" in
// the folder after "--installClient", reads the "version.json" packed in its own jar and writes
// it as versions/<id>/<id>.json there. "mode.txt" in the jar makes it fail instead.
constexpr std::string_view kInstallerSource = R"(
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.util.regex.*;

public class Installer {
  static String resource(String name) throws Exception {
    try (var in = Installer.class.getResourceAsStream(name)) {
      return new String(in.readAllBytes(), StandardCharsets.UTF_8);
    }
  }
  public static void main(String[] args) throws Exception {
    System.out.println("args: " + String.join(" ", args));
    System.out.println("cwd: " + Paths.get("").toAbsolutePath());
    String mode = resource("/mode.txt").trim();
    Path target = Paths.get(args[1]);
    if (!args[0].equals("--installClient") || !Files.exists(target.resolve("launcher_profiles.json"))) {
      System.out.println("There is no minecraft launcher profile in " + target);
      System.exit(1);
    }
    if (mode.equals("fail")) {
      for (int i = 1; i <= 8; i++) System.out.println("step " + i);
      System.out.println();
      System.out.flush();
      System.err.println("Error: processor failed");
      System.exit(3);
    }
    if (mode.equals("nofile")) {
      System.out.println("done without files");
      return;
    }
    String json = resource("/version.json");
    Matcher m = Pattern.compile("\"id\"\\s*:\\s*\"([^\"]+)\"").matcher(json);
    m.find();
    String id = m.group(1);
    Files.writeString(target.resolve("runs.txt"), id + "\n", StandardOpenOption.CREATE, StandardOpenOption.APPEND);
    Path dir = target.resolve("versions").resolve(id);
    Files.createDirectories(dir);
    Files.writeString(dir.resolve(id + ".json"), json);
    System.out.println("Successfully installed client profile " + id);
  }
}
)";

#ifndef _WIN32
void run_tool(const std::string& cmd) { ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd; }

// The compiled installer class, built once per test process outside every test's temporary
// home (those are removed after each test) and removed when the process ends.
struct CompiledInstaller {
  CompiledInstaller() {
    const char* tmp = std::getenv("TMPDIR");
    dir = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / ("qm-installer-" + std::to_string(::getpid()));
    fs::create_directories(dir / "classes");
    test::write_text(dir / "Installer.java", kInstallerSource);
    run_tool("javac -d " + (dir / "classes").string() + " " + (dir / "Installer.java").string());
  }
  ~CompiledInstaller() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

const fs::path& installer_classes() {
  static const CompiledInstaller compiled;
  return compiled.dir;
}
#endif

// The bytes of an installer jar with the given resources (on Windows the stand-in for java.exe
// reads them; the jar holds no class).
std::string make_jar(const fs::path& work, const std::map<std::string, std::string>& resources) {
#ifdef _WIN32
  return test::resource_jar(work, resources);
#else
  const fs::path res = work / "res";
  fs::remove_all(res);
  fs::create_directories(res);
  for (const auto& [name, body] : resources) test::write_text(res / name, body);
  const fs::path jar = work / "installer.jar";
  fs::remove(jar);
  run_tool("jar --create --file " + jar.string() + " --main-class Installer -C " +
           (installer_classes() / "classes").string() + " . -C " + res.string() + " .");
  return test::read_text(jar);
#endif
}

// Whether the installer's log holds `line` as a whole line (a Windows program ends its lines
// with "\r\n").
bool log_has_line(const std::string& log, const std::string& line) {
  for (std::size_t start = 0; start < log.size();) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string_view l(log.data() + start, end - start);
    if (l.ends_with('\r')) l.remove_suffix(1);
    if (l == line) return true;
    start = end + 1;
  }
  return false;
}

std::string version_json(const std::string& id) {
  return Json{{"id", id},
              {"inheritsFrom", "1.21.4"},
              {"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
              {"libraries", Json::array({{{"name", "net.minecraftforge:forge:" + id}}})}}
      .dump();
}

// Fake Forge file server, Forge Maven and NeoForge Maven in one: every path answers the body
// set for it, and "<jar>.sha1" answers the jar's SHA-1 unless the test sets another.
class ForgeInstall : public test::TempHomeTest {
 protected:
  void SetUp() override {
    shared = home.data() / "shared";
    srv.get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      auto it = bodies.find(req.path);
      if (it != bodies.end()) {
        res.set_content(it->second, "application/octet-stream");
      } else if (req.path.ends_with(".sha1") && bodies.contains(req.path.substr(0, req.path.size() - 5))) {
        res.set_content(loader_checksum::sha1_hex(bodies[req.path.substr(0, req.path.size() - 5)]) + "  file.jar\n",
                        "text/plain");
      } else {
        res.status = 404;
      }
    });
    srv.start();
    test::point_endpoints(
        env, home.root(),
        {{"forgeFiles", srv.url("/files")}, {"forgeMaven", srv.url("/maven")}, {"neoforgeMaven", srv.url("/neo")}});
    java = test::installer_java();
  }

  void serve(const std::string& path, std::string body) {
    std::lock_guard lock(mutex);
    bodies[path] = std::move(body);
  }
  void serve_forge(const std::string& mc, const std::string& version, const std::string& jar) {
    serve("/files/net/minecraftforge/forge/promotions_slim.json",
          Json{{"homepage", "x"}, {"promos", {{mc + "-latest", version}}}}.dump());
    serve(forge_jar_path(mc, version), jar);
  }
  static std::string forge_jar_path(const std::string& mc, const std::string& v) {
    return "/maven/net/minecraftforge/forge/" + mc + "-" + v + "/forge-" + mc + "-" + v + "-installer.jar";
  }
  std::string ok_jar(const std::string& id) {
    return make_jar(home.root(), {{"version.json", version_json(id)}, {"mode.txt", "ok"}});
  }

  std::string install(const std::string& loader, const std::string& mc, const fs::path& with_java) {
    HttpClient client;
    return install_forge_loader(client, shared, loader, mc, with_java, progress.sink());
  }
  std::string error_of(const std::string& loader, const std::string& mc, const fs::path& with_java) {
    try {
      (void)install(loader, mc, with_java);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }
  int hits(const std::string& path) { return srv.hits(path); }

  test::FakeServer srv;
  test::EnvGuard env;
  test::ProgressLog progress;
  std::mutex mutex;
  std::map<std::string, std::string> bodies;
  fs::path shared;
  fs::path java;
};

TEST_F(ForgeInstall, InstallsOnceWithARealJvmAndRemembersIt) {
  const std::string id = "1.21.4-forge-54.0.1";
  const std::string jar_body = ok_jar(id);
  serve_forge("1.21.4", "54.0.1", jar_body);

  EXPECT_EQ(install("Forge", "1.21.4", java), id);
  const fs::path profile = shared / "versions" / id / (id + ".json");
  EXPECT_EQ(Json::parse(test::read_text(profile))["mainClass"], "cpw.mods.bootstraplauncher.BootstrapLauncher");
  EXPECT_EQ(test::read_text(shared / "loaders" / "forge-1.21.4.installed"), id);
  EXPECT_EQ(test::read_text(shared / "launcher_profiles.json"), R"({"profiles":{},"version":3})");
  EXPECT_EQ(test::read_text(shared / "installers" / "forge-1.21.4-54.0.1-installer.jar"), jar_body);
  // The log holds the installer's output: its arguments and working folder are the shared folder.
  const std::string log = test::read_text(shared / "loaders" / "installer-forge-1.21.4.log");
  const std::string shared_abs = fs::absolute(shared).string();
  EXPECT_TRUE(log_has_line(log, "args: --installClient " + shared_abs)) << log;
  EXPECT_TRUE(log_has_line(log, "cwd: " + shared_abs)) << log;
  EXPECT_TRUE(log_has_line(log, "Successfully installed client profile " + id)) << log;
  using Row = test::ProgressLog::Row;
  // The installer's lines follow as they come (whichever the progress caught while it ran).
  const auto rows = progress.all();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(std::vector<Row>(rows.begin(), rows.begin() + 2),
            (std::vector<Row>{{"loader", 0, 1, "Finding Forge for Minecraft 1.21.4..."},
                              {"loader", 0, 1, "Installing Forge (first time only, about a minute)..."}}));
  for (auto it = rows.begin() + 2; it != rows.end(); ++it) {
    EXPECT_TRUE(log_has_line(log, std::get<3>(*it))) << std::get<3>(*it);
  }

  // Installed: no request, no progress; a marker that ends with a line end still matches.
  ASSERT_TRUE(test::wait_for([&] { return hits(forge_jar_path("1.21.4", "54.0.1")) == 1; }));
  const int requests = srv.total_hits();
  progress.rows.clear();
  test::write_text(shared / "loaders" / "forge-1.21.4.installed", id + "\r\n");
  EXPECT_EQ(install("Forge", "1.21.4", java), id);
  EXPECT_EQ(srv.total_hits(), requests);
  EXPECT_TRUE(progress.all().empty());

  // The player deleted the profile: installed afresh with the jar already there.
  fs::remove(profile);
  EXPECT_EQ(install("Forge", "1.21.4", java), id);
  EXPECT_TRUE(fs::exists(profile));
  EXPECT_EQ(hits(forge_jar_path("1.21.4", "54.0.1")), 1);
  EXPECT_GE(progress.all().size(), 2u);
}

TEST_F(ForgeInstall, TwoLaunchesAtOnceRunTheInstallerOnce) {
  const std::string id = "1.21.4-forge-54.0.2";
  serve_forge("1.21.4", "54.0.2", ok_jar(id));
  std::string first;
  std::string second;
  test::JoinedThread other([&] { first = error_of("Forge", "1.21.4", java); });
  second = error_of("Forge", "1.21.4", java);
  other.join();
  EXPECT_EQ(first, "");
  EXPECT_EQ(second, "");
  // The second waited for the first and found its marker.
  EXPECT_EQ(test::read_text(shared / "runs.txt"), id + "\n");
  EXPECT_EQ(test::read_text(shared / "loaders" / "forge-1.21.4.installed"), id);
}

TEST_F(ForgeInstall, ForgeVersionChoice) {
  const std::string jar = ok_jar("forge-any");
  serve(forge_jar_path("1.20.1", "47.3.0"), jar);
  serve(forge_jar_path("1.20.1", "47.4.1"), jar);
  // "recommended" wins over "latest"; only "latest" is used when alone.
  serve("/files/net/minecraftforge/forge/promotions_slim.json",
        R"({"promos":{"1.20.1-latest":"47.4.1","1.20.1-recommended":"47.3.0","1.19-latest":7}})");
  EXPECT_EQ(install("Forge", "1.20.1", java), "forge-any");
  EXPECT_TRUE(fs::exists(shared / "installers" / "forge-1.20.1-47.3.0-installer.jar"));
  EXPECT_FALSE(fs::exists(shared / "installers" / "forge-1.20.1-47.4.1-installer.jar"));

  // Neither (or no text): fails before any download.
  EXPECT_EQ(error_of("Forge", "1.19", java), "Forge is not available for Minecraft 1.19");
  EXPECT_EQ(error_of("Forge", "1.99", java), "Forge is not available for Minecraft 1.99");
  serve("/files/net/minecraftforge/forge/promotions_slim.json", R"({"promos":{"1.99-latest":"../../x"}})");
  EXPECT_EQ(error_of("Forge", "1.99", java), "invalid name: ../../x");
  serve("/files/net/minecraftforge/forge/promotions_slim.json", "[]");
  EXPECT_EQ(error_of("Forge", "1.99", java), "Forge is not available for Minecraft 1.99");
  EXPECT_FALSE(fs::exists(shared / "loaders" / "forge-1.99.installed"));
  // The promotions cannot be fetched.
  serve("/files/net/minecraftforge/forge/promotions_slim.json", "not json");
  EXPECT_TRUE(error_of("Forge", "1.99", java).starts_with("Failed to read JSON: "));
  EXPECT_EQ(error_of("Forge", "../1.21", java), "invalid name: ../1.21");
}

TEST_F(ForgeInstall, NeoForgeVersionChoiceAndInstall) {
  serve("/neo/api/maven/versions/releases/net/neoforged/neoforge",
        R"({"isSnapshot":false,"versions":["21.1.1","21.1.9-beta","21.1.10","21.10.3","20.4.80-beta"]})");
  serve("/neo/releases/net/neoforged/neoforge/21.1.10/neoforge-21.1.10-installer.jar", ok_jar("neoforge-21.1.10"));
  EXPECT_EQ(install("NeoForge", "1.21.1", java), "neoforge-21.1.10");
  EXPECT_EQ(test::read_text(shared / "loaders" / "neoforge-1.21.1.installed"), "neoforge-21.1.10");
  EXPECT_TRUE(fs::exists(shared / "installers" / "neoforge-21.1.10-installer.jar"));
  EXPECT_TRUE(fs::exists(shared / "loaders" / "installer-neoforge-1.21.1.log"));
  EXPECT_EQ(std::get<3>(progress.all().front()), "Finding NeoForge for Minecraft 1.21.1...");

  // Only pre-releases with the prefix: the greatest of them.
  serve("/neo/releases/net/neoforged/neoforge/20.4.80-beta/neoforge-20.4.80-beta-installer.jar",
        ok_jar("neoforge-20.4.80-beta"));
  EXPECT_EQ(install("NeoForge", "1.20.4", java), "neoforge-20.4.80-beta");

  // Outside the scheme: no request at all.
  const int before = srv.total_hits();
  EXPECT_EQ(error_of("NeoForge", "1.21.1.1", java), "NeoForge does not support Minecraft 1.21.1.1");
  EXPECT_EQ(error_of("NeoForge", "24w14a", java), "NeoForge does not support Minecraft 24w14a");
  EXPECT_EQ(srv.total_hits(), before);
  EXPECT_EQ(error_of("NeoForge", "1.20.1", java), "NeoForge is not available for Minecraft 1.20.1");
  serve("/neo/api/maven/versions/releases/net/neoforged/neoforge", R"({"versions":"21.1.1"})");
  EXPECT_EQ(error_of("NeoForge", "1.21.5", java), "NeoForge is not available for Minecraft 1.21.5");
}

TEST_F(ForgeInstall, AnInstallerThatFailsTheChecksumIsNeverRun) {
  const std::string jar_body = ok_jar("1.21.4-forge-54.0.1");
  serve_forge("1.21.4", "54.0.1", jar_body);
  const std::string jar_path = forge_jar_path("1.21.4", "54.0.1");
  const fs::path jar = shared / "installers" / "forge-1.21.4-54.0.1-installer.jar";
  const fs::path log = shared / "loaders" / "installer-forge-1.21.4.log";
  const auto published = [&](std::optional<std::string> text) {
    std::lock_guard lock(mutex);
    if (text) {
      bodies[jar_path + ".sha1"] = *text;
    } else {
      bodies.erase(jar_path + ".sha1");  // the mirror then publishes the served jar's own
    }
  };
  std::string tampered = jar_body;
  tampered.back() ^= 1;

  // The repository publishes another checksum than the jar it serves.
  published(std::string(40, 'a'));
  EXPECT_EQ(error_of("Forge", "1.21.4", java), "checksum mismatch");
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(fs::exists(jar));
  EXPECT_FALSE(fs::exists(shared / "loaders" / "forge-1.21.4.installed"));
  ASSERT_TRUE(test::wait_for([&] { return hits(jar_path) == 1; }));

  // No checksum published, or none that reads as one: nothing is run.
  published("<html>not here</html>");
  const std::string sha1_url = srv.url(jar_path + ".sha1");
  EXPECT_EQ(error_of("Forge", "1.21.4", java), "Bad checksum file " + sha1_url);
  {
    std::lock_guard lock(mutex);
    bodies.erase(jar_path + ".sha1");
    bodies.erase(jar_path);
  }
  EXPECT_EQ(error_of("Forge", "1.21.4", java), "Download failed (" + sha1_url + "): " + sha1_url + ": status code 404");
  EXPECT_FALSE(fs::exists(log));

  // A jar left in "installers" that fails the check is not run: it is fetched afresh once, and
  // with a repository that still publishes another checksum the fresh one fails too.
  serve_forge("1.21.4", "54.0.1", jar_body);
  published(std::string(40, 'a'));
  test::write_text(jar, tampered);
  const int before = hits(jar_path);
  EXPECT_EQ(error_of("Forge", "1.21.4", java), "checksum mismatch");
  EXPECT_TRUE(test::wait_for([&] { return hits(jar_path) == before + 1; }));
  EXPECT_FALSE(fs::exists(jar));
  EXPECT_FALSE(fs::exists(log));

  // With the right checksum, a damaged jar left from before is replaced and the install goes
  // through in the same launch.
  published(std::nullopt);
  test::write_text(jar, tampered);
  EXPECT_EQ(install("Forge", "1.21.4", java), "1.21.4-forge-54.0.1");
  EXPECT_TRUE(test::wait_for([&] { return hits(jar_path) == before + 2; }));
  EXPECT_EQ(test::read_text(jar), jar_body);
}

TEST_F(ForgeInstall, InstallerFailuresNameTheEndOfTheLog) {
  const std::string fail_jar = make_jar(home.root(), {{"version.json", version_json("f-1")}, {"mode.txt", "fail"}});
  serve_forge("1.21.4", "1", fail_jar);
  EXPECT_EQ(error_of("Forge", "1.21.4", java),
            "The Forge installer failed: step 5 | step 6 | step 7 | step 8 |  | Error: processor failed");
  EXPECT_FALSE(fs::exists(shared / "loaders" / "forge-1.21.4.installed"));
  // launcher_profiles.json and the jar stay; an existing launcher_profiles.json is left as it is.
  EXPECT_TRUE(fs::exists(shared / "installers" / "forge-1.21.4-1-installer.jar"));
  test::write_text(shared / "launcher_profiles.json", R"({"profiles":{"mine":{}}})");

  // Exit code 0 without the version file is a failure too; the log is truncated for each run.
  const std::string nofile_jar = make_jar(home.root(), {{"version.json", version_json("f-2")}, {"mode.txt", "nofile"}});
  serve_forge("1.21.5", "2", nofile_jar);
  // It names the version the launch needed, and what the installer said last.
  const std::string text = error_of("Forge", "1.21.5", java);
  EXPECT_TRUE(
      text.starts_with("The Forge installer failed: it wrote no version f-2 (its log ends: args: --installClient "))
      << text;
  EXPECT_TRUE(text.ends_with(" | done without files)")) << text;
  EXPECT_EQ(error_of("Forge", "1.21.5", java), text);
  EXPECT_EQ(test::read_text(shared / "launcher_profiles.json"), R"({"profiles":{"mine":{}}})");

  // Java cannot be started: its folder is there, the program is not.
  fs::create_directories(home.root() / "nojava" / "bin");
  const std::string no_java = error_of("Forge", "1.21.5", home.root() / "nojava" / "bin" / "java");
  EXPECT_TRUE(no_java.starts_with("Could not run the Forge installer: ")) << no_java;
  EXPECT_TRUE(no_java.ends_with("(os error 2)")) << no_java;
}

TEST_F(ForgeInstall, InstallerJarsWithoutAUsableVersion) {
  struct Row {
    std::string jar;
    std::string error;  // "" when the error only needs to be non-empty
  };
  const Row rows[] = {
      {make_jar(home.root(), {{"mode.txt", "ok"}}), "Installer has no version.json"},
      {make_jar(home.root(), {{"version.json", R"({"id": 5})"}, {"mode.txt", "ok"}}), "Installer version has no id"},
      {make_jar(home.root(), {{"version.json", R"([])"}, {"mode.txt", "ok"}}), "Installer version has no id"},
      {make_jar(home.root(), {{"version.json", R"({"id": "../../evil"})"}, {"mode.txt", "ok"}}),
       "invalid name: ../../evil"},
      {make_jar(home.root(), {{"version.json", R"({"id": )"}, {"mode.txt", "ok"}}), ""},
      {"this is not a zip archive", ""},
  };
  int n = 0;
  for (const auto& row : rows) {
    const std::string version = std::to_string(++n);
    serve_forge("1.21.4", version, row.jar);
    const std::string text = error_of("Forge", "1.21.4", java);
    if (row.error.empty()) {
      EXPECT_FALSE(text.empty()) << version;
    } else {
      EXPECT_EQ(text, row.error) << version;
    }
    EXPECT_FALSE(fs::exists(shared / "loaders" / "installer-forge-1.21.4.log")) << version;
  }
  EXPECT_FALSE(fs::exists(home.root() / "evil"));

  // A marker naming something that is not a plain name is not trusted: the install runs.
  test::write_text(shared / "loaders" / "forge-1.21.4.installed", "../../x");
  serve_forge("1.21.4", "9", ok_jar("forge-9"));
  EXPECT_EQ(install("Forge", "1.21.4", java), "forge-9");
}

// An installer that reports success but leaves a profile the launch cannot use (no main class, no
// libraries, libraries that are no named objects) has failed: no marker, and the text names the
// profile. The next launch installs again.
TEST_F(ForgeInstall, AnInstallerThatLeavesAnUnusableProfileHasFailed) {
  const std::string rows[] = {
      R"({"id":"forge-{}","libraries":[{"name":"net.minecraftforge:forge:1"}]})",
      R"({"id":"forge-{}","mainClass":"cpw.mods.bootstraplauncher.BootstrapLauncher","libraries":[]})",
      R"({"id":"forge-{}","mainClass":"cpw.mods.bootstraplauncher.BootstrapLauncher"})",
      R"({"id":"forge-{}","mainClass":"cpw.mods.bootstraplauncher.BootstrapLauncher","libraries":[1,"x",null]})",
  };
  int n = 0;
  for (std::string profile : rows) {
    const std::string version = std::to_string(++n);
    const std::string id = "forge-" + version;
    profile.replace(profile.find("{}"), 2, version);
    SCOPED_TRACE(profile);
    serve_forge("1.21.4", version, make_jar(home.root(), {{"version.json", profile}, {"mode.txt", "ok"}}));
    EXPECT_EQ(error_of("Forge", "1.21.4", java),
              "The Forge installer failed: the version profile it left is damaged: " +
                  fs::absolute(shared / "versions" / id / (id + ".json")).string());
    EXPECT_FALSE(fs::exists(shared / "loaders" / "forge-1.21.4.installed"));
  }
  serve_forge("1.21.4", "9", ok_jar("forge-9"));
  EXPECT_EQ(install("Forge", "1.21.4", java), "forge-9");
  EXPECT_EQ(test::read_text(shared / "loaders" / "forge-1.21.4.installed"), "forge-9");
}

// A profile that the disk damaged (or the player deleted with its marker) is installed again from
// the kept installer, which was checked when it was downloaded, with every service out of reach.
TEST_F(ForgeInstall, ADamagedProfileIsRepairedOfflineFromTheCheckedInstaller) {
  const std::string forge = "1.21.4-forge-54.0.1";
  const std::string neo = "neoforge-21.1.10";
  serve_forge("1.21.4", "54.0.1", ok_jar(forge));
  serve("/neo/api/maven/versions/releases/net/neoforged/neoforge", R"({"versions":["21.1.10"]})");
  serve("/neo/releases/net/neoforged/neoforge/21.1.10/neoforge-21.1.10-installer.jar", ok_jar(neo));
  ASSERT_EQ(install("Forge", "1.21.4", java), forge);
  ASSERT_EQ(install("NeoForge", "1.21.1", java), neo);
  srv.stop();

  struct Row {
    std::string loader;
    std::string mc;
    std::string id;
  };
  for (const Row& row : {Row{"Forge", "1.21.4", forge}, Row{"NeoForge", "1.21.1", neo}}) {
    SCOPED_TRACE(row.loader);
    const fs::path profile = shared / "versions" / row.id / (row.id + ".json");
    const fs::path marker =
        shared / "loaders" / ((row.loader == "Forge" ? "forge-" : "neoforge-") + row.mc + ".installed");
    const std::string whole = test::read_text(profile);
    test::write_text(profile, whole.substr(0, whole.size() / 2));
    EXPECT_EQ(install(row.loader, row.mc, java), row.id);
    EXPECT_EQ(test::read_text(profile), whole);
    fs::remove(profile);
    fs::remove(marker);
    EXPECT_EQ(install(row.loader, row.mc, java), row.id);
    EXPECT_EQ(test::read_text(profile), whole);
    EXPECT_EQ(test::read_text(marker), row.id);
  }
  EXPECT_EQ(test::read_text(shared / "runs.txt"),
            forge + "\n" + neo + "\n" + forge + "\n" + forge + "\n" + neo + "\n" + neo + "\n");
}

// Offline, a kept installer that is not the copy that was checked (changed on disk, removed, or kept
// with no record of the check) is never run, and the failure says why.
TEST_F(ForgeInstall, OfflineAKeptInstallerThatIsNotTheCheckedCopyIsNotRun) {
  const std::string id = "1.21.4-forge-54.0.1";
  const std::string jar_body = ok_jar(id);
  serve_forge("1.21.4", "54.0.1", jar_body);
  ASSERT_EQ(install("Forge", "1.21.4", java), id);
  const std::string promotions = srv.url("/files/net/minecraftforge/forge/promotions_slim.json");
  srv.stop();
  const fs::path profile = fs::absolute(shared / "versions" / id / (id + ".json"));
  const fs::path jar = fs::absolute(shared / "installers" / "forge-1.21.4-54.0.1-installer.jar");
  const fs::path record = shared / "loaders" / "forge-1.21.4.installer.json";
  const std::string kept_record = test::read_text(record);
  const std::string damaged =
      "The installed Forge profile " + profile.string() + " is damaged, and installing Forge again failed: ";
  const std::string not_kept = "The kept Forge installer " + jar.string() +
                               " is missing or no longer the copy that was checked when it was downloaded, and a "
                               "new one could not be fetched: ";
  std::string changed = jar_body;
  changed.back() ^= 1;
  struct Row {
    std::string name;
    std::function<void()> set_up;
    std::string starts;
  };
  const Row rows[] = {
      {"changed", [&] { test::write_text(jar, changed); }, damaged + not_kept},
      {"removed", [&] { fs::remove(jar); }, damaged + not_kept},
      {"no record", [&] { fs::remove(record); }, damaged},
      {"a record that is no record", [&] { test::write_text(record, R"({"file":"../x.jar","sha1":"0"})"); }, damaged},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::write_text(jar, jar_body);
    test::write_text(record, kept_record);
    test::write_text(profile, "{");
    row.set_up();
    const std::string text = error_of("Forge", "1.21.4", java);
    EXPECT_TRUE(text.starts_with(row.starts + "Download failed (" + promotions + "): ")) << text;
    EXPECT_EQ(test::read_text(shared / "runs.txt"), id + "\n");
    EXPECT_EQ(test::read_text(profile), "{");
  }
}

// An installer that never ends (a real one can stop answering while it fetches files of its own).
class HangingInstall : public ForgeInstall {
 protected:
  void serve_hanging(const std::string& mode) {
    serve_forge("1.21.4", "54.0.1", test::fake_installer_jar(home.root(), version_json("1.21.4-forge-54.0.1"), mode));
  }
  // The installer's process id, once it runs.
  std::optional<long> installer_pid() {
    std::optional<long> pid;
    test::wait_for(
        [&] {
          const std::string runs = test::read_text(shared / "installer-runs.txt");
          if (runs.empty() || runs.back() != '\n') return false;
          pid = std::stol(runs);
          return true;
        },
        std::chrono::seconds(120));
    return pid;
  }
  std::string install_under(const LaunchStop& stop, const ProcessLimits& limits = kInstallerLimits,
                            const std::string& mc = "1.21.4") {
    try {
      HttpClient client;
      return install_forge_loader(client, shared, "Forge", mc, java, progress.sink(), stop, limits);
    } catch (const Error& e) {
      return e.what();
    }
  }
};

TEST_F(HangingInstall, AStopEndsTheInstallerWithEverythingItStarted) {
  serve_hanging("hang-child");
  LaunchStop stop;
  std::string result = "(running)";
  test::JoinedThread launch([&] { result = install_under(stop); }, [&] { stop.request(); });
  const auto pid = installer_pid();
  ASSERT_TRUE(pid);
  const auto child = test::wait_for_number(shared / "installer-child.pid", std::chrono::seconds(60));
  ASSERT_TRUE(child);
  EXPECT_TRUE(test::process_alive(*pid));
  EXPECT_TRUE(test::process_alive(*child));

  stop.request();
  launch.join();
  EXPECT_EQ(result, "The start was cancelled");
  EXPECT_FALSE(test::process_alive(*pid));
  EXPECT_TRUE(test::wait_for([&] { return !test::process_alive(*child); })) << "the installer's child survived";
  EXPECT_FALSE(fs::exists(shared / "loaders" / "forge-1.21.4.installed"));

  // A stopped launch starts no installer at all.
  EXPECT_EQ(install_under(stop), "The start was cancelled");
  EXPECT_EQ(test::read_text(shared / "installer-runs.txt"), std::to_string(*pid) + "\n");
}

#ifdef _WIN32
// The installer's job ends its whole tree when the program that holds the job ends, however it
// ends: a second copy of this test program runs an install that never ends, and is killed.
TEST_F(HangingInstall, TheInstallerEndsWithTheProgramThatRunsIt) {
  constexpr std::string_view kHolder = "QM_TEST_INSTALL_HOLDER";
  if (const char* folder = std::getenv(std::string(kHolder).c_str())) {
    // The holding copy: installs into the given folder until it is killed.
    serve_hanging("hang-child");
    shared = fs::path(folder);
    LaunchStop stop;
    (void)install_under(stop);
    return;
  }
  const fs::path folder = home.root() / "held";
  fs::create_directories(folder);
  HANDLE holder = nullptr;
  ASSERT_NO_THROW(holder = test::start_own_program(L"HangingInstall.TheInstallerEndsWithTheProgramThatRunsIt",
                                                   std::wstring(kHolder.begin(), kHolder.end()), folder.wstring()));
  // The holder and what it started, held by handle (so an id is never taken for another
  // process's), are ended at the end whatever the checks found.
  struct Held {
    std::vector<HANDLE> processes;
    ~Held() {
      for (HANDLE h : processes) {
        TerminateProcess(h, 1);
        CloseHandle(h);
      }
    }
    HANDLE open(long pid) {
      HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
      if (h != nullptr) processes.push_back(h);
      return h;
    }
  } held{{holder}};
  const auto ended = [](HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; };

  ASSERT_TRUE(test::wait_for([&] { return !test::installer_runs(folder).empty(); }, std::chrono::seconds(120)));
  HANDLE installer = held.open(test::installer_runs(folder).front());
  const auto child_pid = test::wait_for_number(folder / "installer-child.pid", std::chrono::seconds(60));
  ASSERT_TRUE(child_pid);
  HANDLE child = held.open(*child_pid);
  ASSERT_TRUE(installer != nullptr && child != nullptr) << "the installer and its child run";
  EXPECT_FALSE(ended(installer));
  EXPECT_FALSE(ended(child));

  TerminateProcess(holder, 1);
  EXPECT_TRUE(ended(holder) || WaitForSingleObject(holder, 30000) == WAIT_OBJECT_0);
  EXPECT_TRUE(test::wait_for([&] { return ended(installer); })) << "the installer outlived its holder";
  EXPECT_TRUE(test::wait_for([&] { return ended(child); })) << "the installer's child outlived it";
  EXPECT_FALSE(fs::exists(folder / "loaders" / "forge-1.21.4.installed"));
}
#endif

TEST_F(HangingInstall, AnInstallerSilentPastItsLimitIsEndedAndTheFailureNamesItsLog) {
  serve_hanging("hang");
  LaunchStop stop;
  const std::string text = install_under(stop, {.silence = std::chrono::seconds(5)});
  const fs::path log = fs::absolute(shared / "loaders" / "installer-forge-1.21.4.log");
  EXPECT_EQ(text, "The Forge installer read and wrote nothing for 5 seconds and was stopped; its output is in " +
                      log.string());
  EXPECT_FALSE(fs::exists(shared / "loaders" / "forge-1.21.4.installed"));
  // (On a very busy machine the limit can come before the JVM got as far as writing its id.)
  if (const auto installer = test::number_in(shared / "installer-runs.txt")) {
    EXPECT_FALSE(test::process_alive(*installer));
  }
}

// A slow install that keeps writing is let run past the silence limit (a real one fetches tens of
// MB on a slow line), and its last line is the progress text; one that never ends meets the far
// larger overall limit.
TEST_F(HangingInstall, AnInstallerThatKeepsWritingRunsOnAndShowsItsLastLine) {
  serve_hanging("slow");
  LaunchStop stop;
  EXPECT_EQ(install_under(stop, {.silence = std::chrono::seconds(4), .overall = std::chrono::minutes(10)}),
            "1.21.4-forge-54.0.1");
  const auto rows = progress.all();
  const auto installing =
      std::find(rows.begin(), rows.end(),
                test::ProgressLog::Row{"loader", 0, 1, "Installing Forge (first time only, about a minute)..."});
  ASSERT_NE(installing, rows.end());
  std::vector<std::string> lines;
  for (auto it = installing + 1; it != rows.end(); ++it) lines.push_back(std::get<3>(*it));
  ASSERT_FALSE(lines.empty()) << "the installer's lines are the progress text";
  const std::string log = test::read_text(shared / "loaders" / "installer-forge-1.21.4.log");
  for (const std::string& line : lines) EXPECT_TRUE(log_has_line(log, line)) << line;
  EXPECT_GE(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Processing"); }),
            2);

  serve("/files/net/minecraftforge/forge/promotions_slim.json", Json{{"promos", {{"1.21.5-latest", "54.0.2"}}}}.dump());
  serve(forge_jar_path("1.21.5", "54.0.2"),
        test::fake_installer_jar(home.root(), version_json("1.21.5-forge-54.0.2"), "chatty"));
  std::string chatty;
  try {
    HttpClient client;
    chatty = install_forge_loader(client, shared, "Forge", "1.21.5", java, progress.sink(), stop,
                                  {.silence = std::chrono::seconds(4), .overall = std::chrono::seconds(8)});
  } catch (const Error& e) {
    chatty = e.what();
  }
  EXPECT_EQ(chatty, "The Forge installer did not finish within 8 seconds and was stopped; its output is in " +
                        fs::absolute(shared / "loaders" / "installer-forge-1.21.5.log").string());
}

// An installer that writes no line for longer than the silence limit but keeps working of its own
// (a download on a slow line, a file written bit by bit, the same done by a process it started) is
// let run, and the install succeeds.
TEST_F(HangingInstall, AnInstallerThatWorksWithoutWritingALineRunsOn) {
  test::FakeServer slow_line;
  slow_line.get("/slow.bin", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= 20) {
        sink.done();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        sink.write("x", 1);
      }
      return true;
    });
  });
  slow_line.start();
  const std::string modes[] = {"quiet-download " + slow_line.url("/slow.bin"), "quiet-write", "quiet-child"};
  int n = 0;
  for (const std::string& mode : modes) {
    SCOPED_TRACE(mode);
    const std::string mc = "1.20." + std::to_string(++n);
    const std::string id = mc + "-forge-1";
    serve_forge(mc, "1", test::fake_installer_jar(home.root(), version_json(id), mode));
    LaunchStop stop;
    EXPECT_EQ(install_under(stop, {.silence = std::chrono::seconds(3), .overall = std::chrono::minutes(10)}, mc), id);
    const std::string log = test::read_text(shared / "loaders" / ("installer-forge-" + mc + ".log"));
    EXPECT_TRUE(log_has_line(log, "Successfully installed client profile " + id)) << log;
  }
  EXPECT_EQ(slow_line.hits("/slow.bin"), 1);
  EXPECT_EQ(test::read_text(shared / "quiet.bin"), std::string(40, 'x'));
}

TEST_F(HangingInstall, AWaitForAnotherLaunchsInstallSaysSoAndEndsWithAStop) {
  serve_forge("1.21.4", "54.0.1", ok_jar("1.21.4-forge-54.0.1"));
  // Another launch (here: another copy of the program) installs the same loader and game version.
  std::error_code ec;
  fs::create_directories(shared / "loaders");
  auto other = platform::try_lock_file(shared / "loaders" / "forge-1.21.4.lock", ec);
  ASSERT_TRUE(other) << ec.message();

  LaunchStop stop;
  std::string result = "(running)";
  test::JoinedThread launch([&] { result = install_under(stop); }, [&] { stop.request(); });
  using Row = test::ProgressLog::Row;
  const Row waiting{"loader", 0, 1, "Waiting for another Forge install to finish..."};
  ASSERT_TRUE(test::wait_for(
      [&] {
        const auto rows = progress.all();
        return std::find(rows.begin(), rows.end(), waiting) != rows.end();
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(progress.all(), (std::vector<Row>{{"loader", 0, 1, "Finding Forge for Minecraft 1.21.4..."}, waiting}));
  stop.request();
  launch.join();
  EXPECT_EQ(result, "The start was cancelled");
  EXPECT_FALSE(fs::exists(shared / "installer-runs.txt"));

  // Once the other install is done, the next launch installs (or finds) it.
  other.reset();
  progress.rows.clear();
  LaunchStop fresh;
  EXPECT_EQ(install_under(fresh), "1.21.4-forge-54.0.1");
}

}  // namespace
}  // namespace qm
