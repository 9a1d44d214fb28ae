#pragma once
// A temporary home with fixture folders of other launchers, laid out where each keeps its games.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/app.hpp"
#include "core/dispatch.hpp"
#include "support/invoke.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_data.hpp"

namespace qm::test {

class TransferTest : public TempHomeTest {
 protected:
  TransferTest() : drive_("SystemDrive", (home.root() / "drive").string()) {}

  [[nodiscard]] fs::path roaming() const { return home.root() / "roaming"; }
  [[nodiscard]] fs::path profile() const { return home.root() / "profile"; }
  [[nodiscard]] fs::path drive() const { return home.root() / "drive"; }
  [[nodiscard]] fs::path official() const { return roaming() / ".minecraft"; }
  [[nodiscard]] fs::path instance(const std::string& id) const { return home.data() / "instances" / id; }

  // A Prism-style instance folder: instance.cfg, mmc-pack.json and its game folder.
  fs::path multimc_instance(const fs::path& root, const std::string& folder, const std::string& cfg,
                            const std::string& pack = "", const std::string& game = "minecraft") {
    const fs::path x = root / "instances" / folder;
    write_text(x / "instance.cfg", cfg);
    if (!pack.empty()) write_text(x / "mmc-pack.json", pack);
    if (!game.empty()) fs::create_directories(x / game);
    return x / game;
  }

  // The official launcher signed in (one of its account files present).
  void sign_in_official() const { write_text(official() / "launcher_msa_credentials.bin", "x"); }

  Reply call(const std::string& name, const Json& args = Json::object()) { return invoke(app, name, args); }

  App app;
  RecordingHost host;

  void SetUp() override { app.host = &host; }

  [[nodiscard]] std::vector<std::string> progress_texts() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : host.events()) {
      if (name == "import-progress") out.push_back(payload.at("text").get<std::string>());
    }
    return out;
  }

 private:
  ScopedEnv drive_;
};

}  // namespace qm::test
