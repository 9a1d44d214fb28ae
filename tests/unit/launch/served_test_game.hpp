#pragma once
// The fake mirror's version with the test game as its main class: the client jar holds
// TestGame, and the game arguments are the test's own.
#include <cstdlib>
#include <string>

#include "core/json.hpp"
#include "prepare_test_support.hpp"
#include "test_game.hpp"

namespace qm::test {

// Builds the jar in `scratch` and publishes the changed version; false when the jar tool failed.
[[nodiscard]] inline bool serve_test_game(FakeMirror& mirror, const fs::path& scratch, const Json& game_arguments) {
  const fs::path jar = scratch / "client.jar";
  const std::string cmd =
      "jar --create --file " + jar.string() + " -C " + test_game_classes().string() + " . >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  const std::string body = read_text(jar);
  mirror.serve("/client.jar", body);
  mirror.version["downloads"]["client"]["sha1"] = sha1_of(body);
  mirror.version["downloads"]["client"]["size"] = body.size();
  mirror.version["mainClass"] = "TestGame";
  mirror.version["arguments"]["game"] = game_arguments;
  mirror.publish();
  return true;
}

}  // namespace qm::test
