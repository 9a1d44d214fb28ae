#pragma once
// A loader installer written the way the real Forge and NeoForge ones behave, and small jars built
// with the JDK's own tools, for the tests that run them on a real JVM. The Windows build has no
// JVM under Wine: there `installer_java()` is a Windows program standing in for java.exe
// (tests/windows/fake_java.cpp) that does what the installer class below does, and the jars hold
// only the resources it reads.
//
// With "--installClient <folder>" the installer needs "launcher_profiles.json" there, appends its
// process id to "<folder>/installer-runs.txt", copies the libraries it carries (the entries
// "maven/<path>" named in its "libraries.txt") to "<folder>/libraries/<path>", and writes the
// "version.json" packed in its jar as "<folder>/versions/<id>/<id>.json". "mode.txt" in the jar:
//   ok          does the above and prints "Successfully installed client profile <id>"
//   nofile      prints that it installed the client, exits 0 and writes no profile
//   hang        prints a line, then waits for ever (a real one fetching files of its own)
//   hang-child  the same after starting a child process ("sleep"), whose id it writes to
//               "<folder>/installer-child.pid"
//   slow        prints "Processing step <n>" every half second 12 times, then does what "ok" does
//   chatty      prints those lines for ever
//   quiet-download <url>, quiet-write, quiet-child
//               works for a while without printing a line, then does what "ok" does: reads the
//               address to its end (a download on a slow line), writes "<folder>/quiet.bin" a byte
//               every quarter second 20 times, or has a child process ("sh") do that
#include <unistd.h>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>

#include "core/data_dir.hpp"
#include "platform/platform.hpp"
#include "support/own_program.hpp"
#include "support/temp_data.hpp"

namespace qm::test {

inline constexpr std::string_view kFakeInstallerSource = R"(
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.util.regex.*;

public class Installer {
  static byte[] bytes(String name) throws Exception {
    try (var in = Installer.class.getResourceAsStream(name)) {
      return in == null ? null : in.readAllBytes();
    }
  }
  static String text(String name) throws Exception {
    byte[] b = bytes(name);
    return b == null ? "" : new String(b, StandardCharsets.UTF_8);
  }
  public static void main(String[] args) throws Exception {
    Path target = Paths.get(args[1]);
    if (!args[0].equals("--installClient") || !Files.exists(target.resolve("launcher_profiles.json"))) {
      System.out.println("There is no minecraft launcher profile in " + target);
      System.exit(1);
    }
    Files.writeString(target.resolve("installer-runs.txt"), ProcessHandle.current().pid() + "\n",
        StandardOpenOption.CREATE, StandardOpenOption.APPEND);
    String mode = text("/mode.txt").trim();
    System.out.println("Extracting libraries");
    System.out.flush();
    if (mode.startsWith("hang")) {
      if (mode.equals("hang-child")) {
        Process child = new ProcessBuilder("sleep", "600").start();
        // Written whole: a reader that finds the file finds the whole number.
        Path tmp = target.resolve("installer-child.pid.tmp");
        Files.writeString(tmp, Long.toString(child.pid()));
        Files.move(tmp, target.resolve("installer-child.pid"), StandardCopyOption.ATOMIC_MOVE);
      }
      System.out.println("Downloading mappings");
      System.out.flush();
      Thread.sleep(Long.MAX_VALUE);
    }
    if (mode.equals("slow") || mode.equals("chatty")) {
      for (int i = 1; mode.equals("chatty") || i <= 12; ++i) {
        System.out.println("Processing step " + i);
        System.out.flush();
        Thread.sleep(500);
      }
    }
    if (mode.startsWith("quiet-")) {
      String[] words = mode.split(" ");
      if (words[0].equals("quiet-download")) {
        try (var in = new java.net.URL(words[1]).openStream()) {
          byte[] buf = new byte[64];
          while (in.read(buf) >= 0) {
          }
        }
      } else if (words[0].equals("quiet-write")) {
        try (var out = new java.io.FileOutputStream(target.resolve("quiet.bin").toFile())) {
          for (int i = 0; i < 20; ++i) {
            out.write('x');
            Thread.sleep(250);
          }
        }
      } else {
        new ProcessBuilder("sh", "-c", "for i in $(seq 20); do printf x >> quiet.bin; sleep 0.25; done")
            .directory(target.toFile()).start().waitFor();
      }
    }
    if (mode.equals("nofile")) {
      System.out.println("The client installed successfully");
      return;
    }
    for (String rel : text("/libraries.txt").split("\n")) {
      if (rel.isBlank()) continue;
      Path file = target.resolve("libraries").resolve(rel.trim());
      Files.createDirectories(file.getParent());
      Files.write(file, bytes("/maven/" + rel.trim()));
    }
    String json = text("/version.json");
    Matcher m = Pattern.compile("\"id\"\\s*:\\s*\"([^\"]+)\"").matcher(json);
    m.find();
    String id = m.group(1);
    Path dir = target.resolve("versions").resolve(id);
    Files.createDirectories(dir);
    Files.writeString(dir.resolve(id + ".json"), json);
    System.out.println("Successfully installed client profile " + id);
  }
}
)";

