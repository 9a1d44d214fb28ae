#pragma once
// A temporary home for the desktop tests: the desktop, applications and autostart folders all
// lie inside it; PowerShell is absent unless a test names the fake interpreter.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/base64.hpp"
#include "core/dispatch.hpp"
#include "support/invoke.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_data.hpp"

namespace qm::test {

// A 1x1 PNG.
inline const std::string kPng =
    base64_decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==");

class DesktopTest : public TempHomeTest {
 protected:
  [[nodiscard]] fs::path desktop() const { return home.root() / "profile" / "Desktop"; }
  [[nodiscard]] fs::path applications() const { return home.root() / "local" / "applications"; }
  [[nodiscard]] fs::path shortcuts() const { return home.data() / "shortcuts"; }

  Reply call(const std::string& name, const Json& args = Json::object()) { return invoke(app, name, args); }

  // create_shortcut with the usual arguments and any changes.
  Reply create(const Json& changes = Json::object()) {
    Json args = {{"instanceId", "ab12cd34"}, {"name", "My World"}, {"iconPng", base64_encode(kPng)},
                 {"desktop", true},          {"startMenu", true},  {"join", nullptr},
                 {"account", nullptr}};
    for (const auto& [k, v] : changes.items()) args[k] = v;
    return call("create_shortcut", args);
  }

  App app;
  ScopedEnv no_powershell{"QM_POWERSHELL", std::nullopt};
  ScopedEnv no_desktop_dir{"XDG_DESKTOP_DIR", std::nullopt};
};

}  // namespace qm::test
