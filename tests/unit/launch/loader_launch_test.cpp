// A loader profile of the real modern Forge and NeoForge shape, written by an installer that
// behaves like the real one, through the whole launch into a real JVM: the module path built from
// the library folder and the class-path separator, "--add-modules ALL-MODULE-PATH", the
// "--add-opens" / "--add-exports" pairs in order, the ignore list naming the client jar, and a
// library the installer wrote ("url": ""). The main class is a probe that prints what it got.
#include <algorithm>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "core/data_dir.hpp"
#include "fake_installer.hpp"
#include "launch/game_log.hpp"
#include "launch/running.hpp"
#include "platform/platform.hpp"
#include "served_test_game.hpp"
#include "support/invoke.hpp"

namespace qm {
namespace {

using test::read_text;
using test::wait_for;

// An upper limit used twice: for the launch request, which includes the installer, and for the
// game's exit after it.
constexpr auto kLong = std::chrono::seconds(120);

// Each line has the form "probe <what> <value>", and run() asks for the values by the word in the
// middle, so a change here needs the same change there. If the securejarhandler module isn't
// found, the opens and exports lines are missing and their comparisons fail. The package and class
// name must match the profile's mainClass.
constexpr std::string_view kProbeSource = R"(package cpw.mods.bootstraplauncher;

import java.lang.management.ManagementFactory;

public class BootstrapLauncher {
  public static void main(String[] args) {
    System.out.println("probe module " + BootstrapLauncher.class.getModule().getName());
    for (String a : args) System.out.println("probe arg " + a);
    for (String a : ManagementFactory.getRuntimeMXBean().getInputArguments()) System.out.println("probe jvm " + a);
    System.out.println("probe ignoreList " + System.getProperty("ignoreList"));
    System.out.println("probe libraryDirectory " + System.getProperty("libraryDirectory"));
    System.out.println("probe classpath " + System.getProperty("java.class.path"));
    Module base = Object.class.getModule();
    ModuleLayer.boot().findModule("cpw.mods.securejarhandler").ifPresent(m -> {
      System.out.println("probe opens java.util.jar " + base.isOpen("java.util.jar", m));
      System.out.println("probe opens java.lang.invoke " + base.isOpen("java.lang.invoke", m));
      System.out.println("probe exports sun.security.util " + base.isExported("sun.security.util", m));
    });
  }
}
)";

// One class per library jar, so that each is a module of its own on the module path.
const test::CompiledJava& probe_classes() {
  // Compiled on first use and kept for the whole test process, so both loader tests share one
  // compiler run.
  static const test::CompiledJava compiled(
      "loader-probe", {{"cpw/mods/bootstraplauncher/BootstrapLauncher.java", std::string(kProbeSource)},
                       {"cpw/mods/jarhandler/SecureJar.java", "package cpw.mods.jarhandler; public class SecureJar {}"},
                       {"org/objectweb/asm/Opcodes.java", "package org.objectweb.asm; public class Opcodes {}"},
                       {"net/loader/client/Marker.java", "package net.loader.client; public class Marker {}"}});
  return compiled;
}

// A jar of the compiled classes below `package_dir` only.
std::string library_jar(const fs::path& work, const std::string& package_dir, const std::string& module_name = "") {
  // All calls share `work`, so the folder is emptied first. Classes left from the previous library
  // would land in the next jar too, and the JVM refuses to start when two modules hold the same
  // package.
  const fs::path only = work / "only-classes";
  fs::remove_all(only);
  fs::create_directories(only / package_dir);
  fs::copy(probe_classes().classes() / package_dir, only / package_dir, fs::copy_options::recursive);
  // The jars have no module descriptor. The manifest entry gives the module its name; without it
  // the JVM derives one from the file name, as it does for asm. The result is the jar's content,
  // which run() then hands to the mirror.
  return test::build_jar(work, only, {}, module_name.empty() ? "" : "Automatic-Module-Name: " + module_name);
}

// What differs between the two loaders. run() uses the same values to write the profile and to
// work out what the probe should print.
struct Shape {
  std::string loader;  // "Forge" or "NeoForge"
  std::string mc;
  std::string id;                        // the version the installer writes
  std::string client_path;               // the library the installer writes, "url": ""
  std::string ignore_list;               // before ",${version_name}.jar"
  std::vector<std::string> game_args;    // the profile's own game arguments
  std::vector<std::string> extra_props;  // "-D..." before "-DlibraryDirectory"
};

class RealLoaderShape : public test::TempHomeTest {
 protected:
  // The app keeps a pointer to `host`, which is declared before it and so outlives it.
  RealLoaderShape() { app.host = &host; }
  // A failed ASSERT leaves run() early, perhaps with the game still running. Ending it here,
  // before the base class is destroyed, keeps no JVM at work in the test's folder. A game may
  // finish between the two calls, so the process id is checked first.
  ~RealLoaderShape() override {
    for (const std::string& id : app.running->ids()) {
      if (const auto pid = app.running->pid_of(id)) (void)platform::kill_process_tree(*pid);
    }
  }

