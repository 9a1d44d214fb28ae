// The companion mods' installs into instance folders (the jars opened with a real zip reader), the
// ".disabled" opt-out, the theme and options.txt steps, and the client settings files.
#include <zip.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "../instances/worlds_fixture.hpp"
#include "companion/companion.hpp"
#include "core/instance_paths.hpp"
#include "support/links.hpp"
#include "support/wine.hpp"

namespace qm {
namespace {

using test::read_text;
using test::write_text;

// The entries of a jar on disk, name -> content.
std::map<std::string, std::string> jar_entries(const fs::path& jar) {
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* z = zip_open(jar.string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!z) {
    ADD_FAILURE() << "not a zip: " << jar << " (" << err << ")";
    return out;
  }
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
    std::string data(static_cast<std::size_t>(st.size), '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    if (!f) continue;
    const zip_int64_t got = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    EXPECT_EQ(got, static_cast<zip_int64_t>(st.size)) << st.name;
    out[st.name] = data;
  }
  zip_close(z);
  return out;
}

nlohmann::json json_of(const std::string& text) { return nlohmann::json::parse(text); }

// The reply of an install whose jar went in while the steps after it were skipped.
Json skipped_reply(const std::vector<std::string>& texts) { return Json{{"written", true}, {"skipped", texts}}; }

class Companion : public test::InstanceFilesTest {
 protected:
  fs::path mods(const std::string& id) { return inst(id) / "mods"; }
  // The names a pruning removed, where it skipped nothing.
  Json pruned(const Json& args) {
    const Json r = ok("prune_companion_mods", args);
    EXPECT_EQ(r.value("skipped", Json()), Json::array()) << r.dump();
    return r.value("removed", Json());
  }
};

TEST_F(Companion, BadgeBuildsAreTheJarsOfThisRepository) {
  // Each variant writes its own build under the one file name; metadata and resources as given.
  const std::vector<std::pair<std::string, std::string>> builds = {
      {"old", "1.16.5"}, {"mid", "1.19.4"}, {"new9", "1.21.9"}, {"new", "1.21.11"}};
  for (const auto& [variant, game] : builds) {
    SCOPED_TRACE(variant);
    EXPECT_EQ(ok("install_badge_mod", {{"instanceId", "b1"}, {"variant", variant}}), true);
    auto e = jar_entries(mods("b1") / "quillmora-badge.jar");
    EXPECT_NE(e["META-INF/MANIFEST.MF"].find("Quillmora-Build: " + variant), std::string::npos);
    EXPECT_NE(e["META-INF/MANIFEST.MF"].find("Quillmora-Game: " + game), std::string::npos);
    const auto meta = json_of(e["fabric.mod.json"]);
    EXPECT_EQ(meta["schemaVersion"], 1);
    EXPECT_EQ(meta["id"], "quillmorabadge");
    EXPECT_EQ(meta["version"], "1.0.0");
    EXPECT_EQ(meta["name"], "Quillmora Badge");
    EXPECT_EQ(meta["license"], "MIT");
    EXPECT_EQ(meta["environment"], "client");
    // The hook classes are not built, so no entry point or mixin is named (a loader would stop the game).
    EXPECT_FALSE(meta.contains("entrypoints"));
    EXPECT_FALSE(meta.contains("mixins"));
    EXPECT_EQ(meta["depends"], nlohmann::json({{"fabricloader", ">=0.14.0"}}));
    const auto font = json_of(e["assets/quillmorabadge/font/badge.json"]);
    ASSERT_EQ(font["providers"].size(), 1u);
    const auto& p = font["providers"][0];
    EXPECT_EQ(p["type"], "bitmap");
    EXPECT_EQ(p["file"], "quillmorabadge:font/badge.png");
    EXPECT_EQ(p["ascent"], 8);
    EXPECT_EQ(p["height"], 9);
    EXPECT_EQ(p["chars"], nlohmann::json::array({"\xee\x80\x80"}));
    const std::string& png = e["assets/quillmorabadge/textures/font/badge.png"];
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Width and height in the IHDR chunk: 7 x 9.
    EXPECT_EQ(static_cast<unsigned char>(png[19]), 7);
    EXPECT_EQ(static_cast<unsigned char>(png[23]), 9);
    EXPECT_EQ(static_cast<unsigned char>(png[25]), 6);  // RGBA
    EXPECT_TRUE(e.count("com/quillmora/badge/QmBadge.class"));
    EXPECT_TRUE(e.count("com/quillmora/badge/Lookup.class"));
  }
  EXPECT_FALSE(fs::exists(mods("b1") / "quillmora-badge.jar.disabled"));
}

TEST_F(Companion, UnknownBadgeBuildTouchesNothing) {
  for (const char* v : {"", "OLD", "new10", "../x"}) {
    const Reply r = call("install_badge_mod", {{"instanceId", "b2"}, {"variant", v}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "unknown badge build");
  }
  EXPECT_FALSE(fs::exists(inst("b2")));
  EXPECT_FALSE(call("install_badge_mod", {{"instanceId", "../b"}, {"variant", "old"}}).ok);
}

TEST_F(Companion, DisabledFileBlocksEveryInstall) {
  // A file or a folder of that name; the disabled jar stays as it was and nothing is added.
  write_text(mods("d1") / "quillmora-badge.jar.disabled", "player's copy");
  fs::create_directories(mods("d1") / "quillmora-master-121.jar.disabled");
  write_text(mods("d1") / "quillmora-master.jar.disabled", "master off");
  EXPECT_EQ(ok("install_badge_mod", {{"instanceId", "d1"}, {"variant", "mid"}}), false);
  EXPECT_EQ(
      ok("install_master_legacy", {{"instanceId", "d1"}, {"variant", "121"}, {"theme", "{\"accent\":\"#00ff00\"}"}}),
      false);
  EXPECT_EQ(ok("install_master_mod", {{"instanceId", "d1"}, {"theme", "{}"}}), false);
  EXPECT_FALSE(fs::exists(mods("d1") / "quillmora-badge.jar"));
  EXPECT_FALSE(fs::exists(mods("d1") / "quillmora-master-121.jar"));
  EXPECT_FALSE(fs::exists(mods("d1") / "quillmora-master.jar"));
  EXPECT_FALSE(fs::exists(inst("d1") / "config"));
  EXPECT_EQ(read_text(mods("d1") / "quillmora-badge.jar.disabled"), "player's copy");
  EXPECT_EQ(read_text(mods("d1") / "quillmora-master.jar.disabled"), "master off");
}

TEST_F(Companion, LegacyBuildsByVariantAndTheirRanges) {
  const std::vector<std::pair<nlohmann::json, std::string>> cases = {{"121", ">=1.21 <=1.21.5"},
                                                                     {"1216", ">=1.21.6 <=1.21.8"},
                                                                     {"1219", ">=1.21.9 <=1.21.11"},
                                                                     {"1217", ">=1.21 <=1.21.5"},
                                                                     {nullptr, ">=1.21 <=1.21.5"}};
  for (const auto& [variant, range] : cases) {
    SCOPED_TRACE(variant.dump());
    nlohmann::json args = {{"instanceId", "l1"}};
    if (!variant.is_null()) args["variant"] = variant;
    EXPECT_EQ(ok("install_master_legacy", args), true);
    auto e = jar_entries(mods("l1") / "quillmora-master-121.jar");
    const auto meta = json_of(e["fabric.mod.json"]);
    EXPECT_EQ(meta["id"], "quillmoramasterlegacy");
    EXPECT_EQ(meta["name"], "Quillmora Master (1.21)");
    EXPECT_FALSE(meta.contains("entrypoints"));
    EXPECT_FALSE(meta.contains("mixins"));
    EXPECT_EQ(meta["depends"], nlohmann::json({{"fabricloader", ">=0.15.0"}, {"minecraft", range}}));
    EXPECT_TRUE(e.count("assets/quillmoramasterlegacy/font/badge.json"));
    EXPECT_FALSE(e.count("assets/quillmoramasterlegacy/lang/en_us.json"));
    EXPECT_TRUE(e.count("com/quillmora/legacy/Cfg.class"));
  }
}

TEST_F(Companion, MasterJarThemeAndOptions) {
  write_text(inst("m1") / "options.txt", "fov:0.5\r\nkey_key.keyboard.-1:key.keyboard.-1\r\nguiScale:2\r\n");
  const std::string theme = R"(  {"accent":"#12ab34","anim":false,"corners":"soft"})";
  EXPECT_TRUE(ok("install_master_mod", {{"instanceId", "m1"}, {"theme", theme}}).is_null());
  auto e = jar_entries(mods("m1") / "quillmora-master.jar");
  const auto meta = json_of(e["fabric.mod.json"]);
  EXPECT_EQ(meta["id"], "quillmoramaster");
  EXPECT_EQ(meta["version"], "2.14.1");
  // No Fabric API: the pages never install it, and only the hook classes would need it.
  EXPECT_EQ(meta["depends"], nlohmann::json({{"fabricloader", ">=0.16.0"}, {"minecraft", ">=26.3"}}));
  EXPECT_FALSE(meta.contains("entrypoints"));
  EXPECT_FALSE(meta.contains("mixins"));
  const auto lang = json_of(e["assets/quillmoramaster/lang/en_us.json"]);
  EXPECT_EQ(lang["key.quillmoramaster.openmenu"], "Open Master menu");
  EXPECT_EQ(lang["key.category.quillmoramaster.master"], "Quillmora Master");
  EXPECT_EQ(json_of(e["assets/quillmoramaster/font/badge.json"])["providers"][0]["file"],
            "quillmoramaster:font/badge.png");
  // The theme as given; options.txt without the unknown key line, LF, no final line end, and the
  // player's file kept beside it.
  EXPECT_EQ(read_text(inst("m1") / "config" / "quillmoramaster-theme.json"), theme);
  EXPECT_EQ(read_text(inst("m1") / "options.txt"), "fov:0.5\nguiScale:2");
  EXPECT_EQ(read_text(inst("m1") / "options.txt.quillmora-old"),
            "fov:0.5\r\nkey_key.keyboard.-1:key.keyboard.-1\r\nguiScale:2\r\n");
}

TEST_F(Companion, OptionsWithoutUnknownKeysStayByteForByte) {
  const std::string text = "fov:0.5\r\nguiScale:2\r\n";
  write_text(inst("m2") / "options.txt", text);
  ok("install_master_mod", {{"instanceId", "m2"}});
  EXPECT_EQ(read_text(inst("m2") / "options.txt"), text);
  EXPECT_FALSE(fs::exists(inst("m2") / "options.txt.quillmora-old"));
  // No options file: nothing to do.
  ok("install_master_mod", {{"instanceId", "m3"}});
  EXPECT_FALSE(fs::exists(inst("m3") / "options.txt"));
}

TEST_F(Companion, DropUnknownKeyLines) {
  // Lines end at "\n" (a "\r" before it dropped); the kept ones are joined by "\n", never ending with one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\r\nkey.keyboard.-1\r\nb", "a\nb"},
      {"a\nb\n", "a\nb"},
      {"key.keyboard.-1", ""},
      {"key.keyboard.-1\n", ""},
      {"key.keyboard.-1\nx\n", "x"},
      {"a\r\nb\r\nkey_x:key.keyboard.-1\r\n", "a\nb"},
      {"fov:0.5\r\nkey_key.attack:key.keyboard.-1\r\nguiScale:2\r\n", "fov:0.5\nguiScale:2"},
      // Empty lines inside stay; only the one final line end goes.
      {"a\n\nkey.keyboard.-1\nb\n\n", "a\n\nb\n"},
      {"lone\rcr\nz", "lone\rcr\nz"},
      {"\n", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(drop_unknown_key_lines(in), out) << in;
}

TEST_F(Companion, ThemeOnlyWhenShortAndAnObject) {
  write_text(inst("t1") / "config" / "quillmoramaster-theme.json", "previous");
  const std::string big = "{\"accent\":\"" + std::string(390, 'a') + "\"}";
  ASSERT_GE(big.size(), 400u);
  for (const std::string& t : {big, std::string("[1,2]"), std::string("   "), std::string("x{")}) {
    EXPECT_EQ(ok("install_master_legacy", {{"instanceId", "t1"}, {"theme", t}}), true);
    EXPECT_EQ(read_text(inst("t1") / "config" / "quillmoramaster-theme.json"), "previous");
  }
  const std::string edge = "{" + std::string(398, ' ') + "}";
  ASSERT_EQ(edge.size(), 400u);
  ok("install_master_legacy", {{"instanceId", "t1"}, {"theme", edge}});
  EXPECT_EQ(read_text(inst("t1") / "config" / "quillmoramaster-theme.json"), "previous");
  const std::string fits = "\n\t{" + std::string(395, ' ') + "}";
  ASSERT_EQ(fits.size(), 399u);
  ok("install_master_legacy", {{"instanceId", "t1"}, {"theme", fits}});
  EXPECT_EQ(read_text(inst("t1") / "config" / "quillmoramaster-theme.json"), fits);
}

TEST_F(Companion, AThemeThatCannotBeWrittenIsSkippedAndNamed) {
  // Whatever stands in the theme's way, the jar is written, the game can start, and the reply
  // names the skip; nothing in the way is changed.
  const fs::path outside = home.root() / "shared-config";
  write_text(outside / "theme.json", "{}");
  write_text(outside / "quillmoramaster-theme.json", "theirs");
  const struct {
    const char* id;
    std::function<void(const fs::path&)> prep;  // given the instance folder
    std::string why;
  } rows[] = {
      {"t2", [](const fs::path& i) { write_text(i / "config", "not a folder"); }, not_a_folder_text("config")},
      // A config folder shared between instances.
      {"t4",
       [&](const fs::path& i) {
         fs::create_directories(i);
         test::make_link(outside, i / "config");
       },
       linked_folder_text("config")},
      {"t5",
       [&](const fs::path& i) {
         fs::create_directories(i / "config");
         test::make_link(outside / "theme.json", i / "config" / "quillmoramaster-theme.json");
       },
       "config/quillmoramaster-theme.json is a link to another place: Quillmora does not follow it"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    r.prep(inst(r.id));
    const std::vector<std::string> why = {theme_skipped_text(r.why)};
    EXPECT_EQ(ok("install_master_legacy", {{"instanceId", r.id}, {"variant", "1216"}, {"theme", "{}"}}),
              skipped_reply(why));
    EXPECT_EQ(ok("install_master_mod", {{"instanceId", r.id}, {"theme", "{}"}}), skipped_reply(why));
    EXPECT_TRUE(fs::is_regular_file(mods(r.id) / "quillmora-master-121.jar"));
    EXPECT_TRUE(fs::is_regular_file(mods(r.id) / "quillmora-master.jar"));
    // Without a theme to write there is nothing to skip.
    EXPECT_EQ(ok("install_master_legacy", {{"instanceId", r.id}}), true);
    EXPECT_TRUE(ok("install_master_mod", {{"instanceId", r.id}, {"theme", "[1]"}}).is_null());
  }
  EXPECT_EQ(theme_skipped_text("x"), "The client's theme was not written (the client keeps its default look): x");
  EXPECT_EQ(read_text(inst("t2") / "config"), "not a folder");
  EXPECT_EQ(read_text(outside / "theme.json"), "{}");
  EXPECT_EQ(read_text(outside / "quillmoramaster-theme.json"), "theirs");
  EXPECT_TRUE(test::is_link(inst("t5") / "config" / "quillmoramaster-theme.json"));

  // A folder in the theme file's place: the write's failure is named inside the instance.
  fs::create_directories(inst("t3") / "config" / "quillmoramaster-theme.json" / "kept");
  const Json r = ok("install_master_mod", {{"instanceId", "t3"}, {"theme", "{}"}});
  ASSERT_TRUE(r.is_object()) << r.dump();
  EXPECT_EQ(r["written"], true);
  ASSERT_EQ(r["skipped"].size(), 1u);
  const std::string text = r["skipped"][0];
  EXPECT_EQ(text.rfind(theme_skipped_text("config/quillmoramaster-theme.json: "), 0), 0u) << text;
  EXPECT_EQ(text.find(home.data().string()), std::string::npos) << text;
  EXPECT_TRUE(fs::is_directory(inst("t3") / "config" / "quillmoramaster-theme.json" / "kept"));
  EXPECT_TRUE(fs::is_regular_file(mods("t3") / "quillmora-master.jar"));
}

TEST_F(Companion, AnOptionsFileThatCannotBeCleanedIsNamed) {
  // options.txt that is a link is neither read nor rewritten; the client is written all the same.
  const fs::path outside = home.root() / "elsewhere" / "options.txt";
  write_text(outside, "a\nkey.keyboard.-1\n");
  fs::create_directories(inst("o1"));
  test::make_link(outside, inst("o1") / "options.txt");
  EXPECT_EQ(ok("install_master_mod", {{"instanceId", "o1"}}),
            skipped_reply({"options.txt was left as it was: " + linked_entry_text("options.txt")}));
  EXPECT_EQ(read_text(outside), "a\nkey.keyboard.-1\n");
  EXPECT_TRUE(fs::is_regular_file(mods("o1") / "quillmora-master.jar"));
}

TEST_F(Companion, AnIdThatIsRefusedGivesTheNameChecksText) {
  for (const char* command : {"install_badge_mod", "install_master_legacy", "install_master_mod",
                              "prune_companion_mods", "read_client_file", "write_client_file"}) {
    SCOPED_TRACE(command);
    const Reply r = call(command, {{"instanceId", "a\\b"},
                                   {"variant", "old"},
                                   {"fitting", Json::array()},
                                   {"name", "quillmoramaster.json"},
                                   {"text", "{}"}});
    EXPECT_EQ(r.error, "invalid name: a\\b");
  }
  EXPECT_FALSE(fs::exists(home.data() / "instances"));
}

TEST_F(Companion, ErrorsNameTheInstancesFile) {
  // A file in the mods folder's place is named as every command names it; never the data folder's path.
  write_text(inst("f1") / "mods", "a file where the folder should be");
  struct Row {
    std::string command;
    Json args;
  };
  // The badge fails naming it; the clients skip their install, named the same way (see
  // AModsFolderThePlayerLinkedIsASkipNeverAFailure).
  const Reply badge = call("install_badge_mod", {{"instanceId", "f1"}, {"variant", "old"}});
  EXPECT_FALSE(badge.ok);
  EXPECT_EQ(badge.error, not_a_folder_text("mods"));
  EXPECT_EQ(read_text(inst("f1") / "mods"), "a file where the folder should be");
  // A folder in the badge jar's place: the write fails, named the same way, and the folder stays.
  write_text(mods("f2") / "quillmora-badge.jar" / "kept.txt", "the player's");
  const Reply r = call("install_badge_mod", {{"instanceId", "f2"}, {"variant", "old"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("mods/quillmora-badge.jar: ", 0), 0u) << r.error;
  EXPECT_NE(r.error.find("os error"), std::string::npos) << r.error;
  EXPECT_EQ(r.error.find(home.data().string()), std::string::npos) << r.error;
  EXPECT_EQ(read_text(mods("f2") / "quillmora-badge.jar" / "kept.txt"), "the player's");
}

TEST_F(Companion, WhatThePlayerPutUnderAClientsJarNameIsASkipNeverAFailure) {
  // A client jar that is a link (to a file, or to nothing), a folder in its place: the install
  // is skipped and named, nothing is written through or over it, and the game starts all the same.
  const fs::path outside = home.root() / "elsewhere" / "client.jar";
  write_text(outside, "the player's own build");
  const struct {
    const char* kind;
    std::function<void(const fs::path&)> make;  // given the jar's path
    std::function<std::string(const std::string&)> why;
  } kinds[] = {
      {"link", [&](const fs::path& p) { test::make_link(outside, p); }, linked_entry_text},
      {"dangling", [&](const fs::path& p) { test::make_link(home.root() / "nowhere.jar", p); }, linked_entry_text},
      {"folder", [](const fs::path& p) { write_text(p / "kept.txt", "the player's"); }, folder_not_file_text},
  };
  int n = 0;
  for (const auto& k : kinds) {
    // Wine shows a host link that leads nowhere as no entry at all: that one cannot be made there.
    if (std::string(k.kind) == "dangling" && test::under_wine()) continue;
    for (const auto& [command, jar] :
         {std::pair<std::string, std::string>{"install_master_mod", "quillmora-master.jar"},
          {"install_master_legacy", "quillmora-master-121.jar"}}) {
      SCOPED_TRACE(command + " with " + k.kind);
      const std::string id = "j" + std::to_string(n++);
      fs::create_directories(mods(id));
      k.make(mods(id) / jar);
      const Json reply = ok(command, {{"instanceId", id}, {"theme", "{}"}});
      EXPECT_EQ(reply, (Json{{"written", false}, {"skipped", {client_skipped_text(k.why("mods/" + jar))}}}));
      EXPECT_FALSE(fs::exists(inst(id) / "config"));
      if (std::string(k.kind) == "folder") {
        EXPECT_EQ(read_text(mods(id) / jar / "kept.txt"), "the player's");
      } else {
        EXPECT_TRUE(test::is_link(mods(id) / jar));
      }
    }
  }
  EXPECT_EQ(read_text(outside), "the player's own build");
  EXPECT_FALSE(fs::exists(home.root() / "nowhere.jar"));
  EXPECT_EQ(folder_not_file_text("x.jar"), "x.jar is a folder, not a file: Quillmora does not replace it");
}

TEST_F(Companion, AModsFolderThePlayerLinkedIsASkipNeverAFailure) {
  // A mods folder shared between instances (a link) or a file in its place: the client install is
  // skipped and named, nothing is written through or over it, and the theme and options.txt are
  // left alone too. A missing folder is made and the client written.
  const fs::path shared = home.root() / "shared-mods";
  write_text(shared / "theirs.jar", "the other instance's mod");
  const struct {
    const char* id;
    std::function<void(const fs::path&)> prep;  // given the instance folder
    std::string why;                            // empty: written
  } rows[] = {
      {"s1",
       [&](const fs::path& i) {
         fs::create_directories(i);
         test::make_link(shared, i / "mods");
       },
       linked_folder_text("mods")},
      {"s2", [](const fs::path& i) { write_text(i / "mods", "a file where the folder should be"); },
       not_a_folder_text("mods")},
      {"s3", [](const fs::path& i) { fs::create_directories(i); }, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    r.prep(inst(r.id));
    write_text(inst(r.id) / "options.txt", "key_key.keyboard.-1\r\nfov:1\r\n");
    const Json legacy = ok("install_master_legacy", {{"instanceId", r.id}, {"variant", "121"}, {"theme", "{}"}});
    const Json master = ok("install_master_mod", {{"instanceId", r.id}, {"theme", "{}"}});
    if (r.why.empty()) {
      EXPECT_EQ(legacy, true);
      EXPECT_TRUE(master.is_null()) << master.dump();
      EXPECT_TRUE(fs::is_regular_file(mods(r.id) / "quillmora-master.jar"));
      continue;
    }
    const Json skipped = {{"written", false}, {"skipped", {client_skipped_text(r.why)}}};
    EXPECT_EQ(legacy, skipped);
    EXPECT_EQ(master, skipped);
    EXPECT_FALSE(fs::exists(inst(r.id) / "config"));
    EXPECT_EQ(read_text(inst(r.id) / "options.txt"), "key_key.keyboard.-1\r\nfov:1\r\n");
  }
  EXPECT_EQ(read_text(inst("s2") / "mods"), "a file where the folder should be");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(shared)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"theirs.jar"});
  EXPECT_EQ(client_skipped_text("x"), "The Quillmora client was not added (the game starts without it): x");
  // Any other failure still fails the install: a refused id is the name check's own text.
  EXPECT_EQ(call("install_master_mod", {{"instanceId", "a/b"}}).error, "invalid name: a/b");
}

TEST_F(Companion, ReplacesAnOldJarWithoutLeavingTemporaryFiles) {
  write_text(mods("r1") / "quillmora-badge.jar", "an old build");
  ok("install_badge_mod", {{"instanceId", "r1"}, {"variant", "new"}});
  EXPECT_FALSE(jar_entries(mods("r1") / "quillmora-badge.jar").empty());
  for (const auto& e : fs::directory_iterator(mods("r1"))) EXPECT_EQ(e.path().filename(), "quillmora-badge.jar");
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(Companion, PruneRemovesTheJarsOfOtherVersions) {
  // Each row: the builds the instance's version and loader can use, the jars removed, the jars left.
  struct Row {
    std::vector<std::string> fitting;
    std::vector<std::string> removed;
    std::vector<std::string> left;
  };
  const std::vector<Row> rows = {
      // 26.3 Fabric: only the master client fits.
      {{"master"}, {"quillmora-badge.jar", "quillmora-master-121.jar"}, {"quillmora-master.jar"}},
      // 1.21.4 Fabric: the "mid" badge and the "121" client.
      {{"mid", "121"}, {"quillmora-master.jar"}, {"quillmora-badge.jar", "quillmora-master-121.jar"}},
      // 1.20.6 Fabric: the badge alone.
      {{"mid"}, {"quillmora-master-121.jar", "quillmora-master.jar"}, {"quillmora-badge.jar"}},
      // 1.21.10 Fabric: another badge build and another client build than the ones written.
      {{"new9", "1219"}, {"quillmora-badge.jar", "quillmora-master-121.jar", "quillmora-master.jar"}, {}},
      // Forge: nothing.
      {{}, {"quillmora-badge.jar", "quillmora-master-121.jar", "quillmora-master.jar"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Json(row.fitting).dump());
    fs::remove(mods("p1") / "quillmora-badge.jar.disabled");
    ASSERT_EQ(ok("install_badge_mod", {{"instanceId", "p1"}, {"variant", "mid"}}), true);
    ASSERT_EQ(ok("install_master_legacy", {{"instanceId", "p1"}, {"variant", "121"}}), true);
    ok("install_master_mod", {{"instanceId", "p1"}});
    // The player's switched-off copies are never touched.
    write_text(mods("p1") / "quillmora-badge.jar.disabled", "off");
    EXPECT_EQ(pruned({{"instanceId", "p1"}, {"fitting", row.fitting}}), Json(row.removed));
    std::vector<std::string> want = row.left;
    want.push_back("quillmora-badge.jar.disabled");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names_in(mods("p1")), want);
    EXPECT_EQ(read_text(mods("p1") / "quillmora-badge.jar.disabled"), "off");
    // A second pass finds nothing more.
    EXPECT_EQ(pruned({{"instanceId", "p1"}, {"fitting", row.fitting}}), Json::array());
  }
  // No instance folder or no "mods" folder: nothing to do, and nothing is made.
  EXPECT_EQ(pruned({{"instanceId", "p2"}, {"fitting", Json::array()}}), Json::array());
  EXPECT_FALSE(fs::exists(inst("p2")));
  EXPECT_FALSE(call("prune_companion_mods", {{"instanceId", "../p1"}, {"fitting", Json::array()}}).ok);
}

TEST_F(Companion, PruneJudgesTheBuildInsideTheJar) {
  // A file of that name that is no jar of ours: left while its mod has a fitting build (the install
  // replaces it), removed when none of its builds fits.
  write_text(mods("p3") / "quillmora-badge.jar", "not a jar");
  EXPECT_EQ(pruned({{"instanceId", "p3"}, {"fitting", Json::array({"mid"})}}), Json::array());
  EXPECT_EQ(read_text(mods("p3") / "quillmora-badge.jar"), "not a jar");
  EXPECT_EQ(pruned({{"instanceId", "p3"}, {"fitting", Json::array({"1216"})}}), Json::array({"quillmora-badge.jar"}));
  // A jar holding another mod's build under the client's name does not serve as that client.
  ASSERT_EQ(ok("install_badge_mod", {{"instanceId", "p3"}, {"variant", "mid"}}), true);
  fs::rename(mods("p3") / "quillmora-badge.jar", mods("p3") / "quillmora-master.jar");
  EXPECT_EQ(pruned({{"instanceId", "p3"}, {"fitting", Json::array({"mid", "master"})}}),
            Json::array({"quillmora-master.jar"}));
  // A folder of that name is no jar.
  fs::create_directories(mods("p3") / "quillmora-master-121.jar");
  EXPECT_EQ(pruned({{"instanceId", "p3"}, {"fitting", Json::array()}}), Json::array());
  EXPECT_TRUE(fs::is_directory(mods("p3") / "quillmora-master-121.jar"));
}

TEST_F(Companion, PruneFollowsNoLink) {
  const fs::path outside = home.root() / "elsewhere";
  fs::create_directories(outside);
  ASSERT_EQ(ok("install_badge_mod", {{"instanceId", "p4"}, {"variant", "old"}}), true);
  ASSERT_EQ(ok("install_master_legacy", {{"instanceId", "p4"}, {"variant", "121"}}), true);
  fs::rename(mods("p4") / "quillmora-badge.jar", outside / "quillmora-badge.jar");
  // A jar that is a link is neither judged nor removed, and the reply names it; the jars after it
  // are still pruned. A "mods" folder that is a link is refused by name.
  test::make_link(outside / "quillmora-badge.jar", mods("p4") / "quillmora-badge.jar");
  EXPECT_EQ(ok("prune_companion_mods", {{"instanceId", "p4"}, {"fitting", Json::array()}}),
            (Json{{"removed", {"quillmora-master-121.jar"}},
                  {"skipped", {"mods/quillmora-badge.jar is a link to another place: Quillmora does not follow it"}}}));
  EXPECT_TRUE(test::is_link(mods("p4") / "quillmora-badge.jar"));
  EXPECT_FALSE(fs::exists(mods("p4") / "quillmora-master-121.jar"));
  fs::create_directories(inst("p5"));
  test::make_link(outside, mods("p5"));
  EXPECT_EQ(call("prune_companion_mods", {{"instanceId", "p5"}, {"fitting", Json::array()}}).error,
            "The mods folder of this instance is a link to another place: Quillmora does not follow it");
  EXPECT_TRUE(fs::is_regular_file(outside / "quillmora-badge.jar"));
  // No "mods" folder at all: nothing to remove.
  EXPECT_EQ(pruned({{"instanceId", "p6"}, {"fitting", Json::array()}}), Json::array());
}

TEST_F(Companion, ClientFileNames) {
  for (const char* n :
       {"options.txt", "quillmoramaster-theme.json", "../quillmoramaster.json", "QUILLMORAMASTER.JSON", ""}) {
    const Reply r = call("read_client_file", {{"instanceId", "c1"}, {"name", n}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Not a Quillmora client file");
  }
  for (const char* n : {"quillmoramaster-catalog.json", "quillmoramaster-legacy-catalog.json", "options.txt"}) {
    const Reply r = call("write_client_file", {{"instanceId", "c1"}, {"name", n}, {"text", "{}"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Not a Quillmora client settings file");
  }
  EXPECT_FALSE(fs::exists(inst("c1")));
}

TEST_F(Companion, ReadsTheFourFiles) {
  EXPECT_TRUE(ok("read_client_file", {{"instanceId", "c2"}, {"name", "quillmoramaster.json"}}).is_null());
  const std::vector<std::string> names = {"quillmoramaster.json", "quillmoramaster-legacy.json",
                                          "quillmoramaster-catalog.json", "quillmoramaster-legacy-catalog.json"};
  for (const auto& n : names) write_text(inst("c2") / "config" / n, "{\"n\":\"" + n + "\",\"t\":\"\xc3\xa9\"}");
  for (const auto& n : names)
    EXPECT_EQ(ok("read_client_file", {{"instanceId", "c2"}, {"name", n}}), "{\"n\":\"" + n + "\",\"t\":\"\xc3\xa9\"}");
  // A folder of that name is no file; bytes that are no UTF-8 are an error, not a garbled text.
  fs::remove(inst("c2") / "config" / "quillmoramaster.json");
  fs::create_directories(inst("c2") / "config" / "quillmoramaster.json");
  EXPECT_TRUE(ok("read_client_file", {{"instanceId", "c2"}, {"name", "quillmoramaster.json"}}).is_null());
  write_text(inst("c2") / "config" / "quillmoramaster-legacy.json", "{\"x\":\"\xff\xfe\"}");
  EXPECT_FALSE(call("read_client_file", {{"instanceId", "c2"}, {"name", "quillmoramaster-legacy.json"}}).ok);
}

TEST_F(Companion, NoLinkOutOfTheInstanceIsFollowed) {
  // Private files outside the instance.
  const fs::path outside = home.root() / "private";
  write_text(outside / "secret.json", "{\"token\":\"s3cret\"}");
  write_text(outside / "config" / "quillmoramaster.json", "{\"outside\":1}");

  // A client file that is a link: refused by name, the target never read.
  write_text(inst("k1") / "config" / "quillmoramaster-legacy.json", "{}");
  test::make_link(outside / "secret.json", inst("k1") / "config" / "quillmoramaster.json");
  Reply r = call("read_client_file", {{"instanceId", "k1"}, {"name", "quillmoramaster.json"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "quillmoramaster.json is a link to another place: Quillmora does not follow it");
  EXPECT_EQ(ok("read_client_file", {{"instanceId", "k1"}, {"name", "quillmoramaster-legacy.json"}}), "{}");
  // Writing over it is refused by name too: neither the link nor the file it leads to changes.
  r = call("write_client_file", {{"instanceId", "k1"}, {"name", "quillmoramaster.json"}, {"text", "{\"new\":1}"}});
  EXPECT_EQ(r.error, "quillmoramaster.json is a link to another place: Quillmora does not follow it");
  EXPECT_EQ(read_text(outside / "secret.json"), "{\"token\":\"s3cret\"}");
  EXPECT_TRUE(test::is_link(inst("k1") / "config" / "quillmoramaster.json"));

  // A config folder that is a link is where the player keeps it: the client's settings are read
  // there; no write, no theme through it.
  fs::create_directories(inst("k2"));
  test::make_link(outside / "config", inst("k2") / "config");
  EXPECT_EQ(ok("read_client_file", {{"instanceId", "k2"}, {"name", "quillmoramaster.json"}}), "{\"outside\":1}");
  EXPECT_TRUE(ok("read_client_file", {{"instanceId", "k2"}, {"name", "quillmoramaster-legacy.json"}}).is_null());
  r = call("write_client_file", {{"instanceId", "k2"}, {"name", "quillmoramaster.json"}, {"text", "{}"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "The config folder of this instance is a link to another place: Quillmora does not follow it");
  // The installs with a theme write their jars and skip the theme, naming the link.
  for (const char* command : {"install_master_mod", "install_master_legacy"}) {
    const Json reply = ok(command, {{"instanceId", "k2"}, {"theme", "{\"accent\":\"#00ff00\"}"}});
    EXPECT_EQ(reply,
              skipped_reply({theme_skipped_text(
                  "The config folder of this instance is a link to another place: Quillmora does not follow it")}))
        << command;
  }
  EXPECT_TRUE(fs::is_regular_file(inst("k2") / "mods" / "quillmora-master.jar"));
  // So does a theme file that is a link.
  write_text(outside / "theme.json", "{}");
  fs::create_directories(inst("k4") / "config");
  test::make_link(outside / "theme.json", inst("k4") / "config" / "quillmoramaster-theme.json");
  EXPECT_EQ(ok("install_master_mod", {{"instanceId", "k4"}, {"theme", "{\"anim\":false}"}}),
            skipped_reply({theme_skipped_text(
                "config/quillmoramaster-theme.json is a link to another place: Quillmora does not follow it")}));
  EXPECT_EQ(read_text(outside / "theme.json"), "{}");
  EXPECT_EQ(read_text(outside / "config" / "quillmoramaster.json"), "{\"outside\":1}");
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(outside / "config")) {
    (void)e;
    ++n;
  }
  EXPECT_EQ(n, 1u) << "nothing written into the linked folder";

  // The instance folder itself may be a link the player made (another disk): its own files are read.
  fs::create_directories(home.root() / "disk2" / "k3" / "config");
  write_text(home.root() / "disk2" / "k3" / "config" / "quillmoramaster.json", "{\"k3\":1}");
  test::make_link(home.root() / "disk2" / "k3", inst("k3"));
  EXPECT_EQ(ok("read_client_file", {{"instanceId", "k3"}, {"name", "quillmoramaster.json"}}), "{\"k3\":1}");
}

TEST_F(Companion, ClientFileErrorsNameTheFileAndSpecialFilesAreNoFiles) {
  // Over the limit: the error names the file, not the data folder's path.
  const fs::path big = inst("s1") / "config" / "quillmoramaster-catalog.json";
  write_text(big, "");
  fs::resize_file(big, (16ull << 20) + 1);
  const Reply r = call("read_client_file", {{"instanceId", "s1"}, {"name", "quillmoramaster-catalog.json"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "quillmoramaster-catalog.json is too big (over 16 MB)");
  EXPECT_EQ(r.error.find(home.data().string()), std::string::npos);
#ifndef _WIN32
  // A pipe is no client file: reading it is refused by name without waiting on a writer, and a
  // write leaves it in place.
  ASSERT_EQ(::mkfifo((inst("s1") / "config" / "quillmoramaster.json").c_str(), 0600), 0);
  const std::string special = "quillmoramaster.json is not a plain file (a pipe or device): Quillmora does not use it";
  EXPECT_EQ(call("read_client_file", {{"instanceId", "s1"}, {"name", "quillmoramaster.json"}}).error, special);
  EXPECT_EQ(call("write_client_file", {{"instanceId", "s1"}, {"name", "quillmoramaster.json"}, {"text", "{}"}}).error,
            special);
  EXPECT_EQ(fs::symlink_status(inst("s1") / "config" / "quillmoramaster.json").type(), fs::file_type::fifo);
  // An absent file is still no error.
  EXPECT_TRUE(ok("read_client_file", {{"instanceId", "s1"}, {"name", "quillmoramaster-legacy.json"}}).is_null());
#endif
}

TEST_F(Companion, ClientFileWriteErrorsNameTheFileInsideTheInstance) {
  // A folder in the file's place, and a plain file in the config folder's place.
  fs::create_directories(inst("e1") / "config" / "quillmoramaster.json" / "kept");
  Reply r = call("write_client_file", {{"instanceId", "e1"}, {"name", "quillmoramaster.json"}, {"text", "{}"}});
  EXPECT_EQ(r.error.rfind("config/quillmoramaster.json: ", 0), 0u) << r.error;
  EXPECT_NE(r.error.find("(os error "), std::string::npos) << r.error;
  EXPECT_EQ(r.error.find(home.data().string()), std::string::npos) << r.error;
  EXPECT_TRUE(fs::is_directory(inst("e1") / "config" / "quillmoramaster.json" / "kept"));
  write_text(inst("e2") / "config", "a file");
  r = call("write_client_file", {{"instanceId", "e2"}, {"name", "quillmoramaster.json"}, {"text", "{}"}});
  EXPECT_EQ(r.error, not_a_folder_text("config"));
  EXPECT_EQ(read_text(inst("e2") / "config"), "a file");
}

TEST_F(Companion, ClientFileWritesRunAsTasks) {
  // The copy of a large replaced file must not hold the window.
  EXPECT_EQ(command_table().find("write_client_file")->shape, Shape::async);
}

TEST_F(Companion, WriteKeepsExactlyOneOldCopy) {
  ok("write_client_file", {{"instanceId", "w1"}, {"name", "quillmoramaster-legacy.json"}, {"text", "one"}});
  const fs::path f = inst("w1") / "config" / "quillmoramaster-legacy.json";
  EXPECT_EQ(read_text(f), "one");
  EXPECT_FALSE(fs::exists(inst("w1") / "config" / "quillmoramaster-legacy.json.quillmora-old"));
  ok("write_client_file", {{"instanceId", "w1"}, {"name", "quillmoramaster-legacy.json"}, {"text", "two"}});
  ok("write_client_file", {{"instanceId", "w1"}, {"name", "quillmoramaster-legacy.json"}, {"text", "three"}});
  EXPECT_EQ(read_text(f), "three");
  EXPECT_EQ(read_text(inst("w1") / "config" / "quillmoramaster-legacy.json.quillmora-old"), "two");
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(inst("w1") / "config")) {
    (void)e;
    ++n;
  }
  EXPECT_EQ(n, 2u);
}

TEST_F(Companion, WriteIsBesideAndRenamed) {
  // A hard link shows whether the file was rewritten in place: the other name keeps the old text.
  write_text(inst("w2") / "config" / "quillmoramaster.json", "broken {");
  fs::create_hard_link(inst("w2") / "config" / "quillmoramaster.json", home.root() / "other");
  ok("write_client_file", {{"instanceId", "w2"}, {"name", "quillmoramaster.json"}, {"text", "{}"}});
  EXPECT_EQ(read_text(home.root() / "other"), "broken {");
  EXPECT_EQ(read_text(inst("w2") / "config" / "quillmoramaster.json.quillmora-old"), "broken {");
}

TEST_F(Companion, WriteSizeLimit) {
  const std::string limit(2'000'000, ' ');
  EXPECT_TRUE(
      ok("write_client_file", {{"instanceId", "w3"}, {"name", "quillmoramaster.json"}, {"text", limit}}).is_null());
  const Reply r =
      call("write_client_file", {{"instanceId", "w3"}, {"name", "quillmoramaster.json"}, {"text", limit + " "}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "The settings file is too big");
  EXPECT_EQ(fs::file_size(inst("w3") / "config" / "quillmoramaster.json"), 2'000'000u);
}

}  // namespace
}  // namespace qm
