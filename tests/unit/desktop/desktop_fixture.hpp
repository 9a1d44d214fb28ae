#pragma once
// A temporary home for the desktop tests: the desktop, applications and autostart folders all
// lie inside it; PowerShell is absent unless a test names the fake interpreter.
#include <gtest/gtest.h>

#include <cstdint>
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

// The head of a PNG declaring `side` by `side` pixels (signature and IHDR chunk): enough for the
// size checks, which never decode the pixels.
inline std::string png_declaring(std::uint32_t side) {
  std::string ihdr("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (int k = 0; k < 2; ++k) {
    for (int i = 3; i >= 0; --i) ihdr += static_cast<char>((side >> (8 * i)) & 0xff);
  }
  return ihdr + std::string("\x08\x06\0\0\0\0\0\0\0", 9);
}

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