  // The probe's lines "probe <what> <value>" as (what, value), in order.
  static std::vector<std::pair<std::string, std::string>> probe_lines(const std::string& log) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      // The log holds other output as well; such lines are passed over.
      if (!line.starts_with("probe ")) continue;
      // "probe " is six characters long.
      line.erase(0, 6);
      const auto space = line.find(' ');
      // Cut at the first space only, so the value keeps its own: "opens java.util.jar true"
      // becomes ("opens", "java.util.jar true"). Without a space the value is empty.
      out.emplace_back(line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1));
    }
    return out;
  }
  // Keeps the order of the log and gives an empty list when nothing matches, so a missing line
  // shows up as a failed comparison.
  static std::vector<std::string> values(const std::vector<std::pair<std::string, std::string>>& lines,
                                         const std::string& what) {
    std::vector<std::string> out;
    for (const auto& [w, v] : lines) {
      if (w == what) out.push_back(v);
    }
    return out;
  }

  void run(const Shape& shape);

  // Declared before the mirror, which is given it, so that it is destroyed after the mirror.
  test::EnvGuard env;
  // Optional because the mirror needs the game version, which is known only once run() has its
  // shape.
  std::optional<test::FakeMirror> mirror;
  test::RecordingHost host;
  App app{nullptr, std::make_shared<Running>()};
};

