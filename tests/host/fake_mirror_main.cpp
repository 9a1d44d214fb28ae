// qm-fakemirror: the launch tests' fake mirror as a process of its own, for the browser tests.
// It serves the test game under five versions and prints "ready <endpoints file>"; it ends
// when its standard input closes.
//   1.21.4  waits until "<folder>/release" exists, then exits 0
//   26.3    the same (the version the master client serves)
//   1.21.3  exits 1 at once after printing a heap error
//   1.21.2  exits 0 at once; its Java command names a graphics library (as real versions' flags do)
//   1.21.0  exits 0 at once after printing the graphics card's facts, as rendering mods do at
//           every start
//   1.21.1  prints its arguments and the access token in the forms a game and its mods print it,
//           then exits 0
#include <iostream>
#include <string>

#include "support/temp_data.hpp"
#include "unit/launch/served_test_game.hpp"

int main(int argc, char** argv) {
  using namespace qm;
  if (argc != 2) {
    std::cerr << "usage: qm-fakemirror <folder>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  fs::create_directories(folder);
  test::EnvGuard env;
  test::FakeMirror mirror{env, folder};
  if (!test::serve_test_game(
          mirror, folder, Json::array({"wait", (folder / "release").string(), "--username", "${auth_player_name}"}))) {
    std::cerr << "could not build the test game\n";
    return 1;
  }
  const auto add = [&](const std::string& id, const Json& args, const Json& jvm_first = Json::array()) {
    Json v = mirror.version;
    v["id"] = id;
    v["arguments"]["game"] = args;
    Json jvm = jvm_first;
    for (const Json& a : v["arguments"]["jvm"]) jvm.push_back(a);
    v["arguments"]["jvm"] = jvm;
    const std::string body = v.dump();
    mirror.serve("/v/" + id + ".json", body);
    mirror.extra_entries.push_back({{"id", id},
                                    {"type", "release"},
                                    {"url", mirror.srv.url("/v/" + id + ".json")},
                                    {"sha1", test::sha1_of(body)}});
  };
  add("26.3", Json::array({"wait", (folder / "release").string(), "--username", "${auth_player_name}"}));
  add("1.21.3", Json::array({"exit", "1", "java.lang.OutOfMemoryError:", "Java", "heap", "space"}));
  add("1.21.2", Json::array({"exit", "0"}), Json::array({"-Dorg.lwjgl.opengl.Display.allowSoftwareOpenGL=true"}));
  // A clean quit whose log names the graphics card and a mod in an error line, as mods log at every start.
  add("1.21.0",
      Json::array({"exit", "0", "[Render/ERROR]:", "Sparkle", "Trails", "(sparkletrails)", "has", "no", "shaders",
                   "for", "OpenGL", "vendor:", "Mesa,", "renderer:", "llvmpipe,", "version:", "4.5"}));
  add("1.21.1", Json::array({"echo", "--accessToken", "${auth_access_token}"}));
  // About 6.5 MB of output at once.
  add("1.20.6", Json::array({"flood", "75000"}));
  mirror.publish();
  std::cout << "ready " << (folder / "endpoints.json").string() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
