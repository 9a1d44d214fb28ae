// Modrinth modpacks: install of real ".mrpack" archives from the fake CDN (overrides, listed
// files, hostile entries, decompression bombs), the export, and the round trip of both.
#include "content/mrpack_export.hpp"

#include <cerrno>
#include <system_error>

#include "content/mrpack_install.hpp"
#include "content_fakes.hpp"
#include "core/args.hpp"
#include "core/data_dir.hpp"
#include "core/entry_names.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "core/leftovers.hpp"
#include "download/sha1.hpp"
#include "net/endpoints.hpp"
#include "support/links.hpp"
#include "support/scoped_env.hpp"
#ifndef _WIN32
#include "support/sparse_file.hpp"
#endif

namespace qm::test {
namespace {

// Hashes the bytes exactly as given. A pack item built from the same string the fake server
// answers with passes the check, and one built from another string makes a checksum mismatch, so
// the tests choose the outcome by what they hand in.
std::string sha1_hex(std::string_view data) { return digest_hex<Sha1>(data); }

// Describes a file without serving it: `data` only yields the claimed SHA-1 and size, and the
// route is registered apart from this. Tests lean on that gap. Passing other bytes than the route
// holds gives a mismatch, and overwriting "fileSize", "downloads" or "env" afterwards changes one
// claim while the rest stay valid.
Json file_item(const std::string& path, const std::string& url, const std::string& data) {
  return Json{{"path", path},
              {"downloads", {url}},
              {"hashes", {{"sha1", sha1_hex(data)}}},
              {"fileSize", data.size()},
              {"env", {{"client", "required"}, {"server", "required"}}}};
}

// The default dependencies make a Fabric pack for Minecraft 1.20.1, so a test that only cares
// about files gets an index that passes the version checks. RoundTripThroughInstall passes its own
// pair instead.
Json index_with(Json files, Json deps = {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.0"}}) {
  return Json{{"formatVersion", 1},
              {"game", "minecraft"},
              {"versionId", "1"},
              {"name", "Test Pack"},
              {"dependencies", std::move(deps)},
              {"files", std::move(files)}};
}

// Shared by the install tests here and, as a base class, by the export tests, so that an export
// can be served and installed again in the same test. Packs go through real zip files and real
// HTTP requests to the fake servers.
class Mrpack : public ContentFakes {
 protected:
  // Builds a pack with these entries and serves it from the CDN at /packs/<name>.
  std::string serve_pack(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    // The name serves both as a file name under the test's root folder and as the last part of the
    // URL, so it has to be plain enough for both. The zip is built on disk first, and its bytes
    // then become the route's body.
    const fs::path file = home.root() / name;
    make_zip(file, entries);
    cdn_routes.file("/packs/" + name, read_text(file));
    return cdn.url("/packs/" + name);
  }
  // Runs the command by its name, so the arguments are decoded and the default options and caps
  // apply. Tests that need a shorter time-out or smaller caps call install_modpack directly
  // instead.
  Reply install(const std::string& id, const std::string& url) {
    return call("install_mrpack", {{"instanceId", id}, {"url", url}});
  }
  // Returns the payloads in the order the host recorded them, over the whole test and not just the
  // last install. A test that counts them has to read them before it installs again.
  std::vector<Json> progress() const {
    std::vector<Json> out;
    for (const auto& [name, payload] : host.events()) {
      if (name == "pack-progress") out.push_back(payload);
    }
    return out;
  }
};

// Of the four listed files only two should arrive: one is dropped for its "env" and one for its
// name. The overrides cover both folder prefixes, backslashes as separators, a bare folder entry
// and top folders that are not applied.
TEST_F(Mrpack, InstallsFilesAndOverrides) {
  const std::string jar_a = noise(200'000, 1);
  const std::string jar_b = noise(50'000, 2);
  cdn_routes.file("/data/a.jar", jar_a);
  other_routes.file("/gh/b.jar", jar_b);
  // Nothing is served at /data/s.jar or /data/ab.jar, so asking for either would end in status 404
  // and fail the install. The pass therefore shows that both were dropped before the download, not
  // after it.
  Json files = Json::array({file_item("mods/a.jar", cdn.url("/data/a.jar"), jar_a),
                            file_item("mods/b.jar", other.url("/gh/b.jar"), jar_b),
                            file_item("mods/server-only.jar", cdn.url("/data/s.jar"), "s"),
                            file_item("mods/a..b.jar", cdn.url("/data/ab.jar"), "ab")});
  // Index 2 is mods/server-only.jar. "unsupported" on the client side is enough to leave it out,
  // although the server side still says "required".
  files[2]["env"]["client"] = "unsupported";
  // config/a.txt is given by both "overrides" and "client-overrides", and the client text has to
  // be what stays on disk. The entry written with backslashes must land in the config folder as if
  // it had slashes, not as one file with an odd name.
  const std::string url = serve_pack("p.mrpack", {{"modrinth.index.json", index_with(files).dump()},
                                                  {"overrides/config/a.txt", "override"},
                                                  {"overrides\\config\\back.txt", "backslashes"},
                                                  {"client-overrides/config/a.txt", "client wins"},
                                                  {"overrides/options.txt", "fov:90"},
                                                  {"server-overrides/server.properties", "no"},
                                                  {"other/x.txt", "no"},
                                                  {"overrides/mods/", ""}});
  const Reply r = install("pk000001", url);
  ASSERT_EQ(error_of(r), "");
  // Comparing the dumped text instead of the value also pins the order of the members: name, mc,
  // loader, loaderVersion.
  EXPECT_EQ(r.value.dump(), R"({"name":"Test Pack","mc":"1.20.1","loader":"Fabric","loaderVersion":"0.15.0"})");
  const fs::path dir = inst("pk000001");
  EXPECT_EQ(read_text(dir / "mods/a.jar"), jar_a);
  EXPECT_EQ(read_text(dir / "mods/b.jar"), jar_b);
  EXPECT_EQ(read_text(dir / "config/a.txt"), "client wins");
  EXPECT_EQ(read_text(dir / "config/back.txt"), "backslashes");
  EXPECT_EQ(read_text(dir / "options.txt"), "fov:90");
  // "x.txt" is where other/x.txt would land if any top folder were stripped like "overrides", and
  // "other" is where it would land if nothing were stripped. Both are looked for.
  for (const char* absent : {"mods/server-only.jar", "mods/a..b.jar", "server.properties", "x.txt", "other"}) {
    EXPECT_FALSE(fs::exists(dir / absent)) << absent;
  }
  EXPECT_EQ(cdn.hits("/data/s.jar"), 0);
  const std::vector<Json> events = progress();
  // The total for the mods is 2 although the index lists four files, because the two dropped ones
  // are taken out before counting. Exactly four events are expected, so a separate one for 1 of 2
  // would fail here.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], (Json{{"done", 0}, {"total", 1}, {"text", "Downloading modpack..."}}));
  EXPECT_EQ(events[1], (Json{{"done", 0}, {"total", 2}, {"text", "Downloading mods..."}}));
  EXPECT_EQ(events[2], (Json{{"done", 2}, {"total", 2}, {"text", "Downloading mods..."}}));
  EXPECT_EQ(events[3], (Json{{"done", 1}, {"total", 1}, {"text", "Applying pack settings..."}}));

  // A file already there with the right size is not fetched again.
  const int hits = cdn.hits("/data/a.jar");
  // The second install goes into the folder the first one filled, so it also shows that an
  // existing instance is accepted as a target.
  ASSERT_EQ(error_of(install("pk000001", url)), "");
  EXPECT_EQ(cdn.hits("/data/a.jar"), hits);
}

// Overrides carrying the program's own names are left out, the others kept; a restart's clean-up
// then leaves every file of the pack where it is.
TEST_F(Mrpack, ReservedNamesAreLeftOutAndEveryFileSurvivesARestart) {
  // The marker name and the ".part" name are ones the program uses for its own work. Each stands
  // beside an ordinary file in the same folder, so dropping a whole folder because of one reserved
  // name would show up as well.
  const std::string url = serve_pack("r.mrpack", {{"modrinth.index.json", index_with(Json::array()).dump()},
                                                  {"overrides/config/.quillmora-new", "12345-deadbeef"},
                                                  {"overrides/config/c.toml", "c"},
                                                  {"overrides/mods/keep.qm-1-deadbeef-0.part", "k"},
                                                  {"overrides/mods/own.jar", "own"}});
  ASSERT_EQ(error_of(install("pk000002", url)), "");
  const fs::path dir = inst("pk000002");
  // Both checks have to come before clean_leftovers. After it, the files could be gone because the
  // clean-up removed them, and the test would no longer show that the install left them out.
  EXPECT_FALSE(fs::exists(dir / "config" / ".quillmora-new"));
  EXPECT_FALSE(fs::exists(dir / "mods" / "keep.qm-1-deadbeef-0.part"));
  (void)clean_leftovers(home.data());
  EXPECT_EQ(read_text(dir / "config" / "c.toml"), "c");
  EXPECT_EQ(read_text(dir / "mods" / "own.jar"), "own");
}

// Shows how loosely the index is read. Odd values fall back to defaults where one exists, and only
// a Minecraft version that is absent or not text stops the install.
TEST_F(Mrpack, IndexVariants) {
  struct Row {
    Json index;
    std::string reply;  // the result, or the error text
  };
  // Without a name, or with the number 5 as one, the pack is called "Modpack". Fabric wins over
  // Quilt although Quilt is written first, and NeoForge wins over Forge, so a fixed preference
  // decides and not the order in the file. A Forge version of 47 is not text and counts as no
  // loader, giving "Vanilla" with an empty version, and "files" holding "x" counts as no files.
  const std::vector<Row> rows{
      {Json{{"dependencies", {{"minecraft", "1.21"}, {"quilt-loader", "0.2"}, {"fabric-loader", "0.1"}}}},
       R"({"name":"Modpack","mc":"1.21","loader":"Fabric","loaderVersion":"0.1"})"},
      {Json{{"name", 5}, {"dependencies", {{"minecraft", "1.21"}, {"forge", 47}}}, {"files", "x"}},
       R"({"name":"Modpack","mc":"1.21","loader":"Vanilla","loaderVersion":""})"},
      {Json{{"name", "N"}, {"dependencies", {{"minecraft", "1.21"}, {"neoforge", "21.0"}, {"forge", "1"}}}},
       R"({"name":"N","mc":"1.21","loader":"NeoForge","loaderVersion":"21.0"})"},
      {Json{{"dependencies", {{"minecraft", 1}}}}, "The pack has no Minecraft version"},
      {Json::array(), "The pack has no Minecraft version"},
  };
  int n = 0;
  for (const auto& row : rows) {
    const std::string id = "ix00000" + std::to_string(n++);
    const Reply r = install(id, serve_pack(id + ".mrpack", {{"modrinth.index.json", row.index.dump()}}));
    // One column serves both outcomes: a reply that went well is compared as dumped JSON, a
    // refusal by its message. A row expecting an error therefore also fails if the install passes.
    EXPECT_EQ(r.ok ? r.value.dump() : error_of(r), row.reply) << row.index;
  }
  // Only the middle of the parser's message is looked for. The column and the wording around it
  // are left open.
  EXPECT_TRUE(error_of(install("ix00010", serve_pack("bad.mrpack", {{"modrinth.index.json", "{nope"}})))
                  .find(" at line 1 column ") != std::string::npos);
  EXPECT_EQ(error_of(install("ix00011", serve_pack("noindex.mrpack", {{"overrides/a.txt", "a"}}))),
            "The pack has no modrinth.index.json");
  // The download itself goes well here, so the refusal can only come from opening the bytes as an
  // archive.
  cdn_routes.file("/packs/notzip.mrpack", "this is no zip file at all");
  EXPECT_EQ(error_of(install("ix00012", cdn.url("/packs/notzip.mrpack"))), "This is not a valid modpack file");
  // The pack itself only from the CDN, though listed files may come from GitHub.
  EXPECT_EQ(error_of(install("ix00013", other.url("/gh/pack.mrpack"))),
            "Refusing to download from an untrusted address");
  EXPECT_FALSE(fs::exists(inst("ix00013")));
  // No route was registered for this name, so the fake CDN answers 404. The message has to carry
  // the full address as well as the status.
  EXPECT_EQ(error_of(install("ix00014", cdn.url("/packs/missing.mrpack"))),
            "Download failed: " + cdn.url("/packs/missing.mrpack") + ": status code 404");
  // Failed installs leave no instance folder behind.
  for (int i = 10; i <= 14; ++i) EXPECT_FALSE(fs::exists(inst("ix000" + std::to_string(i)))) << i;
}

// Each row breaks one rule of an otherwise good pack and expects its exact message, and that the
// instance folder is gone afterwards. Rows with an empty `files` array break the rule through
// `extra` or, for "badmc", through the index.
TEST_F(Mrpack, FailuresRemoveTheNewInstance) {
  cdn_routes.file("/data/a.jar", "real bytes");
  struct Row {
    std::string name;
    Json files;
    std::vector<std::pair<std::string, std::string>> extra;
    std::string error;
  };
  // The path, address and bytes are all valid, so the absent hash is the only thing that can fail
  // the row using this item.
  Json no_sha1 = file_item("mods/a.jar", cdn.url("/data/a.jar"), "real bytes");
  no_sha1.erase("hashes");
  // In "badhash" the index claims "other bytes" (11 bytes) and the route serves "real bytes" (10
  // bytes). A body shorter than the claim is thus reported as a checksum mismatch, not as a size
  // error. The two "item" rows hash the bytes really served, which leaves the path as the only
  // reason to refuse them. "climbs" starts with the CDN's address but has ".." in its path, which
  // is enough to reject it.
  const std::vector<Row> rows{
      {"badhash",
       Json::array({file_item("mods/a.jar", cdn.url("/data/a.jar"), "other bytes")}),
       {},
       "Could not download mods/a.jar (checksum mismatch)"},
      {"missing",
       Json::array({file_item("mods/m.jar", cdn.url("/data/m.jar"), "m")}),
       {},
       "Could not download mods/m.jar (" + cdn.url("/data/m.jar") + ": status code 404)"},
      {"foreign",
       Json::array({file_item("mods/f.jar", other.url("/elsewhere/f.jar"), "f")}),
       {},
       "The pack's file mods/f.jar has no download address that is allowed"},
      {"climbs",
       Json::array({file_item("mods/c.jar", cdn.url("/data/../paste/1/log"), "c")}),
       {},
       "The pack's file mods/c.jar has no download address that is allowed"},
      {"badmc", Json::array(), {}, "The pack names a Minecraft version that is not valid"},
      {"nosha1", Json::array({no_sha1}), {}, "The pack lists a file without a SHA-1: mods/a.jar"},
      {"dotdot",
       Json::array(),
       {{"overrides/../../escape.txt", "x"}},
       "The pack holds a file outside the instance: overrides/../../escape.txt"},
      {"absolute",
       Json::array(),
       {{"overrides//etc/escape.txt", "x"}},
       "The pack holds a file outside the instance: overrides//etc/escape.txt"},
      {"backdots",
       Json::array(),
       {{"client-overrides\\..\\escape.txt", "x"}},
       "The pack holds a file outside the instance: client-overrides\\..\\escape.txt"},
      {"drive",
       Json::array(),
       {{"overrides/C:/escape.txt", "x"}},
       "The pack holds a file outside the instance: overrides/C:/escape.txt"},
      {"itemdots",
       Json::array({file_item("mods/../../escape.jar", cdn.url("/data/a.jar"), "real bytes")}),
       {},
       "The pack lists a file outside the instance: mods/../../escape.jar"},
      {"itemabs",
       Json::array({file_item("/tmp/escape.jar", cdn.url("/data/a.jar"), "real bytes")}),
       {},
       "The pack lists a file outside the instance: /tmp/escape.jar"},
  };
  for (const auto& row : rows) {
    Json index = index_with(row.files);
    // Row has no column for the dependencies, so this one row changes them here. The value is a
    // climbing path, which must be refused as a version before it can become part of one.
    if (row.name == "badmc") index["dependencies"]["minecraft"] = "../../x";
    // Each pack also carries one good override. If a failure came after something had been
    // written, the leftover folder would be found by the check below.
    std::vector<std::pair<std::string, std::string>> entries{{"modrinth.index.json", index.dump()},
                                                             {"overrides/config/kept.txt", "k"}};
    entries.insert(entries.end(), row.extra.begin(), row.extra.end());
    // Cutting the name to seven characters keeps the id at eight or fewer: "absolute" gives
    // "fabsolut". The first seven characters of each row's name have to stay distinct, or two rows
    // would share an instance.
    const std::string id = "f" + row.name.substr(0, 7);
    EXPECT_EQ(error_of(install(id, serve_pack(row.name + ".mrpack", entries))), row.error) << row.name;
    EXPECT_FALSE(fs::exists(inst(id))) << row.name;
  }
  // These are the places the climbing entries aim at. From instances/<id>, "../../escape.txt" ends
  // in the data folder and "..\escape.txt" in the instances folder. The message alone would not
  // show that nothing was written there first.
  EXPECT_FALSE(fs::exists(home.data() / "escape.txt"));
  EXPECT_FALSE(fs::exists(home.data() / "instances" / "escape.txt"));
  EXPECT_FALSE(fs::exists("/tmp/escape.jar"));

  // An instance folder that was there before is never removed.
  write_text(inst("keep0001") / "saves/w/level.dat", "world");
  // The route serves the 10 bytes "real bytes" while the item claims the 5 bytes of "wrong", so
  // the size and the hash are both off. The test only asks that the install fails, not for which
  // reason.
  const Json files = Json::array({file_item("mods/a.jar", cdn.url("/data/a.jar"), "wrong")});
  EXPECT_NE(
      error_of(install("keep0001", serve_pack("keep.mrpack", {{"modrinth.index.json", index_with(files).dump()}}))),
      "");
  EXPECT_EQ(read_text(inst("keep0001") / "saves/w/level.dat"), "world");
}

// The addresses are tried in the order listed. One that is not allowed is passed over without a
// request, and one that fails moves the install on to the next.
TEST_F(Mrpack, EachFileTakesItsFirstAllowedAddressThatAnswers) {
  const std::string jar = noise(30'000, 4);
  const std::string other_jar = noise(20'000, 5);
  cdn_routes.file("/data/good.jar", jar);
  other_routes.file("/gh/good2.jar", other_jar);
  other_routes.file("/evil.jar", "evil");
  // A dead address, then one that is not allowed, then the one that answers.
  Json a = file_item("mods/a.jar", cdn.url("/data/dead.jar"), jar);
  // The number 5 is not text and is skipped like an address that is not allowed, instead of
  // failing the pack. The first address has no route and answers 404, which still leaves the later
  // ones to try.
  a["downloads"] = {cdn.url("/data/dead.jar"), other.url("/evil.jar"), 5, cdn.url("/data/good.jar")};
  // Only a later address is allowed.
  Json b = file_item("mods/b.jar", other.url("/elsewhere/b.jar"), other_jar);
  b["downloads"] = {other.url("/elsewhere/b.jar"), other.url("/gh/good2.jar")};
  // An optional file with no allowed address is left out.
  Json c = file_item("mods/c.jar", other.url("/elsewhere/c.jar"), "c");
  // The same lack of an allowed address fails the whole pack for a required file, as the "foreign"
  // row of FailuresRemoveTheNewInstance shows. "optional" is what turns it into leaving the file
  // out.
  c["env"]["client"] = "optional";
  const std::string url =
      serve_pack("mirrors.mrpack", {{"modrinth.index.json", index_with(Json::array({a, b, c})).dump()}});
  ASSERT_EQ(error_of(install("mir00001", url)), "");
  EXPECT_EQ(read_text(inst("mir00001") / "mods/a.jar"), jar);
  EXPECT_EQ(read_text(inst("mir00001") / "mods/b.jar"), other_jar);
  EXPECT_FALSE(fs::exists(inst("mir00001") / "mods/c.jar"));
  // /evil.jar has a route and would answer, so zero hits shows that the address was judged before
  // any request was made.
  EXPECT_EQ(other.hits("/evil.jar"), 0);
  EXPECT_EQ(other.hits("/elsewhere/b.jar"), 0);
}

// An address that is allowed in the index may still redirect elsewhere, so the target of the
// redirect is judged as well. The two refused targets serve the right jar, so following either
// would install cleanly and make the test fail.
TEST_F(Mrpack, RedirectsOfListedFilesStayUnderTheAllowedPrefixes) {
  const std::string jar = noise(10'000, 6);
  other_routes.file("/elsewhere/x.jar", jar);
  cdn_routes.redirect("/data/away.jar", other.url("/elsewhere/x.jar"));
  // This is the path that "ftp:/x.jar" would become if it were taken as relative to
  // /data/scheme.jar. With the right bytes behind it, reading the scheme as a folder name would
  // show up as a successful install.
  cdn_routes.file("/data/ftp:/x.jar", jar);
  cdn_routes.redirect("/data/scheme.jar", "ftp:/x.jar");
  cdn_routes.file("/data/real.jar", jar);
  // A target without a host is resolved against the server that sent it, so it stays on the CDN
  // and is followed.
  cdn_routes.redirect("/data/moved.jar", "/data/real.jar");
  // Both rounds use the id red00001. That works because a failed install removes the folder it
  // made, which the last check of each round confirms before the next one starts.
  for (const char* from : {"/data/away.jar", "/data/scheme.jar"}) {
    const std::string url = serve_pack(
        "redir.mrpack",
        {{"modrinth.index.json", index_with(Json::array({file_item("mods/x.jar", cdn.url(from), jar)})).dump()}});
    const std::string err = error_of(install("red00001", url));
    EXPECT_TRUE(err.starts_with("Could not download mods/x.jar (")) << err;
    EXPECT_NE(err.find("redirected to an address that is not allowed"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(inst("red00001")));
  }
  EXPECT_EQ(other.hits("/elsewhere/x.jar"), 0);
  EXPECT_EQ(cdn.hits("/data/ftp:/x.jar"), 0);
  // A refused redirect is certain: each pack asked for the address once.
  EXPECT_EQ(cdn.hits("/data/away.jar"), 1);
  EXPECT_EQ(cdn.hits("/data/scheme.jar"), 1);
  // A redirect within the allowed prefixes is followed.
  const std::string url = serve_pack(
      "moved.mrpack", {{"modrinth.index.json",
                        index_with(Json::array({file_item("mods/x.jar", cdn.url("/data/moved.jar"), jar)})).dump()}});
  ASSERT_EQ(error_of(install("red00002", url)), "");
  EXPECT_EQ(read_text(inst("red00002") / "mods/x.jar"), jar);
}

// GitHub answers a release download with a redirect to its file hosts: a pack that lists a file
// there installs, and the file's SHA-1 guards what arrives. Each prefix leads only to its own
// service's hosts, and the path checks hold after the redirect too.
TEST_F(Mrpack, GithubFilesFollowTheirServicesRedirectHosts) {
  // The same jar is served at several targets, so a refused row cannot be explained by wrong
  // bytes: had the redirect been followed, the hash would have matched. Only /objects/wrong.jar
  // holds other bytes, for the row that is about the hash.
  const std::string jar = noise(12'000, 8);
  other_routes.file("/release-assets/signed/fromgithub.jar", jar);
  other_routes.file("/objects/old/fromgithub.jar", jar);
  other_routes.file("/codeload/o/r/zip/v1", jar);
  other_routes.file("/objects/wrong.jar", "tampered");
  other_routes.file("/elsewhere/x.jar", jar);
  other_routes.redirect("/gh/o/r/releases/download/v1/a.jar", other.url("/release-assets/signed/fromgithub.jar"));
  other_routes.redirect("/gh/o/r/releases/download/v1/b.jar", other.url("/objects/old/fromgithub.jar"));
  other_routes.redirect("/gh/o/r/archive/v1.zip", other.url("/codeload/o/r/zip/v1"));
  struct Row {
    const char* listed;  // under the GitHub prefix unless it says otherwise
    std::string error;   // empty: installs with the file
  };
  const std::string not_allowed = "redirected to an address that is not allowed";
  cdn_routes.redirect("/data/to-objects.jar", other.url("/objects/old/fromgithub.jar"));
  other_routes.redirect("/raw/o/r/main/x.jar", other.url("/objects/old/fromgithub.jar"));
  // This target and the next two come down to /objects/old/fromgithub.jar once "..", "%2e%2e" or
  // the backslash is resolved, and that file exists with the right hash. They start with the
  // allowed prefix too, so only a check of the path's spelling can refuse them.
  other_routes.redirect("/gh/o/r/releases/download/v1/dots.jar", other.url("/objects/a/../old/fromgithub.jar"));
  other_routes.redirect("/gh/o/r/releases/download/v1/dots2.jar", other.url("/objects/a/%2e%2e/old/fromgithub.jar"));
  other_routes.redirect("/gh/o/r/releases/download/v1/slash.jar", other.url("/objects\\old/fromgithub.jar"));
  other_routes.redirect("/gh/o/r/releases/download/v1/off.jar", other.url("/elsewhere/x.jar"));
  other_routes.redirect("/gh/o/r/releases/download/v1/wrong.jar", other.url("/objects/wrong.jar"));
  // The two rows that lead to /objects/ from the CDN and from /raw/ use a target that the /gh/
  // prefix may reach. They are refused because permission to redirect there belongs to the listed
  // address's own prefix and is not shared.
  const std::vector<Row> rows{
      {"/gh/o/r/releases/download/v1/a.jar", ""},
      {"/gh/o/r/releases/download/v1/b.jar", ""},
      {"/gh/o/r/archive/v1.zip", ""},
      {"cdn:/data/to-objects.jar", not_allowed},
      {"/raw/o/r/main/x.jar", not_allowed},
      {"/gh/o/r/releases/download/v1/dots.jar", not_allowed},
      {"/gh/o/r/releases/download/v1/dots2.jar", not_allowed},
      {"/gh/o/r/releases/download/v1/slash.jar", not_allowed},
      {"/gh/o/r/releases/download/v1/off.jar", not_allowed},
      {"/gh/o/r/releases/download/v1/wrong.jar", "checksum mismatch"},
  };
  int n = 0;
  for (const Row& row : rows) {
    const std::string listed = row.listed;
    // "cdn:" is a mark of this table and not part of the address. Cutting its four characters
    // turns "cdn:/data/to-objects.jar" into the path /data/to-objects.jar on the CDN, while the
    // other rows are paths on the second server.
    const std::string address = listed.starts_with("cdn:") ? cdn.url(listed.substr(4)) : other.url(listed);
    // Counting from 10000 keeps the ids the same length, ghr10000 to ghr10009 for the ten rows,
    // and gives each row a fresh instance.
    const std::string id = "ghr" + std::to_string(10000 + n++);
    const std::string url = serve_pack(
        "gh" + id + ".mrpack",
        {{"modrinth.index.json", index_with(Json::array({file_item("mods/fromgithub.jar", address, jar)})).dump()}});
    const std::string err = error_of(install(id, url));
    if (row.error.empty()) {
      EXPECT_EQ(err, "") << listed;
      EXPECT_EQ(read_text(inst(id) / "mods/fromgithub.jar"), jar) << listed;
    } else {
      EXPECT_TRUE(err.starts_with("Could not download mods/fromgithub.jar (")) << listed << ": " << err;
      EXPECT_NE(err.find(row.error), std::string::npos) << listed << ": " << err;
      EXPECT_FALSE(fs::exists(inst(id))) << listed;
    }
  }
  // The bytes at this address are correct, so the zero shows that the redirect was refused before
  // it was followed. The single hit below belongs to the b.jar row; the five refused rows that
  // also lead to that file add none.
  EXPECT_EQ(other.hits("/elsewhere/x.jar"), 0);
  // The file hosts were asked only for the GitHub addresses' own redirects.
  EXPECT_EQ(other.hits("/objects/old/fromgithub.jar"), 1);
}

// A redirect never leads from https to plain http, even to a host the prefix allows.
TEST_F(Mrpack, RedirectsNeverLeaveHttps) {
  // A second server of this test's own, speaking https. The fixture's `other` stays on plain http,
  // which gives the test one target of each kind.
  FakeServer github(true);
  Routes github_routes;
  github_routes.attach(github);
  github.start();
  ASSERT_TRUE(wait_for([&] { return github.server().is_running(); }));
  // The https server's certificate comes from the tests' own authority, so the program is pointed
  // at that authority's file. Without it, the install that should pass would fail on the
  // certificate.
  const ScopedEnv ca("QM_CA_FILE", test_ca().ca_file);
  const std::string jar = noise(8'000, 9);
  other_routes.file("/objects/plain.jar", jar);
  github_routes.file("/secure/files/ok.jar", jar);
  github_routes.redirect("/gh/plain.jar", other.url("/objects/plain.jar"));
  github_routes.redirect("/gh/secure.jar", github.url("/secure/files/ok.jar"));
  // The release file prefix for redirects is https, while "packGithubFiles" is deliberately a
  // plain http address. The first redirect thus lands under an allowed prefix, and the change of
  // scheme is the only thing left to refuse it. The file has to be written before reload_endpoints
  // and both before the first install.
  write_text(endpoints_file, Json{{"modrinthCdn", cdn.url("/")},
                                  {"packGithub", github.url("/gh/")},
                                  {"packGithubFiles", other.url("/objects/")},
                                  {"packGithubReleaseFiles", github.url("/secure/")}}
                                 .dump());
  reload_endpoints();
  const auto pack_of = [&](const std::string& name, const std::string& address) {
    return serve_pack(
        name, {{"modrinth.index.json", index_with(Json::array({file_item("mods/x.jar", address, jar)})).dump()}});
  };
  const std::string err = error_of(install("tls00001", pack_of("plain.mrpack", github.url("/gh/plain.jar"))));
  EXPECT_NE(err.find("redirected to an address that is not allowed"), std::string::npos) << err;
  EXPECT_EQ(other.hits("/objects/plain.jar"), 0);
  // The counterpart to the refusal: the same server and the same jar, with a target that stays on
  // https, must install. This rules out that the first case failed because of the certificate or
  // the new endpoints.
  ASSERT_EQ(error_of(install("tls00002", pack_of("secure.mrpack", github.url("/gh/secure.jar")))), "");
  EXPECT_EQ(read_text(inst("tls00002") / "mods/x.jar"), jar);
  github.stop();
}

// A mirror that takes connections and never answers costs its time-out once per worker, not
// once per file: after a time-out its host is asked last for the rest of the install.
TEST_F(Mrpack, AHostThatTimedOutIsAskedLast) {
  FakeServer hung;
  Routes hung_routes;
  hung_routes.attach(hung);
  // Three seconds is longer than the one second read time-out set below, so a request to this
  // server runs into the time-out instead of getting a late answer.
  hung.delay_all(std::chrono::seconds(3));
  hung.start();
  ASSERT_TRUE(wait_for([&] { return hung.server().is_running(); }));
  write_text(endpoints_file, Json{{"modrinthCdn", cdn.url("/")}, {"packGithub", hung.url("/gh/")}}.dump());
  reload_endpoints();
  PackInstallOptions options = default_pack_install_options();
  // Only the time-out for the listed files is changed, and the rest of the default options stays
  // as the command uses it. One second keeps the test short.
  options.files_http.read_timeout = std::chrono::seconds(1);
  // More files than the install fetches at once (12).
  constexpr int kFiles = 16;
  Json files = Json::array();
  std::vector<std::string> jars;
  for (int n = 0; n < kFiles; ++n) {
    jars.push_back(noise(2'000, 100 + n));
    const std::string name = "/data/m" + std::to_string(n) + ".jar";
    cdn_routes.file(name, jars.back());
    Json item = file_item("mods/m" + std::to_string(n) + ".jar", cdn.url(name), jars.back());
    // The silent mirror comes first, so in plain listing order each of the 16 files would ask it
    // before the CDN.
    item["downloads"] = {hung.url("/gh/m" + std::to_string(n) + ".jar"), cdn.url(name)};
    files.push_back(item);
  }
  const std::string url = serve_pack("slow.mrpack", {{"modrinth.index.json", index_with(files).dump()}});
  (void)install_modpack(
      "slow0001", url, [](std::uint64_t, std::uint64_t, std::string_view) {}, options);
  // All 16 files must arrive with their own bytes. A time-out at one address may cost time but
  // must not lose the file.
  for (int n = 0; n < kFiles; ++n)
    EXPECT_EQ(read_text(inst("slow0001") / ("mods/m" + std::to_string(n) + ".jar")), jars[n]);
  hung.stop();
  // Only the files begun before the first time-out asked the silent host.
  EXPECT_LE(hung.total_hits(), 12);
  // Of 16 files, at most the 12 that can be under way together may have asked before the first
  // time-out was known. If the host kept its place in the list, the later files would ask it too
  // and the count would reach 16. The lower bound shows that the silent host was tried at all.
  EXPECT_GE(hung.total_hits(), 1);
}

// When every address of a file fails, the failure names each address's reason.
TEST_F(Mrpack, AFileWhoseAddressesAllFailNamesEachReason) {
  cdn_routes.file("/data/bad.jar", "tampered");
  const std::string jar = noise(1'000, 11);
  Json item = file_item("mods/x.jar", cdn.url("/data/bad.jar"), jar);
  // The three addresses fail in three different ways: wrong bytes, no route, and a redirect out of
  // the allowed prefixes. The /gl/ address is allowed in itself, or it would have been skipped and
  // have no reason of its own in the message.
  item["downloads"] = {cdn.url("/data/bad.jar"), other.url("/gh/gone.jar"), other.url("/gl/away.jar")};
  other_routes.redirect("/gl/away.jar", other.url("/elsewhere/x.jar"));
  const std::string url =
      serve_pack("allfail.mrpack", {{"modrinth.index.json", index_with(Json::array({item})).dump()}});
  // The reasons stand in the order of "downloads", joined by "; ". With several addresses the
  // checksum reason names its address, whereas the single address of the "badhash" row gives only
  // "(checksum mismatch)".
  EXPECT_EQ(error_of(install("all00001", url)), "Could not download mods/x.jar (" + cdn.url("/data/bad.jar") +
                                                    ": checksum mismatch; " + other.url("/gh/gone.jar") +
                                                    ": status code 404; " + other.url("/gl/away.jar") +
                                                    ": redirected to an address that is not allowed)");
}

// Covers both halves of the size rule. Claims are added up before the first request, and bytes
// that come without a claim are counted as they arrive.
TEST_F(Mrpack, ClaimedSizesAreAddedUpBeforeAnythingIsFetched) {
  PackInstallOptions options = default_pack_install_options();
  // The first number is the cap for one file and the second the cap for the whole pack. A jar of
  // 3,000 bytes fits the first, and three of them fit the second with 1,000 bytes to spare.
  options.limits.files = UnpackLimits{4'000, 10'000};
  const std::string jar = noise(3'000, 7);
  cdn_routes.file("/data/big.jar", jar);
  const auto progress = [](std::uint64_t, std::uint64_t, std::string_view) {};
  // Turns the outcome into text so that a case fits in one comparison: an empty string for
  // success, otherwise the message. It calls install_modpack directly because the command would
  // use the real caps.
  const auto try_install = [&](const std::string& id, const std::string& url) -> std::string {
    try {
      (void)install_modpack(id, url, progress, options);
      return "";
    } catch (const Error& e) {
      return e.what();
    }
  };
  // Four files of 3,000 bytes claim 12,000 bytes in all.
  Json files = Json::array();
  for (int i = 0; i < 4; ++i)
    files.push_back(file_item("mods/" + std::to_string(i) + ".jar", cdn.url("/data/big.jar"), jar));
  EXPECT_EQ(try_install("big00001", serve_pack("big.mrpack", {{"modrinth.index.json", index_with(files).dump()}})),
            "The pack is too big: its files add up to 12000 bytes, more than the 10000 bytes allowed");
  EXPECT_EQ(cdn.hits("/data/big.jar"), 0);
  // Files and overrides count together.
  files.erase(files.size() - 1);
  // Three files claim 9,000 bytes and would pass alone. The override adds 2,000, which makes
  // 11,000 against 10,000.
  EXPECT_EQ(try_install("big00002", serve_pack("big2.mrpack", {{"modrinth.index.json", index_with(files).dump()},
                                                               {"overrides/config/x.txt", std::string(2'000, 'x')}})),
            "The pack is too big: its files add up to 11000 bytes, more than the 10000 bytes allowed");
  EXPECT_EQ(cdn.hits("/data/big.jar"), 0);
  // One file over the per-file cap.
  Json one = Json::array({file_item("mods/one.jar", cdn.url("/data/big.jar"), jar)});
  // The jar is really 3,000 bytes and would fit the cap of 4,000. The claim of 5,000 alone is
  // enough for the refusal.
  one[0]["fileSize"] = 5'000;
  EXPECT_EQ(try_install("big00003", serve_pack("big3.mrpack", {{"modrinth.index.json", index_with(one).dump()}})),
            "The pack's file mods/one.jar is too big");
  // Files that claim no size are stopped once the bytes pass what is left.
  Json unsized = Json::array();
  // Without "fileSize" these files add nothing to the sum made beforehand, so the pack gets past
  // the first check and downloading starts. The bodies come to 12,000 bytes, which crosses the cap
  // of 10,000 on the way.
  for (int i = 0; i < 4; ++i) {
    Json f = file_item("mods/u" + std::to_string(i) + ".jar", cdn.url("/data/big.jar"), jar);
    f.erase("fileSize");
    unsized.push_back(f);
  }
  EXPECT_EQ(try_install("big00004", serve_pack("big4.mrpack", {{"modrinth.index.json", index_with(unsized).dump()}})),
            "The pack's files are larger than they claim");
  for (const char* id : {"big00001", "big00002", "big00003", "big00004"}) EXPECT_FALSE(fs::exists(inst(id))) << id;
}

// A file longer than the pack claims is cut at the claimed size, a size error, and not asked again.
TEST_F(Mrpack, AFileIsReadOnlyUpToItsClaimedSize) {
  // The item's SHA-1 belongs to the whole 2 MiB body, so reading everything would match the hash.
  // Only the claimed 1,000 bytes can make this install fail, and the single hit shows that a size
  // error is not retried.
  const std::string jar = noise(2 << 20, 8);
  cdn_routes.file("/data/long.jar", jar);
  Json item = file_item("mods/long.jar", cdn.url("/data/long.jar"), jar);
  item["fileSize"] = 1'000;
  const std::string url = serve_pack("long.mrpack", {{"modrinth.index.json", index_with(Json::array({item})).dump()}});
  EXPECT_EQ(error_of(install("lng00001", url)),
            "Could not download mods/long.jar (larger than the 1000 bytes the pack gives)");
  EXPECT_EQ(cdn.hits("/data/long.jar"), 1);
  EXPECT_FALSE(fs::exists(inst("lng00001")));
}

// Three ways past a size check are tried in turn: one huge entry, many middling ones, and an entry
// whose headers give a false size. Each must end in its own message and leave no instance folder.
TEST_F(Mrpack, DecompressionBombsAreStopped) {
  const std::string zeros(4 << 20, '\0');  // 4 MiB that pack into a few KiB
  const std::string url = serve_pack("bomb.mrpack", {{"modrinth.index.json", index_with(Json::array()).dump()},
                                                     {"overrides/small.txt", "small"},
                                                     {"overrides/bomb.bin", zeros}});
  PackInstallOptions o = default_pack_install_options();
  // Caps of 1 MiB for an entry and 2 MiB for the pack. The 4 MiB entry breaks both, and the
  // expected message names the entry and its cap, so that check has to speak before the total.
  o.limits.files = {1 << 20, 2 << 20};
  const auto no_progress = [](std::uint64_t, std::uint64_t, std::string_view) {};
  try {
    (void)install_modpack("bomb0001", url, no_progress, o);
    // Without this line the test would pass silently if no error were thrown, because the
    // comparisons sit in the catch block.
    ADD_FAILURE() << "bomb unpacked";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "The archive entry overrides/bomb.bin is larger than 1048576 bytes");
  }
  EXPECT_FALSE(fs::exists(inst("bomb0001")));

  // Many entries that pass the per-entry cap but not the total.
  std::vector<std::pair<std::string, std::string>> many{{"modrinth.index.json", index_with(Json::array()).dump()}};
  // An entry of 600,000 bytes is under the cap of 1,048,576. Five make 3,000,000, about 2.86 MiB,
  // which is over the 2 MiB total. The message expected below says 2.8 MiB, so the figure is cut
  // off and not rounded.
  for (int i = 0; i < 5; ++i) many.emplace_back("overrides/part" + std::to_string(i), std::string(600'000, 'x'));
  try {
    (void)install_modpack("bomb0002", serve_pack("many.mrpack", many), no_progress, o);
    ADD_FAILURE() << "total cap passed";
  } catch (const Error& e) {
    // Refused from the sizes the archive claims, before anything is unpacked.
    EXPECT_EQ(std::string(e.what()), "The pack is too big: its files add up to 2.8 MiB, more than the 2.0 MiB allowed");
  }
  EXPECT_FALSE(fs::exists(inst("bomb0002")));

  // An entry that claims a small size but unpacks to far more: the claim in both headers is
  // rewritten to 100 bytes.
  const fs::path liar = home.root() / "liar.mrpack";
  make_zip(liar, {{"modrinth.index.json", index_with(Json::array()).dump()}, {"overrides/liar.bin", zeros}});
  std::string bytes = read_text(liar);
  // Writes 100 as a four-byte number with the lowest byte first, as zip headers store it: 64 00 00
  // 00 in hex. The length of the archive stays the same, so the offsets stored in it remain right.
  const auto patch_size = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((100 >> (8 * i)) & 0xff);
  };
  // A local header keeps the unpacked size at offset 22 and the name at offset 30. Comparing the
  // name's 18 characters picks out the one entry to patch and also passes over a chance match of
  // the signature inside packed data.
  for (std::size_t at = bytes.find("PK\x03\x04"); at != std::string::npos; at = bytes.find("PK\x03\x04", at + 4)) {
    if (bytes.substr(at + 30, 18) == "overrides/liar.bin") patch_size(at + 22);
  }
  // The central directory repeats the size, at offset 24 with the name at offset 46. Both copies
  // need the same false value, or the result would depend on which header is read and on whether
  // the two are compared.
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
    if (bytes.substr(at + 46, 18) == "overrides/liar.bin") patch_size(at + 24);
  }
  cdn_routes.file("/packs/liar.mrpack", bytes);
  try {
    (void)install_modpack("bomb0003", cdn.url("/packs/liar.mrpack"), no_progress, o);
    ADD_FAILURE() << "lying entry unpacked";
  } catch (const Error& e) {
    // Stopped as soon as it holds more than its headers claim.
    EXPECT_EQ(std::string(e.what()), "The archive entry overrides/liar.bin holds more than the 100 bytes it claims");
  }
  EXPECT_FALSE(fs::exists(inst("bomb0003")));

  // The command's own caps.
  const UnpackLimits d = default_pack_install_options().limits.files;
  // These pin the real caps of 1 GiB for a file and 4 GiB for a pack. The ULL matters for the
  // second: 4 << 30 does not fit in a 32-bit int.
  EXPECT_EQ(d.per_entry, 1ULL << 30);
  EXPECT_EQ(d.total, 4ULL << 30);
}

// Two separate rules about names are put side by side, so that a change to one of them cannot go
// unnoticed where they differ.
TEST(MrpackRules, SafeEntryPathAndZipPathCheck) {
  struct Row {
    std::string path;
    bool safe;    // is_safe_entry_path
    bool inside;  // no entry_name_fault
  };
  // "a..b.jar" is refused by is_safe_entry_path, which objects to ".." even inside a name, while
  // entry_name_fault accepts it. For "mods//a.jar", "./a.jar" and the name with a control
  // character it is the other way round. A caller that needs both properties has to ask both
  // functions.
  const std::vector<Row> rows{
      {"mods/a.jar", true, true},
      {"", false, false},
      {"/mods/a.jar", false, false},
      {"\\mods\\a", false, false},
      {"mods/../a.jar", false, false},
      {"C:/a.jar", false, false},
      {"a..b.jar", false, true},
      {"mods//a.jar", true, false},
      {"./a.jar", true, false},
      {"mods/a\x01.jar", true, false},
      {"..", false, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(is_safe_entry_path(row.path), row.safe) << row.path;
    EXPECT_EQ(!entry_name_fault(row.path).has_value(), row.inside) << row.path;
  }
}

// The choice is the first entry that is not marked unstable. The refusals show that a broken
// answer is reported instead of being worked around.
TEST(MrpackRules, LoaderVersionChoice) {
  struct Row {
    std::string list;
    std::string version;  // "" for the refusal
  };
  // Only a "stable" of false skips an entry: leaving it out, or giving it as text like "no",
  // counts as stable. In the fourth row the first entry is chosen and its version is the number 5,
  // which ends in an error and does not move on to "0.1". A list with nothing but unstable
  // versions is refused too.
  const std::vector<Row> rows{
      {R"([{"loader":{"stable":false,"version":"0.2"}},{"loader":{"version":"0.1"}}])", "0.1"},
      {R"([{"loader":{"stable":true,"version":"0.3"}}])", "0.3"},
      {R"([{"loader":{"stable":"no","version":"0.4"}}])", "0.4"},
      {R"([{"loader":{"stable":true,"version":5}},{"loader":{"version":"0.1"}}])", ""},
      {R"([{"loader":{"stable":false,"version":"0.2"}}])", ""},
      {R"([])", ""},
      {R"({"loader":{"version":"0.1"}})", ""},
  };
  for (const auto& row : rows) {
    if (row.version.empty()) {
      EXPECT_THROW((void)pick_loader_version(parse_json(row.list)), Error) << row.list;
    } else {
      EXPECT_EQ(pick_loader_version(parse_json(row.list)), row.version) << row.list;
    }
  }
}

TEST(MrpackRules, FileNames) {
  // Punctuation is dropped, letters outside ASCII, inner blanks, hyphens and underscores stay, and
  // blanks at the ends are trimmed. "../../etc/passwd" loses its dots and slashes and becomes
  // "etcpasswd", so a pack's name cannot lead out of the exports folder. If nothing is left, the
  // name is "instance".
  const std::vector<std::pair<std::string, std::string>> rows{
      {"My Pack!", "My Pack.mrpack"},
      {"???", "instance.mrpack"},
      {"Пакет 2", "Пакет 2.mrpack"},
      {"  a-b_c  ", "a-b_c.mrpack"},
      {"../../etc/passwd", "etcpasswd.mrpack"},
      {"", "instance.mrpack"},
      {"日本語", "日本語.mrpack"},
  };
  for (const auto& [name, file] : rows) EXPECT_EQ(mrpack_file_name(name), file) << name;
}

// Builds on the install fixture because several tests install what they exported. Its own
// progress() hides the one of the base class: export events have another name and carry plain text
// instead of an object.
class MrpackExport : public Mrpack {
 protected:
  // On success the reply's value is the path of the saved archive, which the tests read back. On
  // failure error_of gives the message.
  Reply export_pack(const Json& args) { return call("export_mrpack", args); }
  // The export's progress texts (only the one that names what was left out, if any).
  std::vector<std::string> progress() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : host.events()) {
      if (name == "export-progress") out.push_back(payload.get<std::string>());
    }
    return out;
  }
  // Keeps the order of the entries in the archive, so comparing the result with a list checks the
  // order as well as the contents, and an unexpected entry fails too.
  std::vector<std::string> packed(const std::string& file) const {
    std::vector<std::string> names;
    for (const auto& [n, d] : read_zip(home.data() / "exports" / file)) names.push_back(n);
    return names;
  }
};

// Follows one instance through the main rules of the export: which files go into the index, which
// are copied as overrides, which are dropped silently, and what the index looks like byte for
// byte.
TEST_F(MrpackExport, VanillaLayoutAndIndex) {
  const fs::path dir = inst("ex000001");
  const std::string cdn_jar = noise(120'000, 3);
  write_text(dir / "mods/cdn.jar", cdn_jar);
  write_text(dir / "mods/local.jar", "local");
  write_text(dir / "mods/off.jar.disabled", "off");
  write_text(dir / "resourcepacks/pack.zip", "rp");
  write_text(dir / "config/a.toml", "a");
  write_text(dir / "config/sub/b.json", "b");
  // This file and the next mark the size limit for files of the config folder: 8,000,000 bytes is
  // left out, while 7,999,999 is packed.
  write_text(dir / "config/big.bin", std::string(8'000'000, 'x'));
  write_text(dir / "config/edge.bin", std::string(7'999'999, 'y'));
  write_text(dir / "options.txt", "fov:70");

  // The disabled jar exists but goes neither into the index nor into the overrides, and gone.jar
  // has no file on disk and is passed over without an error. The last entry is an array, read by
  // position as file, folder and url. Its address is not on the CDN, so that file is copied into
  // the pack.
  const Json entries = Json::array({
      {{"file", "cdn.jar"}, {"folder", "mods"}, {"url", cdn.url("/data/cdn.jar")}},
      {{"file", "local.jar"}, {"folder", "mods"}, {"url", ""}},
      {{"file", "off.jar.disabled"}, {"folder", "mods"}, {"url", cdn.url("/data/off.jar")}},
      {{"file", "gone.jar"}, {"folder", "mods"}, {"url", cdn.url("/data/gone.jar")}},
      Json::array({"pack.zip", "resourcepacks", "https://elsewhere.example/pack.zip"}),
  });
  const Reply r = export_pack({{"instanceId", "ex000001"},
                               {"name", "My Pack!"},
                               {"mc", "1.20.1"},
                               {"loader", "Vanilla"},
                               {"entries", entries}});
  ASSERT_EQ(error_of(r), "");
  const fs::path out = home.data() / "exports" / "My Pack.mrpack";
  EXPECT_EQ(r.value, Json(path_to_string(out)));
  EXPECT_FALSE(fs::exists(fs::path(out.string() + ".part")));
  // A vanilla instance has no loader whose version would have to be looked up, so the metadata
  // server must not be asked.
  EXPECT_EQ(meta.total_hits(), 0);

  const auto zip = read_zip(out);
  std::vector<std::string> names;
  std::map<std::string, std::string> content;
  for (const auto& [n, d] : zip) {
    names.push_back(n);
    content[n] = d;
  }
  // Stops the test before the fixed positions below are read from a list that is too short. Only
  // the first two and last two entries are checked by place; the config files are looked up by
  // name.
  ASSERT_GE(names.size(), 6u);
  EXPECT_EQ(names[0], "overrides/mods/local.jar");
  EXPECT_EQ(names[1], "overrides/resourcepacks/pack.zip");
  EXPECT_EQ(names.back(), "modrinth.index.json");
  EXPECT_EQ(names[names.size() - 2], "overrides/options.txt");
  for (const char* n : {"overrides/config/a.toml", "overrides/config/sub/b.json", "overrides/config/edge.bin"}) {
    EXPECT_TRUE(content.contains(n)) << n;
  }
  for (const char* n : {"overrides/config/big.bin", "overrides/mods/off.jar.disabled", "overrides/mods/cdn.jar"}) {
    EXPECT_FALSE(content.contains(n)) << n;
  }

  const std::string index = content["modrinth.index.json"];
  // The index has to be compact JSON, with neither line breaks nor blanks after colons. Nothing in
  // this test's names or addresses contains ": " itself, so the search is exact.
  EXPECT_EQ(index.find('\n'), std::string::npos);
  EXPECT_EQ(index.find(": "), std::string::npos);
  Sha512 s512;
  s512.update(cdn_jar.data(), cdn_jar.size());
  // The members stand in the order the export has to write them, because the dumped texts are
  // compared. "dependencies" holds only the Minecraft version, since Vanilla adds no loader.
  const Json expected{{"dependencies", {{"minecraft", "1.20.1"}}},
                      {"files", Json::array({{{"downloads", {cdn.url("/data/cdn.jar")}},
                                              {"env", {{"client", "required"}, {"server", "required"}}},
                                              {"fileSize", cdn_jar.size()},
                                              {"hashes", {{"sha1", sha1_hex(cdn_jar)}, {"sha512", s512.hex()}}},
                                              {"path", "mods/cdn.jar"}}})},
                      {"formatVersion", 1},
                      {"game", "minecraft"},
                      {"name", "My Pack!"},
                      {"versionId", "1.0.0"}};
  EXPECT_EQ(index, expected.dump());

  // Entries carry the fixed date 1980-01-01 00:00:00.
  int code = 0;
  // The archive is opened again with libzip because the list from read_zip has only names and
  // contents, not the method or date of an entry.
  zip_t* za = zip_open(path_to_string(out).c_str(), ZIP_RDONLY, &code);
  ASSERT_NE(za, nullptr);
  zip_stat_t st;
  zip_stat_index(za, 0, 0, &st);
  EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
  // Zip dates are kept as local time without a zone, and libzip turns them into a time_t on that
  // footing, so localtime gives the stored date back in any zone. tm_year counts from 1900 and
  // tm_mon from 0, hence 80 and 0.
  std::tm tm = *std::localtime(&st.mtime);
  EXPECT_EQ(tm.tm_year, 80);
  EXPECT_EQ(tm.tm_mon, 0);
  EXPECT_EQ(tm.tm_mday, 1);
  // Closes the archive without writing anything to it.
  zip_discard(za);
}

// Links inside the config folder (out of the instance, and a loop) are not packed, and are named.
TEST_F(MrpackExport, LinksInsideAreNotPacked) {
  const fs::path dir = inst("ex000001");
  write_text(dir / "config/a.toml", "a");
  write_text(home.root() / "secret/key.txt", "secret");
  test::make_link(home.root() / "secret", dir / "config/linked");
  test::make_link(home.root() / "secret/key.txt", dir / "config/key.txt");
  fs::create_directories(dir / "config/sub");
  // This link leads back up to the folder that contains it. Following it would make the walk go
  // round in the same folders.
  test::make_link(dir / "config", dir / "config/sub/loop");
  const Reply r = export_pack({{"instanceId", "ex000001"},
                               {"name", "Links"},
                               {"mc", "1.20.1"},
                               {"loader", "Vanilla"},
                               {"entries", Json::array()}});
  ASSERT_EQ(error_of(r), "");
  // The whole list is compared, so a file reached through any of the three links would appear as
  // an extra entry.
  EXPECT_EQ(packed("Links.mrpack"), (std::vector<std::string>{"overrides/config/a.toml", "modrinth.index.json"}));
  EXPECT_EQ(progress(), std::vector<std::string>{"Left out 3 links to other places, which Quillmora does not follow: "
                                                 "config/key.txt; config/linked; config/sub/loop"});
}

// A content or config folder that is a link the player made (to a private folder), a linked jar
// to be copied into the pack and a linked options file are left out and named, never followed:
// the export goes on with the rest, as the instance archive does. A linked jar served by Modrinth
// lends only its address and hashes. An instance whose own folder is a link (another disk)
// exports as any other.
TEST_F(MrpackExport, LinkedFoldersAndFilesAreLeftOutAndNamedButALinkedInstanceIsPacked) {
  // The private files all contain the word "secret", which the loop over the finished pack
  // searches for. A leak is then found wherever it ends up.
  write_text(home.root() / "private" / "config" / "secret.toml", "secret");
  write_text(home.root() / "private" / "mods" / "secret.jar", "secret");
  write_text(home.root() / "private" / "options.txt", "secret");
  const fs::path dir = inst("ex000003");
  write_text(dir / "options.txt", "fov:70");
  test::make_link(home.root() / "private" / "config", dir / "config");
  test::make_link(home.root() / "private" / "mods", dir / "mods");
  write_text(dir / "resourcepacks" / "own.zip", "own");
  test::make_link(home.root() / "private" / "mods" / "secret.jar", dir / "resourcepacks" / "linked.zip");
  test::make_link(home.root() / "private" / "mods" / "secret.jar", dir / "resourcepacks" / "cdn.zip");
  // Two entries lie in the linked mods folder, and the folder is to be named once, not once for
  // each file. linked.zip and cdn.zip are links to the same jar. Only the address differs: without
  // one the file would have to be copied and is left out, with one it is merely hashed for the
  // index.
  const Json entries =
      Json::array({{{"file", "secret.jar"}, {"folder", "mods"}, {"url", ""}},
                   {{"file", "other.jar"}, {"folder", "mods"}, {"url", ""}},
                   {{"file", "own.zip"}, {"folder", "resourcepacks"}, {"url", ""}},
                   {{"file", "linked.zip"}, {"folder", "resourcepacks"}, {"url", ""}},
                   {{"file", "cdn.zip"}, {"folder", "resourcepacks"}, {"url", cdn.url("/data/c.zip")}}});
  const Json args{
      {"instanceId", "ex000003"}, {"name", "L"}, {"mc", "1.20.1"}, {"loader", "Vanilla"}, {"entries", entries}};
  Reply r = export_pack(args);
  ASSERT_EQ(error_of(r), "");
  EXPECT_EQ(packed("L.mrpack"), (std::vector<std::string>{"overrides/resourcepacks/own.zip", "overrides/options.txt",
                                                          "modrinth.index.json"}));
  EXPECT_EQ(progress(), std::vector<std::string>{"Left out 3 links to other places, which Quillmora does not follow: "
                                                 "config; mods; resourcepacks/linked.zip"});
  for (const auto& [n, d] : read_zip(home.data() / "exports" / "L.mrpack")) {
    // The index is searched as well, so neither the contents nor the file name of the link's
    // target may show up there. The hash of the target is allowed and is checked below.
    EXPECT_EQ(d.find("secret"), std::string::npos) << n;
    if (n == "modrinth.index.json") {
      EXPECT_EQ(parse_json(d)["files"][0]["path"], "resourcepacks/cdn.zip");
      EXPECT_EQ(parse_json(d)["files"][0]["hashes"]["sha1"], digest_hex<Sha1>("secret"));
    }
  }

  // A linked options file, and nothing linked elsewhere: the export names that one.
  std::size_t seen = progress().size();
  test::remove_link(dir / "config");
  test::remove_link(dir / "mods");
  fs::remove(dir / "options.txt");
  test::make_link(home.root() / "private" / "options.txt", dir / "options.txt");
  Json plain = args;
  plain["entries"] = Json::array();
  r = export_pack(plain);
  ASSERT_EQ(error_of(r), "");
  EXPECT_EQ(packed("L.mrpack"), std::vector<std::string>{"modrinth.index.json"});
  // Events add up over the whole test, so this export's message is found by the growth since
  // `seen`. Exactly one more is expected, and in the singular form "1 link".
  EXPECT_EQ(progress().size(), seen + 1);
  EXPECT_EQ(progress().back(), "Left out 1 link to other places, which Quillmora does not follow: options.txt");

  // The instance folder itself a link: it counts as the instance.
  seen = progress().size();
  write_text(home.root() / "disk" / "ex000004" / "mods" / "own.jar", "own");
  write_text(home.root() / "disk" / "ex000004" / "config" / "c.toml", "c");
  fs::create_directories(inst("ex000004").parent_path());
  test::make_link(home.root() / "disk" / "ex000004", inst("ex000004"));
  Json linked = args;
  linked["instanceId"] = "ex000004";
  linked["entries"] = Json::array({{{"file", "own.jar"}, {"folder", "mods"}, {"url", ""}}});
  r = export_pack(linked);
  ASSERT_EQ(error_of(r), "");
  EXPECT_EQ(packed("L.mrpack"),
            (std::vector<std::string>{"overrides/mods/own.jar", "overrides/config/c.toml", "modrinth.index.json"}));
  // No new message at all: the link that is the instance folder itself is not counted as one
  // leading elsewhere.
  EXPECT_EQ(progress().size(), seen);
}

// A mod that the index names by its Modrinth address and hashes is read where the player keeps
// it, through a linked mods folder or a link to the jar itself: only its size and hashes leave,
// in the index. A file of that folder to be copied into the pack still follows no link (the
// folder is named), and a catalogue entry whose link leads to no file is left out and named.
TEST_F(MrpackExport, CatalogueFilesOfALinkedFolderAreHashedThere) {
  const fs::path shared = home.root() / "shared" / "mods";
  const std::string jar = noise(50'000, 9);
  write_text(shared / "sodium.jar", jar);
  write_text(shared / "own.jar", "own");
  const std::string linked_jar = noise(3'000, 4);
  write_text(home.root() / "private" / "secret.jar", linked_jar);
  // Two links inside a folder that is itself reached through a link. This one leads to a file and
  // can be hashed; the next has a jar's name but leads to a folder, so there is nothing to hash.
  test::make_link(home.root() / "private" / "secret.jar", shared / "linked.jar");
  test::make_link(home.root() / "private", shared / "folder.jar");
  const fs::path dir = inst("ex000005");
  fs::create_directories(dir);
  test::make_link(shared, dir / "mods");
  // own.jar is the only entry without an address, and it is the reason the message names "mods".
  // The other three are to be hashed in place, which works for sodium.jar and linked.jar.
  const Json entries = Json::array({{{"file", "sodium.jar"}, {"folder", "mods"}, {"url", cdn.url("/data/sodium.jar")}},
                                    {{"file", "own.jar"}, {"folder", "mods"}, {"url", ""}},
                                    {{"file", "linked.jar"}, {"folder", "mods"}, {"url", cdn.url("/data/l.jar")}},
                                    {{"file", "folder.jar"}, {"folder", "mods"}, {"url", cdn.url("/data/f.jar")}}});
  const Reply r = export_pack(
      {{"instanceId", "ex000005"}, {"name", "C"}, {"mc", "1.20.1"}, {"loader", "Vanilla"}, {"entries", entries}});
  ASSERT_EQ(error_of(r), "");
  EXPECT_EQ(packed("C.mrpack"), std::vector<std::string>{"modrinth.index.json"});
  Json index;
  for (const auto& [n, d] : read_zip(home.data() / "exports" / "C.mrpack")) index = parse_json(d);
  // For linked.jar the size and hashes are those of the file the link leads to, while the path
  // stays the one inside the instance. The target's own name does not appear.
  EXPECT_EQ(index["files"],
            (Json::array({{{"downloads", {cdn.url("/data/sodium.jar")}},
                           {"env", {{"client", "required"}, {"server", "required"}}},
                           {"fileSize", jar.size()},
                           {"hashes", {{"sha1", digest_hex<Sha1>(jar)}, {"sha512", digest_hex<Sha512>(jar)}}},
                           {"path", "mods/sodium.jar"}},
                          {{"downloads", {cdn.url("/data/l.jar")}},
                           {"env", {{"client", "required"}, {"server", "required"}}},
                           {"fileSize", linked_jar.size()},
                           {"hashes",
                            {{"sha1", digest_hex<Sha1>(linked_jar)}, {"sha512", digest_hex<Sha512>(linked_jar)}}},
                           {"path", "mods/linked.jar"}}})));
  EXPECT_EQ(progress(), std::vector<std::string>{"Left out 2 links to other places, which Quillmora does not follow: "
                                                 "mods; mods/folder.jar"});
}

TEST_F(MrpackExport, LoadersAndRefusals) {
  fs::create_directories(inst("ex000002"));
  // The first version is marked unstable, so the export has to take 0.15.11 from the second entry.
  // Quilt is asked for under /v3 and Fabric under /v2, which is why the two answers can differ for
  // the same game version.
  meta_routes.file("/v2/versions/loader/1.20.1",
                   R"([{"loader":{"stable":false,"version":"0.16.0-beta"}},{"loader":{"version":"0.15.11"}}])");
  meta_routes.file("/v3/versions/loader/1.20.1", R"([{"loader":{"stable":true,"version":"0.26.0"}}])");
  meta_routes.file("/v2/versions/loader/bad", "not json");
  const auto args = [](const std::string& loader, const std::string& mc, const Json& entries = Json::array()) {
    return Json{{"instanceId", "ex000002"}, {"name", "P"}, {"mc", mc}, {"loader", loader}, {"entries", entries}};
  };
  const auto index_of = [&]() {
    for (const auto& [n, d] : read_zip(home.data() / "exports" / "P.mrpack")) {
      if (n == "modrinth.index.json") return parse_json(d);
    }
    // With no index in the archive the caller gets an empty value, so its comparison fails with a
    // readable difference.
    return Json();
  };
  ASSERT_EQ(error_of(export_pack(args("Fabric", "1.20.1"))), "");
  EXPECT_EQ(index_of()["dependencies"], (Json{{"fabric-loader", "0.15.11"}, {"minecraft", "1.20.1"}}));
  EXPECT_EQ(meta.requests().back().get_header_value("User-Agent"), "");
  ASSERT_EQ(error_of(export_pack(args("Quilt", "1.20.1"))), "");
  EXPECT_EQ(index_of()["dependencies"], (Json{{"minecraft", "1.20.1"}, {"quilt-loader", "0.26.0"}}));

  struct Row {
    Json args;
    std::string error;
  };
  // "fabric" in lower case is not recognised and gets the same refusal as Forge, so loader names
  // have to match exactly. "bad" and "1.0" pass as game versions and fail only at the metadata
  // server, the first with a body that is not JSON and the second with status 404.
  const std::vector<Row> rows{
      {args("Forge", "1.20.1"), "Exporting Forge / NeoForge instances is not available yet"},
      {args("fabric", "1.20.1"), "Exporting Forge / NeoForge instances is not available yet"},
      {args("Fabric", "bad"), "Failed to read JSON: "},
      {args("Fabric", "1.0"), "Network error: " + meta.url("/v2/versions/loader/1.0") + ": status code 404"},
      {args("Vanilla", "1.20.1", Json::array({{{"file", "a.jar"}, {"folder", "config"}, {"url", ""}}})),
       "invalid folder"},
      {args("Vanilla", "1.20.1", Json::array({{{"file", "../a.jar"}, {"folder", "mods"}, {"url", ""}}})),
       "invalid name: ../a.jar"},
      {args("Vanilla", "1.20.1", Json::array({{{"file", "a.jar"}, {"folder", "mods"}}})),
       "invalid args `entries` for command `export_mrpack`: missing field `url`"},
  };
  // The archive still there is the one from the Quilt export above. Its bytes are kept so that the
  // failed exports can be shown not to have touched it.
  const std::string before = read_text(home.data() / "exports" / "P.mrpack");
  for (const auto& row : rows) {
    // Only as many characters as the row gives are compared. This leaves the end of the JSON
    // parser's message open, while the rows with a full text still check their whole length.
    EXPECT_EQ(error_of(export_pack(row.args)).substr(0, row.error.size()), row.error) << row.args;
  }
  // A failed export leaves the previous archive whole and no partial file.
  EXPECT_EQ(read_text(home.data() / "exports" / "P.mrpack"), before);
  EXPECT_FALSE(fs::exists(home.data() / "exports" / "P.mrpack.part"));
}

TEST_F(MrpackExport, RepeatsAndLongNames) {
  const fs::path dir = inst("ex000003");
  write_text(dir / "mods/cdn.jar", "jar");
  write_text(dir / "mods/own.jar", "own");
  // The same entry given twice is exported once.
  const Json twice = Json::array({{{"file", "cdn.jar"}, {"folder", "mods"}, {"url", cdn.url("/data/cdn.jar")}},
                                  {{"file", "cdn.jar"}, {"folder", "mods"}, {"url", cdn.url("/data/cdn.jar")}},
                                  {{"file", "own.jar"}, {"folder", "mods"}, {"url", ""}},
                                  {{"file", "own.jar"}, {"folder", "mods"}, {"url", ""}}});
  const Reply r = export_pack(
      {{"instanceId", "ex000003"}, {"name", "Twice"}, {"mc", "1.21"}, {"loader", "Vanilla"}, {"entries", twice}});
  ASSERT_EQ(error_of(r), "");
  // A zip can hold two entries of the same name, so the copies are counted while reading. Looking
  // the name up in a map would hide a second one.
  int own = 0;
  Json index;
  for (const auto& [n, d] : read_zip(r.value.get<std::string>())) {
    if (n == "overrides/mods/own.jar") ++own;
    if (n == "modrinth.index.json") index = parse_json(d);
  }
  EXPECT_EQ(own, 1);
  EXPECT_EQ(index["files"].size(), 1u);
  // A name too long for a file is told in the system's words.
  EXPECT_EQ(error_of(export_pack({{"instanceId", "ex000003"},
                                  {"name", std::string(300, 'n')},
                                  {"mc", "1.21"},
                                  {"loader", "Vanilla"},
                                  {"entries", Json::array()}})),
            std::generic_category().message(ENAMETOOLONG) + " (os error " + std::to_string(ENAMETOOLONG) + ")");
}

TEST_F(MrpackExport, RoundTripThroughInstall) {
  // A pack from the CDN into a new instance, as a player would start.
  const fs::path dir = inst("src00001");
  const std::string jar = noise(500'000, 9);
  cdn_routes.file("/data/mod/1.0/fast.jar", jar);
  const std::string first = serve_pack(
      "first.mrpack", {{"modrinth.index.json",
                        index_with(Json::array({file_item("mods/fast.jar", cdn.url("/data/mod/1.0/fast.jar"), jar)}),
                                   {{"minecraft", "1.21"}, {"fabric-loader", "0.16.0"}})
                            .dump()},
                       {"overrides/mods/own.jar", noise(40'000, 10)},
                       {"overrides/shaderpacks/sh.zip", noise(3'000, 11)},
                       {"overrides/config/fast.toml", "speed = 2"},
                       {"overrides/options.txt", "lang:en_us"}});
  ASSERT_EQ(error_of(install("src00001", first)), "");
  // The first pack was installed with loader 0.16.0, but the metadata server now offers 0.16.5.
  // The exported pack has to carry the latter, because the export asks for the version and does
  // not remember the one installed.
  meta_routes.file("/v2/versions/loader/1.21", R"([{"loader":{"stable":true,"version":"0.16.5"}}])");
  // The config file and options.txt are not among the entries, yet they are expected in the copy:
  // the export adds them on its own.
  const Json entries =
      Json::array({{{"file", "fast.jar"}, {"folder", "mods"}, {"url", cdn.url("/data/mod/1.0/fast.jar")}},
                   {{"file", "own.jar"}, {"folder", "mods"}, {"url", ""}},
                   {{"file", "sh.zip"}, {"folder", "shaderpacks"}, {"url", ""}}});
  const Reply exported = export_pack(
      {{"instanceId", "src00001"}, {"name", "Round Trip"}, {"mc", "1.21"}, {"loader", "Fabric"}, {"entries", entries}});
  ASSERT_EQ(error_of(exported), "");
  cdn_routes.file("/packs/rt.mrpack", read_text(exported.value.get<std::string>()));

  const Reply installed = install("dst00001", cdn.url("/packs/rt.mrpack"));
  ASSERT_EQ(error_of(installed), "");
  EXPECT_EQ(installed.value.dump(), R"({"name":"Round Trip","mc":"1.21","loader":"Fabric","loaderVersion":"0.16.5"})");
  for (const char* rel : {"mods/fast.jar", "mods/own.jar", "shaderpacks/sh.zip", "config/fast.toml", "options.txt"}) {
    EXPECT_EQ(read_text(inst("dst00001") / rel), read_text(dir / rel)) << rel;
  }
  // The CDN file travelled in the index and was fetched again, not packed.
  EXPECT_EQ(cdn.hits("/data/mod/1.0/fast.jar"), 2);
  // The same hashes through hash_files.
  const Json a = call("hash_files", {{"instanceId", "src00001"}, {"folder", "mods"}}).value;
  const Json b = call("hash_files", {{"instanceId", "dst00001"}, {"folder", "mods"}}).value;
  // Sets of the dumped items are compared, so the order in which hash_files walks each folder does
  // not matter.
  std::set<std::string> sa, sb;
  for (const auto& x : a) sa.insert(x.dump());
  for (const auto& x : b) sb.insert(x.dump());
  EXPECT_EQ(sa, sb);
}

TEST(MrpackRules, ARepeatedMemberOfAnEntryIsRefused) {
  // A JSON object keeps one value for a name, so after parsing the second "file" could no longer
  // be seen. The parser therefore notes repeats in this list, and Args carries them to the
  // decoder, which refuses the entry that has one.
  std::vector<std::string> duplicates;
  const Json args = parse_json(
      R"({"entries": [{"file": "a.jar", "folder": "mods", "url": ""}, {"file": "a.jar", "folder": "mods", "url": "", "file": "b.jar"}]})",
      duplicates);
  const Args decoded("export_mrpack", args, duplicates);
  try {
    (void)decode_export_entries(decoded);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.text(), "invalid args `entries` for command `export_mrpack`: duplicate field `file`");
  }
}

// The export and the install share one set of caps: an export over any of them fails naming the
// cause and leaves no archive; one just within all of them is saved, and the install with the same
// caps takes it whole. (Small caps stand in for the real ones here.)
TEST_F(MrpackExport, ExportAndInstallShareTheirCaps) {
  const fs::path dir = inst("cap00001");
  const std::string listed = noise(1'000, 21);
  cdn_routes.file("/data/listed.jar", listed);
  write_text(dir / "mods/listed.jar", listed);
  write_text(dir / "mods/own.jar", noise(1'000, 22));
  // The length is chosen so that the files add up to a round sum: 1,000 for each jar, 394 here and
  // 6 for "fov:70" make 2,400. Changing any of these files means changing the caps below as well.
  write_text(dir / "config/c.toml", noise(394, 23));
  write_text(dir / "options.txt", "fov:70");
  // The qualified name is needed: inside this namespace, plain MrpackExport is the test fixture
  // and not the request type.
  const qm::MrpackExport request{"cap00001",
                                 "Caps",
                                 "1.21",
                                 "Vanilla",
                                 {{"listed.jar", "mods", cdn.url("/data/listed.jar")}, {"own.jar", "mods", ""}}};
  const fs::path exports = home.data() / "exports";
  const fs::path saved = exports / "Caps.mrpack";
  // Gives the archive's path on success and the message on failure. The "error: " in front keeps
  // the two apart, so no message can be taken for a path.
  const auto export_with = [&](const ModpackLimits& limits) -> std::string {
    try {
      return build_mrpack(request, {}, limits);
    } catch (const Error& e) {
      return "error: " + e.text();
    }
  };
  int installs = 0;
  const auto install_with = [&](const ModpackLimits& limits) -> std::string {
    // Each call gets a new instance and a new address, so an earlier result cannot help a later
    // one. The first is cap10001, the id the comparison of the files below relies on.
    const std::string id = "cap1000" + std::to_string(++installs);
    cdn_routes.file("/packs/" + id + ".mrpack", read_text(saved));
    PackInstallOptions options = default_pack_install_options();
    options.limits = limits;
    try {
      (void)install_modpack(
          id, cdn.url("/packs/" + id + ".mrpack"), [](auto, auto, auto) {}, options);
      return "";
    } catch (const Error& e) {
      return e.text();
    }
  };

  // Each file (1,000 bytes) and all of them (2,400 bytes) just within the caps; the index and the
  // pack file exactly as large as the caps allow.
  ModpackLimits exact;
  exact.files = {1'000, 2'400};
  // This first export runs with the default caps for the archive and the index, only to learn how
  // large both come out. The caps are then set to exactly those sizes, and the second export must
  // still pass, which shows that a size equal to the cap is allowed.
  ASSERT_EQ(export_with(exact), path_to_string(saved));
  exact.archive = fs::file_size(saved);
  for (const auto& [n, d] : read_zip(saved)) {
    if (n == "modrinth.index.json") exact.index = d.size();
  }
  ASSERT_EQ(export_with(exact), path_to_string(saved));
  ASSERT_EQ(install_with(exact), "");
  for (const char* rel : {"mods/listed.jar", "mods/own.jar", "config/c.toml", "options.txt"}) {
    EXPECT_EQ(read_text(inst("cap10001") / rel), read_text(dir / rel)) << rel;
  }
  // The same pack with a cap one byte smaller is refused by the install as by the export.
  ModpackLimits smaller = exact;
  smaller.archive -= 1;
  EXPECT_NE(install_with(smaller), "");
  // The rows below expect the exports folder to be empty after a failure, so the good archive has
  // to go first.
  fs::remove(saved);

  struct Row {
    const char* name;
    const char* file;  // written with `size` bytes for this row, then removed again
    std::size_t size;
    ModpackLimits limits;
    std::string error;
  };
  // Takes the cap to lower as a pointer to a member, so one helper makes both the index case and
  // the archive case: the exact caps with that single one reduced by a byte.
  const auto less = [&](std::uint64_t ModpackLimits::*cap) {
    ModpackLimits l = exact;
    l.*cap -= 1;
    return l;
  };
  // With 1 MiB for the archive and the index, the rows about files can fail only through the file
  // caps, not because one more byte also makes the pack or its index larger.
  ModpackLimits roomy = exact;
  roomy.archive = roomy.index = 1 << 20;
  // A jar of 1,001 bytes also lifts the sum to 2,401, so those rows break both file caps, and the
  // message about the single file has to win. The row "all files" adds one byte in a new file,
  // which leaves each file within its cap and only the sum over it.
  const Row rows[] = {
      {"packed file", "mods/own.jar", 1'001, roomy, "mods/own.jar is too large for a modpack (more than 1000 bytes)"},
      {"listed file", "mods/listed.jar", 1'001, roomy,
       "mods/listed.jar is too large for a modpack (more than 1000 bytes)"},
      {"options", "options.txt", 1'001, roomy, "options.txt is too large for a modpack (more than 1000 bytes)"},
      {"all files", "config/more.toml", 1, roomy,
       "The chosen files are too large for one modpack (more than 2400 bytes in all)"},
      {"index", nullptr, 0, less(&ModpackLimits::index),
       "The modpack's list of files (modrinth.index.json) is too large (more than " + std::to_string(exact.index - 1) +
           " bytes)"},
      {"pack file", nullptr, 0, less(&ModpackLimits::archive),
       "The pack file is larger than " + std::to_string(exact.archive - 1) + " bytes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string before;
    if (row.file != nullptr) {
      // An empty string stands for a file that did not exist before, which here is only
      // config/more.toml. The end of the loop removes such a file and writes the others back, so
      // the next row starts again from 2,400 bytes.
      before = fs::exists(dir / row.file) ? read_text(dir / row.file) : "";
      write_text(dir / row.file, noise(row.size, 24));
    }
    EXPECT_EQ(export_with(row.limits), "error: " + row.error);
    EXPECT_TRUE(fs::is_empty(exports));
    if (row.file != nullptr && before.empty()) fs::remove(dir / row.file);
    if (row.file != nullptr && !before.empty()) write_text(dir / row.file, before);
  }
  // Shows that the rows left the instance as it was: had a file stayed changed, the exact caps
  // would no longer fit.
  EXPECT_EQ(export_with(exact), path_to_string(saved));
}

#ifndef _WIN32  // sparse files
// Through the commands with the real caps: a file over 1 GiB, files over 4 GiB in all, or an index
// over 64 MiB fail the export before anything is read (the files are sparse and take no room), and
// no archive is left.
TEST_F(MrpackExport, FilesOverTheRealCapsFailTheExport) {
  const fs::path dir = inst("real0001");
  // One byte over the cap of 1 GiB. A sparse file has this length without taking the room on disk,
  // and where the file system cannot do that the test is skipped.
  if (!make_sparse_file(dir / "mods" / "big.jar", (1ULL << 30) + 1))
    GTEST_SKIP() << "this file system makes no sparse files";
  const auto run = [&](const Json& entries) {
    return error_of(export_pack(
        {{"instanceId", "real0001"}, {"name", "Real"}, {"mc", "1.21"}, {"loader", "Vanilla"}, {"entries", entries}}));
  };
  const std::string big_error = "mods/big.jar is too large for a modpack (more than 1073741824 bytes)";
  EXPECT_EQ(run(Json::array({{{"file", "big.jar"}, {"folder", "mods"}, {"url", ""}}})), big_error);
  // The same file with a CDN address would only be listed and not packed, but it is refused with
  // the same message. The install has the cap for downloaded files too.
  EXPECT_EQ(run(Json::array({{{"file", "big.jar"}, {"folder", "mods"}, {"url", cdn.url("/data/big.jar")}}})),
            big_error);

  Json four = Json::array();
  for (int i = 0; i < 4; ++i) {
    const std::string name = "r" + std::to_string(i) + ".jar";
    // Each file is exactly at the cap for one file, and the four together are exactly
    // 4,294,967,296 bytes, the cap for the pack. The six bytes of options.txt written below are
    // what goes over.
    ASSERT_TRUE(make_sparse_file(dir / "mods" / name, 1ULL << 30));
    four.push_back({{"file", name}, {"folder", "mods"}, {"url", ""}});
  }
  write_text(dir / "options.txt", "fov:70");
  EXPECT_EQ(run(four), "The chosen files are too large for one modpack (more than 4294967296 bytes in all)");

  write_text(dir / "mods" / "small.jar", "small");
  // The address alone is longer than 64 MiB, so the index must be too, although the file it
  // describes has five bytes.
  const std::string long_url = cdn.url("/data/") + std::string(64 << 20, 'a');
  EXPECT_EQ(run(Json::array({{{"file", "small.jar"}, {"folder", "mods"}, {"url", long_url}}})),
            "The modpack's list of files (modrinth.index.json) is too large (more than 67108864 bytes)");
  EXPECT_TRUE(fs::is_empty(home.data() / "exports"));
}

// Names the install would refuse (Windows cannot hold them) or pass over (".." inside a name, the
// program's own temporary names) are left out of the export and named; what is saved installs.
TEST_F(MrpackExport, NamesTheInstallWouldNotTakeAreLeftOutAndNamed) {
  const fs::path dir = inst("nam00001");
  // Eleven files, of which only the two named "ok" can be packed. File systems outside Windows
  // accept such names, which is why this test stands in the part that is not built there.
  for (const char* rel :
       {"mods/ok.jar", "mods/a?.jar", "mods/CON.jar", "mods/end.", "mods/x.qm-1-deadbeef-0.part", "mods/cdn|.jar",
        "config/ok.toml", "config/a..b.toml", "config/x:y.toml", "config/s\\z.toml", "config/bad<dir/inner.toml"}) {
    // Each file contains its own path, so the comparison after the install shows that the right
    // file arrived in the right place.
    write_text(dir / rel, rel);
  }
  Json entries = Json::array();
  for (const char* file : {"ok.jar", "a?.jar", "CON.jar", "end.", "x.qm-1-deadbeef-0.part"})
    entries.push_back({{"file", file}, {"folder", "mods"}, {"url", ""}});
  entries.push_back({{"file", "cdn|.jar"}, {"folder", "mods"}, {"url", cdn.url("/data/cdn.jar")}});
  const Reply r = export_pack(
      {{"instanceId", "nam00001"}, {"name", "Names"}, {"mc", "1.21"}, {"loader", "Vanilla"}, {"entries", entries}});
  ASSERT_EQ(error_of(r), "");
  EXPECT_EQ(packed("Names.mrpack"),
            (std::vector<std::string>{"overrides/mods/ok.jar", "overrides/config/ok.toml", "modrinth.index.json"}));
  const std::vector<std::string> said = progress();
  ASSERT_EQ(said.size(), 1u);
  // The nine are five from mods and four from config. The jar with a CDN address is named without
  // "overrides/", because it would have stood in the index and not among the packed files. For
  // "bad<dir" the folder is reported, not the file in it, since nothing below that name could be
  // unpacked.
  for (const char* part :
       {"Left out 9 files that could not be unpacked again: ",
        "The archive entry overrides/mods/a?.jar has a character Windows does not allow in file names",
        "The archive entry overrides/mods/CON.jar uses a name Windows keeps for a device",
        "The archive entry overrides/mods/end. has a name part ending in a dot or blank, which Windows drops",
        "The archive entry overrides/mods/x.qm-1-deadbeef-0.part has a name Quillmora keeps for its own temporary "
        "files",
        "The archive entry mods/cdn|.jar has a character Windows does not allow in file names",
        "The archive entry overrides/config/a..b.toml has \"..\" in a name, which a modpack install leaves out",
        "The archive entry overrides/config/x:y.toml points outside the instance folder",
        "The archive entry overrides/config/s\\z.toml has a character Windows does not allow in file names",
        "The archive entry overrides/config/bad<dir has a character Windows does not allow in file names"}) {
    EXPECT_NE(said[0].find(part), std::string::npos) << part << "\n" << said[0];
  }
  // The other half of the rule: what is left after dropping those names must pass the install's
  // own checks.
  cdn_routes.file("/packs/names.mrpack", read_text(r.value.get<std::string>()));
  ASSERT_EQ(error_of(install("nam00002", cdn.url("/packs/names.mrpack"))), "");
  EXPECT_EQ(read_text(inst("nam00002") / "mods/ok.jar"), "mods/ok.jar");
  EXPECT_EQ(read_text(inst("nam00002") / "config/ok.toml"), "config/ok.toml");
}
#endif

// A game or loader version the install would refuse fails the export before anything is written.
TEST_F(MrpackExport, VersionsTheInstallRefusesFailTheExport) {
  fs::create_directories(inst("ver00001"));
  // The loader's version contains a blank, so the lookup itself goes well and the refusal has to
  // come from checking the answer.
  meta_routes.file("/v2/versions/loader/1.21", R"([{"loader":{"stable":true,"version":"0.16 beta"}}])");
  const auto run = [&](const std::string& mc, const std::string& loader) {
    return error_of(export_pack(
        {{"instanceId", "ver00001"}, {"name", "V"}, {"mc", mc}, {"loader", loader}, {"entries", Json::array()}}));
  };
  EXPECT_EQ(run("1.21 pre", "Vanilla"), "The Minecraft version is not valid: 1.21 pre");
  EXPECT_EQ(run("../1.21", "Vanilla"), "The Minecraft version is not valid: ../1.21");
  EXPECT_EQ(run("", "Vanilla"), "The Minecraft version is not valid: ");
  EXPECT_EQ(run("1.21", "Fabric"), "The Fabric loader version is not valid: 0.16 beta");
  // The three refused game versions were exported as Vanilla and needed no lookup, so the one
  // request is that of the Fabric case. The exports folder must not even have been created, since
  // the versions are checked before anything is written.
  EXPECT_EQ(meta.hits("/v2/versions/loader/1.21"), 1);
  EXPECT_FALSE(fs::exists(home.data() / "exports"));
}

}  // namespace
}  // namespace qm::test