inline void run_jdk_tool(const std::string& cmd) {
  ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
}

// Java sources compiled into classes once per test process, outside every test's temporary home
// (those are removed after each test), and removed when the process ends.
class CompiledJava {
 public:
  CompiledJava(const std::string& name, const std::map<std::string, std::string>& sources) {
    const char* tmp = std::getenv("TMPDIR");
    dir_ = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / ("qm-" + name + "-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "classes");
    std::string files;
    for (const auto& [file, source] : sources) {
      write_text(dir_ / "src" / file, source);
      files += " " + (dir_ / "src" / file).string();
    }
    run_jdk_tool("javac -d " + classes().string() + files);
  }
  ~CompiledJava() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  CompiledJava(const CompiledJava&) = delete;
  CompiledJava& operator=(const CompiledJava&) = delete;
  [[nodiscard]] fs::path classes() const { return dir_ / "classes"; }

 private:
  fs::path dir_;
};

// The bytes of a jar holding `classes` (may be empty) and `resources` (name -> content), with
// `manifest` lines added to its manifest and `main_class` as its entry point when given.
inline std::string build_jar(const fs::path& work, const fs::path& classes,
                             const std::map<std::string, std::string>& resources, const std::string& manifest = "",
                             const std::string& main_class = "") {
  const fs::path res = work / "jar-res";
  fs::remove_all(res);
  fs::create_directories(res);
  for (const auto& [name, body] : resources) write_text(res / name, body);
  const fs::path jar = work / "built.jar";
  fs::remove(jar);
  std::string cmd = "jar --create --file " + jar.string();
  if (!main_class.empty()) cmd += " --main-class " + main_class;
  if (!manifest.empty()) {
    write_text(work / "jar-manifest.txt", manifest + "\n");
    cmd += " --manifest " + (work / "jar-manifest.txt").string();
  }
  if (!classes.empty()) cmd += " -C " + classes.string() + " .";
  cmd += " -C " + res.string() + " .";
  run_jdk_tool(cmd);
  return read_text(jar);
}

// The bytes of a zip archive holding `resources` (name -> content), made in `work`.
inline std::string resource_jar(const fs::path& work, const std::map<std::string, std::string>& resources) {
  const fs::path jar = work / "resources.jar";
  fs::remove(jar);
  int code = 0;
  zip_t* z = zip_open(path_to_string(jar).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  EXPECT_NE(z, nullptr);
  if (z == nullptr) return "";
  for (const auto& [name, body] : resources) {
    zip_source_t* src = zip_source_buffer(z, body.data(), body.size(), 0);
    EXPECT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0) << name;
  }
  EXPECT_EQ(zip_close(z), 0);
  return read_text(jar);
}

// The Java that runs the installers.
inline fs::path installer_java() {
#ifdef _WIN32
  return own_program().parent_path() / "fake-java" / "bin" / "java.exe";
#else
  return platform::find_program("java").value_or("java");
#endif
}

// The process ids of the installers run in `folder` so far, in order (only whole lines: a run
// still writing its line is not counted yet).
inline std::vector<long> installer_runs(const fs::path& folder) {
  const std::string text = read_text(folder / "installer-runs.txt");
  std::vector<long> out;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) continue;
    out.push_back(std::stol(line));
  }
  return out;
}

inline const CompiledJava& fake_installer_classes() {
  static const CompiledJava compiled("fake-installer", {{"Installer.java", std::string(kFakeInstallerSource)}});
  return compiled;
}

// An installer jar whose "version.json" is `profile`, in `mode`, carrying `libraries` (path
// below the libraries folder -> content).
inline std::string fake_installer_jar(const fs::path& work, const std::string& profile, const std::string& mode,
                                      const std::map<std::string, std::string>& libraries = {}) {
  std::map<std::string, std::string> resources{{"version.json", profile}, {"mode.txt", mode}};
  std::string list;
  for (const auto& [path, body] : libraries) {
    resources["maven/" + path] = body;
    list += path + "\n";
  }
  resources["libraries.txt"] = list;
#ifdef _WIN32
  return resource_jar(work, resources);
#else
  return build_jar(work, fake_installer_classes().classes(), resources, "", "Installer");
#endif
}

}  // namespace qm::test
