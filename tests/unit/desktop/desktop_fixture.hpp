#pragma once
// A temporary home for the desktop tests: the desktop, applications and autostart folders all
// lie inside it; PowerShell is absent unless a test names the fake interpreter.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// One PNG chunk: length, type, data and the CRC-32 of type and data.
inline std::string png_chunk(std::string_view type, std::string_view data) {
  const auto be32 = [](std::uint32_t v) {
    std::string out;
    for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
  };
  std::uint32_t crc = 0xffffffffu;
  for (const char c : std::string(type) + std::string(data)) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return be32(static_cast<std::uint32_t>(data.size())) + std::string(type) + std::string(data) + be32(~crc);
}

// A whole PNG file declaring `side` by `side` pixels, with a token of pixel data: enough for the
// checks, which never decode the pixels.
inline std::string png_declaring(std::uint32_t side) {
  std::string ihdr;
  for (int k = 0; k < 2; ++k) {
    for (int i = 3; i >= 0; --i) ihdr += static_cast<char>((side >> (8 * i)) & 0xff);
  }
  ihdr += std::string("\x08\x06\0\0\0", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
         png_chunk("IDAT", std::string("\x78\x9c\x03\0", 4)) + png_chunk("IEND", "");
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

  // Whether create_shortcut took its inputs. Here the launcher job makes the links; under Wine,
  // whose PowerShell makes none, the command then fails with the job's own reason (never an
  // input's refusal).
  static bool took_inputs(const Reply& r) {
#ifdef _WIN32
    return r.ok || r.error.starts_with("Could not create the shortcut: ");
#else
    return r.ok;
#endif
  }

  App app;
  ScopedEnv no_powershell{"QM_POWERSHELL", std::nullopt};
  ScopedEnv no_desktop_dir{"XDG_DESKTOP_DIR", std::nullopt};
};

}  // namespace qm::test
