#include "launch/loader_profile.hpp"

#include <gtest/gtest.h>

#include "loader_test_support.hpp"
#include "support/fake_server.hpp"

namespace qm {
namespace {

// Fake Fabric and Quilt metadata services: a loader list per game version and a profile per
// loader version, each replaceable by the test.
class LoaderProfile : public test::TempHomeTest {
 protected:
  void SetUp() override {
    shared = home.data() / "shared";
    for (auto* s : {&fabric, &quilt}) {
      s->get(R"(/v\d/versions/loader/([^/]+)/([^/]+)/profile/json)",
             [this](const httplib::Request& req, httplib::Response& res) {
               if (!profile_reply.empty()) return res.set_content(profile_reply, "application/json");
               const Json profile = {{"id", "loader-" + req.matches[2].str() + "-" + req.matches[1].str()},
                                     {"mainClass", "net.loader.Main"},
                                     {"libraries", Json::array({{{"name", "net.loader:loader:1.0"}}})}};
               res.set_content(profile.dump(2), "application/json");
             });
      s->get(R"(/v\d/versions/loader/([^/]+))", [this, s](const httplib::Request&, httplib::Response& res) {
        if (list_status != 200) {
          res.status = list_status;
          return;
        }
        res.set_content(s == &fabric ? fabric_list : quilt_list, "application/json");
      });
      s->start();
    }
    test::point_endpoints(env, home.root(), {{"fabricMeta", fabric.url()}, {"quiltMeta", quilt.url()}});
  }