// Puts a game, the loader's jars and an installer on the mirror, launches through the real
// command, waits for the game to end and then compares the probe's lines in the log with the
// shape. Nothing is checked in the callers, since a failed ASSERT returns from this function
// alone.
void RealLoaderShape::run(const Shape& shape) {
  mirror.emplace(env, home.root(), shape.mc);
  ASSERT_TRUE(test::serve_test_game(*mirror, home.root(), Json::array({"--username", "${auth_player_name}"})));
  // The game lists asm 9.6; the loader's 9.7.1 takes its place and the 9.6 jar is never fetched.
  mirror->version["libraries"].push_back(
      {{"name", "org.ow2.asm:asm:9.6"},
       {"downloads", {{"artifact", mirror->artifact("org/ow2/asm/asm/9.6/asm-9.6.jar", "old asm")}}}});
  // Must follow the change to `version`, so that the served version names asm 9.6 as well.
  mirror->publish();

  const fs::path work = home.root() / "jars";
  fs::create_directories(work);
  const std::string boot = library_jar(work, "cpw/mods/bootstraplauncher", "cpw.mods.bootstraplauncher");
  // This module name is the target of the "--add-opens" and "--add-exports" values below and the
  // one the probe looks up.
  const std::string sjh = library_jar(work, "cpw/mods/jarhandler", "cpw.mods.securejarhandler");
  const std::string asm_jar = library_jar(work, "org/objectweb/asm");
  const std::string client = library_jar(work, "net/loader/client");
  const std::string boot_path = "cpw/mods/bootstraplauncher/2.0.2/bootstraplauncher-2.0.2.jar";
  const std::string sjh_path = "cpw/mods/securejarhandler/3.0.8/securejarhandler-3.0.8.jar";
  const std::string asm_path = "org/ow2/asm/asm/9.7.1/asm-9.7.1.jar";
  // Puts the jar on the mirror and describes it as a library entry in one step, so the entry fits
  // the bytes served.
  const auto lib = [&](const std::string& name, const std::string& path, const std::string& body) {
    return Json{{"name", name}, {"downloads", {{"artifact", mirror->artifact(path, body)}}}};
  };
  Json written_by_installer = lib("net.loader:client:1:client", shape.client_path, client);
  // With the address emptied and the file taken off the mirror, the installer is the one source
  // left for this jar. A launch that tried to download it would find nothing.
  written_by_installer["downloads"]["artifact"]["url"] = "";
  mirror->remove("/libraries/" + shape.client_path);

  // The "${...}" parts stay as text in the profile; the launcher has to fill them in.
  // ${version_name} is the one to watch, see the ignore list check at the end.
  Json jvm = Json::array(
      {"-Djava.net.preferIPv6Addresses=system", "-DignoreList=" + shape.ignore_list + ",${version_name}.jar"});
  for (const auto& p : shape.extra_props) jvm.push_back(p);
  for (const auto& a : {"-DlibraryDirectory=${library_directory}", "-p"}) jvm.push_back(a);
  // One single argument, the value of the "-p" before it, with three paths joined by the
  // placeholder for the separator.
  jvm.push_back("${library_directory}/" + boot_path + "${classpath_separator}${library_directory}/" + sjh_path +
                "${classpath_separator}${library_directory}/" + asm_path);
  // Each switch takes the element after it as its value, and switches repeat. Sorting the list or
  // removing repeats would break the pairs.
  for (const auto& a :
       {"--add-modules", "ALL-MODULE-PATH", "--add-opens", "java.base/java.util.jar=cpw.mods.securejarhandler",
        "--add-opens", "java.base/java.lang.invoke=cpw.mods.securejarhandler", "--add-exports",
        "java.base/sun.security.util=cpw.mods.securejarhandler", "--add-exports",
        "jdk.naming.dns/com.sun.jndi.dns=java.naming"}) {
    jvm.push_back(a);
  }
  const Json profile{
      {"id", shape.id},
      {"time", "2024-08-08T14:44:30.000Z"},
      {"type", "release"},
      {"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
      {"inheritsFrom", shape.mc},
      {"arguments", {{"game", shape.game_args}, {"jvm", jvm}}},
      {"libraries", Json::array({lib("cpw.mods:bootstraplauncher:2.0.2", boot_path, boot),
                                 lib("cpw.mods:securejarhandler:3.0.8", sjh_path, sjh),
                                 lib("org.ow2.asm:asm:9.7.1", asm_path, asm_jar), written_by_installer})}};
  // The installer carries the profile to write and the client jar to place in the library folder.
  const std::string installer =
      test::fake_installer_jar(home.root(), profile.dump(2), "ok", {{shape.client_path, client}});
  if (shape.loader == "Forge") {
    // "-forge-" has 7 characters: for "1.20.1-forge-47.3.0" the cut is at 6 + 7 = 13 and leaves
    // "47.3.0".
    const std::string v = shape.id.substr(shape.mc.size() + 7);  // "<mc>-forge-<v>"
    // The launch request names no loader version, so the launcher has to find it in this list,
    // under "1.20.1-recommended".
    mirror->serve("/files/net/minecraftforge/forge/promotions_slim.json",
                  Json{{"promos", {{shape.mc + "-recommended", v}}}}.dump());
    // Here the version is written with the game's in front, as in
    // "forge-1.20.1-47.3.0-installer.jar", unlike the id in the profile.
    mirror->serve(
        "/maven/net/minecraftforge/forge/" + shape.mc + "-" + v + "/forge-" + shape.mc + "-" + v + "-installer.jar",
        installer);
  } else {
    // "neoforge-" has 9 characters, so "neoforge-21.1.77" leaves "21.1.77". The game version isn't
    // part of the id.
    const std::string v = shape.id.substr(9);  // "neoforge-<v>"
    mirror->serve("/neo/api/maven/versions/releases/net/neoforged/neoforge", Json{{"versions", {v}}}.dump());
    mirror->serve("/neo/releases/net/neoforged/neoforge/" + v + "/neoforge-" + v + "-installer.jar", installer);
  }

  // Also the name of the folder below "instances" from which the log is read later.
  const std::string id = "shape" + std::string(shape.loader == "Forge" ? "frg" : "neo");
  const Json params = {{"params",
                        {{"instanceId", id},
                         {"mcVersion", shape.mc},
                         {"loader", shape.loader},
                         {"ramMb", 256u},
                         {"username", "Steve"},
                         {"javaPath", platform::find_program("java")->string()}}}};
  // A good reply means the game was started, not that it has finished.
  const Reply reply = test::invoke(app, "launch_game", params, kLong);
  ASSERT_TRUE(reply.ok) << reply.error;
  ASSERT_TRUE(wait_for(
      [&] {
        // The log is read only after this event, since the probe may still be printing until then.
        for (const auto& [event, payload] : host.events()) {
          if (event == "game-exit") return true;
        }
        return false;
      },
      kLong));
  const fs::path shared = home.data() / "shared";
  const fs::path libs = shared / "libraries";
  const std::string log = read_text(game_log_path(home.data() / "instances" / id));
  const auto lines = probe_lines(log);
  // Checked first, with the log as its message: if the JVM refuses its arguments the probe prints
  // nothing, and the log tells why.
  ASSERT_FALSE(lines.empty()) << log;

  // The main class came from the module path, with the profile's game arguments after the game's.
  EXPECT_EQ(values(lines, "module"), std::vector<std::string>{"cpw.mods.bootstraplauncher"}) << log;
  // The game's own arguments come first, with ${auth_player_name} filled in as "Steve". The
  // loader's are added behind them and don't replace them.
  std::vector<std::string> expected_args{"--username", "Steve"};
  expected_args.insert(expected_args.end(), shape.game_args.begin(), shape.game_args.end());
  EXPECT_EQ(values(lines, "arg"), expected_args) << log;

  // The JVM got the module path as files that exist, and every switch pair in order (it reports
  // each pair as one "switch=value").
  const std::vector<std::string> in = values(lines, "jvm");
  // The short "-p" of the profile is reported by the JVM under its long name, joined to its value.
  const auto p =
      std::find_if(in.begin(), in.end(), [](const std::string& a) { return a.starts_with("--module-path="); });
  ASSERT_NE(p, in.end()) << log;
  const std::string sep(1, platform::path_list_separator());
  // Built by joining text with "/" because the profile writes the slash after the placeholder;
  // joining as paths could give another separator.
  EXPECT_EQ(*p, "--module-path=" + path_to_string(libs) + "/" + boot_path + sep + path_to_string(libs) + "/" +
                    sjh_path + sep + path_to_string(libs) + "/" + asm_path);
  // The JVM passes over module path entries that don't exist, so the text alone wouldn't show a
  // missing jar.
  for (const auto& rel : {boot_path, sjh_path, asm_path}) EXPECT_TRUE(fs::is_regular_file(libs / rel)) << rel;
  // Takes in everything behind the module path, so an extra JVM argument placed after the
  // profile's would fail as well. `p` can be used because the ASSERT above has ruled out the end.
  const std::vector<std::string> tail(p + 1, in.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"--add-modules=ALL-MODULE-PATH",
                                            "--add-opens=java.base/java.util.jar=cpw.mods.securejarhandler",
                                            "--add-opens=java.base/java.lang.invoke=cpw.mods.securejarhandler",
                                            "--add-exports=java.base/sun.security.util=cpw.mods.securejarhandler",
                                            "--add-exports=jdk.naming.dns/com.sun.jndi.dns=java.naming"}));
  // The switches did take effect in the running JVM, not just arrive. The jdk.naming.dns pair
  // isn't asked for by the probe and is covered by the list above alone.
  EXPECT_EQ(values(lines, "opens"), (std::vector<std::string>{"java.util.jar true", "java.lang.invoke true"}));
  EXPECT_EQ(values(lines, "exports"), std::vector<std::string>{"sun.security.util true"});
  // Looked for anywhere among the arguments, as a whole. The NeoForge shape has none, so the loop
  // does nothing there.
  for (const auto& prop : shape.extra_props) EXPECT_NE(std::find(in.begin(), in.end(), prop), in.end()) << prop;

  // The ignore list names the client jar as it lies on the class path; the library folder is ours.
  const std::vector<std::string> ignore = values(lines, "ignoreList");
  ASSERT_EQ(ignore.size(), 1u);
  // ${version_name} has to become the game version, not the profile's id. For NeoForge the end is
  // "1.21.1.jar", the client jar's file name; "neoforge-21.1.77.jar" would match nothing on the
  // class path.
  EXPECT_EQ(ignore.front(), shape.ignore_list + "," + shape.mc + ".jar");
  const std::string cp = values(lines, "classpath").at(0);
  const std::string client_jar = path_to_string(shared / "versions" / shape.mc / (shape.mc + ".jar"));
  // The separator in front makes sure that the client jar is a whole entry, and the last one.
  EXPECT_TRUE(cp.ends_with(sep + client_jar)) << cp;
  EXPECT_EQ(values(lines, "libraryDirectory"), std::vector<std::string>{path_to_string(libs)});

  // The library the installer wrote is on the class path without a download; 9.6 is not fetched.
  EXPECT_NE(cp.find(path_to_string(libs / shape.client_path)), std::string::npos) << cp;
  // asm 9.7.1 is on the module path and also stays on the class path.
  EXPECT_NE(cp.find(path_to_string(libs / asm_path)), std::string::npos) << cp;
  EXPECT_EQ(cp.find("asm-9.6.jar"), std::string::npos) << cp;
  // The mirror must not have been asked for the old jar at all; the check after it looks at the
  // disk.
  for (const auto& path : mirror->paths()) EXPECT_EQ(path.find("asm-9.6"), std::string::npos) << path;
  EXPECT_FALSE(fs::exists(libs / "org/ow2/asm/asm/9.6/asm-9.6.jar"));
}

