#include "net/endpoints.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/data_dir.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::ScopedEnv;
using test::TempHomeTest;

// The host of a web address ("" for text that is not one).
std::string host_of(const std::string& address) {
  for (const std::string scheme : {"https://", "http://"}) {
    if (!address.starts_with(scheme)) continue;
    const std::string rest = address.substr(scheme.size());
    return rest.substr(0, rest.find('/'));
  }
  return "";
}

TEST_F(TempHomeTest, WithoutPublicDefaultsEveryWebAddressIsAClosedLoopbackPort) {
  const auto file = home.root() / "endpoints.json";
  test::write_text(file, R"({"modrinthApi": "http://127.0.0.1:4321/v2"})");
  ScopedEnv endpoints("QM_ENDPOINTS", path_to_string(file));
  reload_endpoints();

  {
    ScopedEnv closed("QM_NO_PUBLIC_ENDPOINTS", "1");
    const Json all = endpoints_json();
    int web = 0;
    for (const auto& [key, value] : all.items()) {
      const std::string host = host_of(value.get<std::string>());
      if (host.empty() || key == "modrinthApi") continue;
      ++web;
      EXPECT_EQ(host, "127.0.0.1:9") << key;
      EXPECT_EQ(endpoint(key), value.get<std::string>()) << key;
    }
    EXPECT_GT(web, 30) << "every service the program reaches is in the table";
    // Scheme and path stay, so callers that add to a prefix still build their requests.
    EXPECT_EQ(endpoint("versionManifest"), "https://127.0.0.1:9/mc/game/version_manifest_v2.json");
    EXPECT_EQ(endpoint("modrinthCdn"), "https://127.0.0.1:9/");
    EXPECT_EQ(endpoint("libraries"), "https://127.0.0.1:9");
    // The file still decides what it sets; names that are not web addresses stay as they are.
    EXPECT_EQ(endpoint("modrinthApi"), "http://127.0.0.1:4321/v2");
    EXPECT_EQ(endpoint("linkWiki"), "wiki.hypixel.net");
    EXPECT_EQ(endpoint("msClientId"), "00000000402b5328");
  }
  for (const char* off : {"", "0"}) {
    ScopedEnv other("QM_NO_PUBLIC_ENDPOINTS", std::string(off));
    EXPECT_EQ(endpoint("versionManifest"), "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json") << off;
  }
  ScopedEnv unset("QM_NO_PUBLIC_ENDPOINTS", std::nullopt);
  EXPECT_EQ(endpoint("libraries"), "https://libraries.minecraft.net");
  EXPECT_EQ(endpoints_json()["modrinthApi"], "http://127.0.0.1:4321/v2");
}

}  // namespace
}  // namespace qm