  Json fetch(const std::string& loader, const std::string& mc = "1.21.4") {
    HttpClient client;
    return loader_profile_with_cache(client, shared, loader, mc);
  }
  std::string error_of(const std::string& loader, const std::string& mc = "1.21.4") {
    try {
      (void)fetch(loader, mc);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }

  test::FakeServer fabric;
  test::FakeServer quilt;
  test::EnvGuard env;
  fs::path shared;
  std::string fabric_list;
  std::string quilt_list;
  int list_status = 200;
  std::string profile_reply;  // the profile service's reply when set
};

TEST_F(LoaderProfile, ChoosesTheLoaderVersion) {
  struct Row {
    std::string loader;
    std::string list;
    std::string chosen;  // "" for "does not support"
  };
  const Row rows[] = {
      // stable false is skipped; a missing "stable" passes.
      {"Fabric", R"([{"loader":{"version":"0.17.0","stable":false}},{"loader":{"version":"0.16.9"}}])", "0.16.9"},
      {"Fabric", R"([{"loader":{"version":"0.16.10","stable":true}},{"loader":{"version":"0.16.9"}}])", "0.16.10"},
      // Beta versions are skipped (case-sensitive).
      {"Quilt",
       R"([{"loader":{"version":"0.28.0-beta.3"}},{"loader":{"version":"0.28.0-beta.1"}},{"loader":{"version":"0.27.1"}}])",
       "0.27.1"},
      {"Quilt", R"([{"loader":{"version":"0.28.0-Beta.3"}}])", "0.28.0-Beta.3"},
      {"Fabric", R"([])", ""},
      {"Fabric", R"({"loader":{"version":"0.16.9"}})", ""},
      {"Fabric", R"([{"loader":{"version":"0.16.9","stable":false}}])", ""},
      // The first passing entry decides, even when it has no text version.
      {"Fabric", R"([{"loader":{"stable":true}},{"loader":{"version":"0.16.9"}}])", ""},
      {"Fabric", R"([7,{"loader":{"version":"0.16.9"}}])", ""},
  };
  for (const auto& row : rows) {
    (row.loader == "Fabric" ? fabric_list : quilt_list) = row.list;
    fs::remove_all(shared);
    if (row.chosen.empty()) {
      EXPECT_EQ(error_of(row.loader), row.loader + " does not support Minecraft 1.21.4 yet") << row.list;
    } else {
      EXPECT_EQ(fetch(row.loader)["id"], "loader-" + row.chosen + "-1.21.4") << row.list;
    }
  }
}

TEST_F(LoaderProfile, KeepsACompactCopyThatStandsInAfterAFailure) {
  fabric_list = R"([{"loader":{"version":"0.16.9"}}])";
  const Json profile = fetch("Fabric");
  const fs::path copy = shared / "loaders" / "fabric-1.21.4.json";
  EXPECT_EQ(test::read_text(copy), profile.dump());

  // No fitting loader any more: the copy stands in.
  fabric_list = "[]";
  EXPECT_EQ(fetch("Fabric"), profile);
  // The service cannot be reached: the copy stands in.
  list_status = 500;
  EXPECT_EQ(fetch("Fabric"), profile);
  fabric.stop();
  EXPECT_EQ(fetch("Fabric"), profile);

  // Without a copy, the fetch's own text; a copy that is not JSON fails with the parser's text.
  const std::string quilt_url = quilt.url("/v3/versions/loader/1.21.4");
  EXPECT_EQ(error_of("Quilt"), "Download failed (" + quilt_url + "): " + quilt_url + ": status code 500");
  test::write_text(shared / "loaders" / "quilt-1.21.4.json", "{\"id\":");
  EXPECT_NE(error_of("Quilt").find(" at line 1 column "), std::string::npos) << error_of("Quilt");
  // Copies are per loader and game version.
  EXPECT_TRUE(error_of("Fabric", "1.20.1").starts_with("Download failed (")) << error_of("Fabric", "1.20.1");
}

TEST_F(LoaderProfile, NamesThatWouldBecomePathsAreRefused) {
  EXPECT_EQ(error_of("Fabric", "../1.21"), "invalid name: ../1.21");
  EXPECT_EQ(error_of("Fabric", "1.21/x"), "invalid name: 1.21/x");
  // A loader version from the service that is not one plain name is never put into an address.
  fabric_list = R"([{"loader":{"version":"../../evil"}}])";
  EXPECT_EQ(error_of("Fabric"), "invalid name: ../../evil");
  EXPECT_FALSE(fs::exists(shared / "loaders" / "fabric-1.21.4.json"));
}

// A reply that is JSON but no profile is a failed fetch: the good copy stands in and stays; the
// plain game is never started under the loader's name.
TEST_F(LoaderProfile, AReplyThatIsNoProfileIsAFailedFetchAndNeverReplacesTheCopy) {
  fabric_list = R"([{"loader":{"version":"0.16.9"}}])";
  quilt_list = fabric_list;
  const Json good = fetch("Fabric");
  const fs::path copy = shared / "loaders" / "fabric-1.21.4.json";
  const std::string kept = test::read_text(copy);
  const std::string replies[] = {
      R"("hello")",
      R"([])",
      R"(null)",
      R"({})",
      R"({"mainClass":"net.loader.Main"})",
      R"({"libraries":[]})",
      R"({"mainClass":5,"libraries":[]})",
      R"({"mainClass":"","libraries":[]})",
      R"({"mainClass":"net.loader.Main","libraries":{}})",
      R"({"mainClass":"net.loader.Main","libraries":[]})",
      R"({"mainClass":"net.loader.Main","libraries":[1,"x",null]})",
      R"({"mainClass":"net.loader.Main","libraries":[{"name":"a:b:1"},{"url":"x"}]})",
      R"({"mainClass":"net.loader.Main","libraries":[{"name":5}]})",
  };
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply);
    profile_reply = reply;
    EXPECT_EQ(fetch("Fabric"), good);
    EXPECT_EQ(test::read_text(copy), kept);
    // Without a copy: the failure says so.
    EXPECT_EQ(error_of("Quilt"), "Quilt sent no usable profile for Minecraft 1.21.4");
    EXPECT_FALSE(fs::exists(shared / "loaders" / "quilt-1.21.4.json"));
  }
  // A copy that is no profile (kept by an earlier program) does not stand in either.
  test::write_text(shared / "loaders" / "quilt-1.21.4.json", R"("hello")");
  EXPECT_EQ(error_of("Quilt"), "Quilt sent no usable profile for Minecraft 1.21.4");
  list_status = 500;
  EXPECT_EQ(error_of("Quilt"), "Download failed (" + quilt.url("/v3/versions/loader/1.21.4") +
                                   "): " + quilt.url("/v3/versions/loader/1.21.4") + ": status code 500");
}

}  // namespace
}  // namespace qm