// The id has no game version in it, and the ignore list has a single entry before the client jar.
TEST_F(RealLoaderShape, NeoForge) {
  run({.loader = "NeoForge",
       .mc = "1.21.1",
       .id = "neoforge-21.1.77",
       .client_path = "net/neoforged/neoforge/21.1.77/neoforge-21.1.77-client.jar",
       .ignore_list = "client-extra",
       .game_args = {"--fml.neoForgeVersion", "21.1.77", "--fml.fmlVersion", "4.0.24", "--fml.mcVersion", "1.21.1",
                     "--fml.neoFormVersion", "20240808.144430", "--launchTarget", "forgeclient"},
       .extra_props = {}});
}

// The id starts with the game version. The extra property holds a comma and must still arrive as
// one argument, and the ignore list ends in "forge-", to which ",1.20.1.jar" is added.
TEST_F(RealLoaderShape, Forge) {
  run({.loader = "Forge",
       .mc = "1.20.1",
       .id = "1.20.1-forge-47.3.0",
       .client_path = "net/minecraftforge/forge/1.20.1-47.3.0/forge-1.20.1-47.3.0-client.jar",
       .ignore_list = "bootstraplauncher,securejarhandler,asm-commons,asm-util,asm-analysis,asm-tree,asm,"
                      "JarJarFileSystems,client-extra,fmlcore,javafmllanguage,lowcodelanguage,mclanguage,forge-",
       .game_args = {"--launchTarget", "forgeclient", "--fml.forgeVersion", "47.3.0", "--fml.mcVersion", "1.20.1",
                     "--fml.forgeGroup", "net.minecraftforge", "--fml.mcpVersion", "20230612.114412"},
       .extra_props = {"-DmergeModules=jna-5.10.0.jar,jna-platform-5.10.0.jar"}});
}

}  // namespace
}  // namespace qm
