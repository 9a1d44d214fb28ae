// The item pictures through qm-testhost as a page asks for them: one page of a real client jar's
// item pictures over loopback HTTP, with a version that is not downloaded.
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "core/json.hpp"
#include "core/zip.hpp"
#include "host_process.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::HostProcess;

class ItemPicturesThroughHost : public test::TempHomeTest {};

TEST_F(ItemPicturesThroughHost, APageOfItemPicturesFromTheDownloadedJar) {
  // The jar goes where the host looks for downloaded versions, and it must be there before the
  // host process starts below.
  const fs::path folder = home.data() / "shared" / "versions" / "1.21.4";
  fs::create_directories(folder);
  {
    // The inner block destroys the writer after commit, so the jar is finished on disk before
    // another process reads it.
    ZipWriter jar(folder / "1.21.4.jar");
    jar.add_bytes("assets/minecraft/textures/item/iron_ingot.png", "\x89PNG iron ingot");
    jar.add_bytes("assets/minecraft/textures/item/iron_nugget.png", "\x89PNG iron nugget");
    // Two entries must stay out of the answer: stick does not match the query, and iron_block
    // matches it but lies under textures/block, not textures/item.
    jar.add_bytes("assets/minecraft/textures/item/stick.png", "\x89PNG stick");
    jar.add_bytes("assets/minecraft/textures/block/iron_block.png", "\x89PNG iron block");
    jar.add_bytes("net/minecraft/client/Main.class", "class");
    jar.commit();
  }
  HostProcess host(home.root() / "host.out", {});
  ASSERT_TRUE(host.wait_listening()) << host.output();

  // Version 1.20.1 has no folder here, so the reply names 1.21.4, the one jar present. The query
  // matches despite its spaces and capitals: " IRON " finds iron_ingot and iron_nugget, hence a
  // total of 2.
  const auto [status, body] = host.invoke(
      "item_icons", {{"version", "1.20.1"}, {"kind", "item"}, {"query", " IRON "}, {"offset", 0}, {"limit", 96}});
  EXPECT_EQ(status, 200);
  ASSERT_TRUE(body.contains("ok")) << body.dump();
  const Json& reply = body["ok"];
  EXPECT_EQ(reply["version"], "1.21.4");
  EXPECT_EQ(reply["total"], 2);
  ASSERT_EQ(reply["items"].size(), 2u);
  EXPECT_EQ(reply["items"][0]["n"], "iron_ingot");
  EXPECT_EQ(base64_decode(reply["items"][0]["png"].get<std::string>()), "\x89PNG iron ingot");
  EXPECT_EQ(reply["items"][1]["n"], "iron_nugget");

  // An unknown kind, "items" instead of "item", is answered with an "err" body in place of "ok".
  const auto [status2, refused] =
      host.invoke("item_icons", {{"version", nullptr}, {"kind", "items"}, {"query", ""}, {"offset", 0}, {"limit", 96}});
  EXPECT_EQ(refused, (Json{{"err", "bad picture kind"}}));
}

}  // namespace
}  // namespace qm
