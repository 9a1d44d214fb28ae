// Content files: verified installs from the fake CDN, switching files off and on and the SHA-1 listing compared with
// sha1sum.
#include <map>
#include <set>
#include <thread>

#include "content/content_files.hpp"
#include "content_fakes.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "download/sha1.hpp"
#include "support/links.hpp"
#include "support/wine.hpp"

namespace qm::test {
namespace {

std::string sha512_hex(std::string_view data) { return digest_hex<Sha512>(data); }

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class ContentFiles : public ContentFakes {
 protected:
  Json mod_args(const std::string& path, const std::string& filename, const Json& sha512 = nullptr) {
    return Json{{"instanceId", "inst1"},
                {"folder", "mods"},
                {"url", cdn.url(path)},
                {"filename", filename},
                {"sha512", sha512}};
  }
  [[nodiscard]] fs::path mods() const { return inst("inst1") / "mods"; }
  // No ".part" file is left in the mods folder.
  [[nodiscard]] bool no_part_files() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(mods(), ec)) {
      if (e.path().extension() == ".part") return false;
    }
    return true;
  }
};

TEST_F(ContentFiles, InstallModWritesTheVerifiedFile) {
  const std::string body = noise(300'000, 1);
  cdn_routes.file("/data/a/sodium.jar", body);
  // With the digest in either case, and without one.
  for (const Json& digest : {Json(sha512_hex(body)), Json(upper(sha512_hex(body))), Json(nullptr)}) {
    const Reply r = call("install_mod", mod_args("/data/a/sodium.jar", "sodium.jar", digest));
    ASSERT_EQ(error_of(r), "") << digest;
    EXPECT_EQ(r.value, Json(nullptr));
    EXPECT_EQ(read_text(mods() / "sodium.jar"), body);
  }
  EXPECT_TRUE(no_part_files());
  const auto req = cdn.requests().back();
  EXPECT_EQ(req.get_header_value("User-Agent"), "Quillmora/0.5.0");
}

// An install that fails on a file of the instance names it as the player knows it ("mods/x.jar"),
// never by the data folder's whole path: here a folder stands where the jar goes.
TEST_F(ContentFiles, InstallErrorsNameTheInstanceFileFromInside) {
  const std::string jar = noise(2'000, 5);
  cdn_routes.file("/data/a/x.jar", jar);
  const fs::path picked = home.root() / "picked" / "x.jar";
  write_text(picked, jar);
  const Json index = {{"formatVersion", 1},
                      {"game", "minecraft"},
                      {"versionId", "1"},
                      {"name", "P"},
                      {"dependencies", {{"minecraft", "1.20.1"}}},
                      {"files",
                       {{{"path", "mods/x.jar"},
                         {"downloads", {cdn.url("/data/a/x.jar")}},
                         {"hashes", {{"sha1", digest_hex<Sha1>(jar)}}},
                         {"fileSize", jar.size()}}}}};
  const fs::path pack = home.root() / "p.mrpack";
  make_zip(pack, {{"modrinth.index.json", index.dump()}});
  cdn_routes.file("/packs/p.mrpack", read_text(pack));
  const struct {
    const char* command;
    Json args;
    const char* shown;  // the error's beginning, the system's own text after it
  } rows[] = {
      {"install_mod", mod_args("/data/a/x.jar", "x.jar"), "mods/x.jar: "},
      {"import_file", {{"instanceId", "inst1"}, {"folder", "mods"}, {"path", path_to_string(picked)}}, "mods/x.jar: "},
      {"install_mrpack",
       {{"instanceId", "inst1"}, {"url", cdn.url("/packs/p.mrpack")}},
       "Could not download mods/x.jar (mods/x.jar: "},
  };
  fs::create_directories(mods() / "x.jar" / "inside");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    const std::string error = error_of(call(r.command, r.args));
    EXPECT_TRUE(error.starts_with(r.shown)) << error;
    EXPECT_EQ(error.find(path_to_string(home.data())), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(mods() / "x.jar" / "inside"));
  }
}

// A name near the system's 255-byte limit still downloads: its temporary name is shortened.
TEST_F(ContentFiles, InstallModOfALongNameStaysUnderTheNameLimit) {
  cdn_routes.file("/data/a/long.jar", "long");
  const std::string name = std::string(251, 'l') + ".jar";
  ASSERT_EQ(error_of(call("install_mod", mod_args("/data/a/long.jar", name, sha512_hex("long")))), "");
  EXPECT_EQ(read_text(mods() / name), "long");
  EXPECT_TRUE(no_part_files());
}

TEST_F(ContentFiles, WrongHashWritesNothingAndKeepsTheOldFile) {
  cdn_routes.file("/data/a/x.jar", "new bytes");
  write_text(mods() / "x.jar", "old bytes");
  for (const Json& digest : {Json(sha512_hex("other")), Json("")}) {
    EXPECT_EQ(error_of(call("install_mod", mod_args("/data/a/x.jar", "x.jar", digest))),
              "Checksum mismatch - download was corrupted");
  }
  EXPECT_EQ(read_text(mods() / "x.jar"), "old bytes");
  EXPECT_TRUE(no_part_files());
}

TEST_F(ContentFiles, SecondInstallOfTheSameFileReplacesIt) {
  cdn_routes.file("/data/a/x.jar", "first");
  ASSERT_EQ(error_of(call("install_mod", mod_args("/data/a/x.jar", "x.jar", sha512_hex("first")))), "");
  cdn_routes.file("/data/a/x.jar", "second");
  ASSERT_EQ(error_of(call("install_mod", mod_args("/data/a/x.jar", "x.jar", sha512_hex("second")))), "");
  EXPECT_EQ(read_text(mods() / "x.jar"), "second");
  // Two at once on one target take turns and leave one whole file.
  std::vector<Reply> replies(2);
  std::vector<std::jthread> both;
  for (auto& r : replies) both.emplace_back([&] { r = call("install_mod", mod_args("/data/a/x.jar", "x.jar")); });
  both.clear();
  for (const auto& r : replies) EXPECT_EQ(error_of(r), "");
  EXPECT_EQ(read_text(mods() / "x.jar"), "second");
  EXPECT_TRUE(no_part_files());
}

// "onlyNew": an install that replaces nothing and says whether it made the file, so that an undo
// removes only what its own run made. A file already there (another instance's in a shared folder,
// one the player dropped in) is taken when it holds the same bytes, judged before any request when
// the digest is given and after the download otherwise; other bytes keep the name taken.
TEST_F(ContentFiles, AnInstallOfNewFilesOnlyNeverReplacesAndSaysWhatItMade) {
  const std::string body = noise(50'000, 7);
  cdn_routes.file("/data/a/x.jar", body);
  const std::string taken = "Another file named x.jar is already in the mods folder: Quillmora does not replace it";
  const struct {
    const char* what;
    std::optional<std::string> there;  // the file in the folder before the call
    bool digest;                       // the call gives the SHA-512
    Json reply;
    const char* error;
    int requests;
  } rows[] = {
      {"nothing there", std::nullopt, true, true, "", 1},
      {"nothing there, no digest", std::nullopt, false, true, "", 1},
      {"the same file", body, true, false, "", 0},
      {"the same file, no digest", body, false, false, "", 1},
      {"another file", "the player's own jar", true, nullptr, taken.c_str(), 0},
      {"another file, no digest", "the player's own jar", false, nullptr, taken.c_str(), 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(mods());
    if (row.there) write_text(mods() / "x.jar", *row.there);
    Json args = mod_args("/data/a/x.jar", "x.jar", row.digest ? Json(sha512_hex(body)) : Json(nullptr));
    args["onlyNew"] = true;
    const int before = cdn.hits("/data/a/x.jar");
    const Reply r = call("install_mod", args);
    EXPECT_EQ(error_of(r), row.error);
    if (!*row.error) {
      EXPECT_EQ(r.value, row.reply);
    }
    EXPECT_EQ(cdn.hits("/data/a/x.jar") - before, row.requests);
    EXPECT_EQ(read_text(mods() / "x.jar"), row.there.value_or(body));
    EXPECT_TRUE(no_part_files());
  }
  // Two at once for one name: one made the file, the other says it found it.
  fs::remove_all(mods());
  Json args = mod_args("/data/a/x.jar", "x.jar");
  args["onlyNew"] = true;
  std::vector<Reply> replies(2);
  {
    std::vector<std::jthread> both;
    for (auto& r : replies) both.emplace_back([&] { r = call("install_mod", args); });
  }
  std::multiset<Json> made;
  for (const auto& r : replies) {
    EXPECT_EQ(error_of(r), "");
    made.insert(r.value);
  }
  EXPECT_EQ(made, (std::multiset<Json>{false, true}));
  EXPECT_EQ(read_text(mods() / "x.jar"), body);
  EXPECT_TRUE(no_part_files());
}

// A file that is a link is refused by name before anything is fetched; what it leads to stays.
TEST_F(ContentFiles, InstallOntoALinkedFileIsRefusedBeforeAnyRequest) {
  cdn_routes.file("/data/a/x.jar", "new");
  const fs::path outside_file = home.root() / "outside" / "kept.jar";
  write_text(outside_file, "kept");
  fs::create_directories(mods());
  test::make_link(outside_file, mods() / "x.jar");
  EXPECT_EQ(error_of(call("install_mod", mod_args("/data/a/x.jar", "x.jar"))),
            "x.jar is a link to another place: Quillmora does not follow it");
  EXPECT_EQ(cdn.hits("/data/a/x.jar"), 0);
  EXPECT_TRUE(test::is_link(mods() / "x.jar"));
  EXPECT_EQ(read_text(outside_file), "kept");
  EXPECT_TRUE(no_part_files());
  test::remove_link(mods() / "x.jar");
}

TEST_F(ContentFiles, RedirectsStayOnTheCdn) {
  other_routes.file("/evil.jar", "evil");
  cdn_routes.redirect("/data/away.jar", other.url("/evil.jar"));
  cdn_routes.file("/data/real.jar", "real");
  cdn_routes.redirect("/data/moved.jar", "/data/real.jar");
  EXPECT_EQ(error_of(call("install_mod", mod_args("/data/away.jar", "a.jar"))),
            "Download failed: " + cdn.url("/data/away.jar") + ": redirected to an address that is not allowed");
  EXPECT_FALSE(fs::exists(mods() / "a.jar"));
  EXPECT_EQ(other.hits("/evil.jar"), 0);
  // A redirect within the CDN is followed.
  ASSERT_EQ(error_of(call("install_mod", mod_args("/data/moved.jar", "b.jar"))), "");
  EXPECT_EQ(read_text(mods() / "b.jar"), "real");
  // A Location with another scheme is refused, not read as a path on the CDN.
  cdn_routes.file("/data/ftp:/x.jar", "on the cdn");
  cdn_routes.redirect("/data/scheme.jar", "ftp:/x.jar");
  EXPECT_EQ(error_of(call("install_mod", mod_args("/data/scheme.jar", "s.jar"))),
            "Download failed: " + cdn.url("/data/scheme.jar") + ": redirected to an address that is not allowed");
  EXPECT_EQ(cdn.hits("/data/ftp:/x.jar"), 0);
  // A Location that climbs out of the CDN's path is refused too.
  cdn_routes.redirect("/data/up.jar", "/data/../paste/1/log");
  EXPECT_NE(error_of(call("install_mod", mod_args("/data/up.jar", "u.jar"))), "");
  EXPECT_FALSE(fs::exists(mods() / "u.jar"));
  // A loop ends.
  cdn_routes.redirect("/data/loop.jar", "/data/loop.jar");
  EXPECT_EQ(error_of(call("install_mod", mod_args("/data/loop.jar", "c.jar"))),
            "Download failed: " + cdn.url("/data/loop.jar") + ": Too Many Redirects");
}

TEST_F(ContentFiles, StalledServerTimesOut) {
  cdn_routes.on("/data/slow.jar", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        sink.write("abc", 3);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return sink.is_writable();
    });
  });
  HttpSettings s = mod_download_settings();
  s.read_timeout = std::chrono::seconds(1);
  const auto start = std::chrono::steady_clock::now();
  try {
    install_mod({"inst1", "mods", cdn.url("/data/slow.jar"), "slow.jar", std::nullopt}, s);
    ADD_FAILURE() << "no time-out";
  } catch (const Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Download failed: ")) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_FALSE(fs::exists(mods() / "slow.jar"));
  EXPECT_TRUE(no_part_files());
  // The command's own settings have both time-outs.
  EXPECT_EQ(mod_download_settings().connect_timeout, std::chrono::seconds(15));
  EXPECT_EQ(mod_download_settings().read_timeout, std::chrono::seconds(30));
}

TEST_F(ContentFiles, InstallRefusalsComeBeforeAnyRequest) {
  const std::string prefix = cdn.url("/");
  struct Row {
    Json args;
    std::string error;
  };
  const std::vector<Row> rows{
      {{{"instanceId", "inst1"}, {"folder", "mods"}, {"url", prefix + "x"}, {"filename", "../x.jar"}},
       "invalid name: ../x.jar"},
      {{{"instanceId", "inst1"}, {"folder", "config"}, {"url", prefix + "x"}, {"filename", "x.jar"}}, "invalid folder"},
      {{{"instanceId", "inst1"},
        {"folder", "mods"},
        {"url", prefix.substr(0, prefix.size() - 1)},
        {"filename", "x.jar"}},
       "Refusing to download from an untrusted address"},
      {{{"instanceId", "inst1"}, {"folder", "mods"}, {"url", upper(prefix) + "x"}, {"filename", "x.jar"}},
       "Refusing to download from an untrusted address"},
      {{{"instanceId", "inst1"}, {"folder", "mods"}, {"url", other.url("/gh/x.jar")}, {"filename", "x.jar"}},
       "Refusing to download from an untrusted address"},
      {{{"instanceId", "a/b"}, {"folder", "mods"}, {"url", prefix + "x"}, {"filename", "x.jar"}}, "invalid name: a/b"},
  };
  // After the prefix: no dot segment (also spelt %2e), no backslash (also spelt %5c), no control
  // character or blank.
  for (const char* rest : {"../paste/1/log", "data/%2e%2E/paste", "data/./x.jar", "data/.%2e/x", "data\\..\\x",
                           "data%5c..%5Cx", "data/%5cx.jar", "data/x.jar\r\nX-Evil: 1", "data/a b.jar", ".."}) {
    EXPECT_EQ(
        error_of(call("install_mod",
                      {{"instanceId", "inst1"}, {"folder", "mods"}, {"url", prefix + rest}, {"filename", "x.jar"}})),
        "Refusing to download from an untrusted address")
        << rest;
  }
  for (const auto& row : rows) EXPECT_EQ(error_of(call("install_mod", row.args)), row.error) << row.args;
  EXPECT_EQ(cdn.total_hits(), 0);
  EXPECT_FALSE(fs::exists(mods()));

  EXPECT_EQ(error_of(call("install_mod", mod_args("/missing.jar", "m.jar"))),
            "Download failed: " + cdn.url("/missing.jar") + ": status code 404");
}

TEST_F(ContentFiles, ToggleMod) {
  struct Row {
    std::string file;
    bool enable;
    std::string reply;
  };
  const std::vector<Row> rows{
      {"a.jar", false, "a.jar.disabled"},          {"a.jar.disabled", true, "a.jar"},          {"b.jar", true, "b.jar"},
      {"c.jar.disabled", false, "c.jar.disabled"}, {"x.jar.DISABLED", true, "x.jar.DISABLED"},
  };
  for (const auto& row : rows) {
    write_text(mods() / row.file, row.file);
    const Reply r = call("toggle_mod",
                         {{"instanceId", "inst1"}, {"folder", "mods"}, {"filename", row.file}, {"enable", row.enable}});
    ASSERT_EQ(error_of(r), "") << row.file;
    EXPECT_EQ(r.value, Json(row.reply));
    EXPECT_EQ(read_text(mods() / row.reply), row.file);
  }
  // A missing file that would keep its name is no error; one that would be renamed is.
  EXPECT_EQ(
      call("toggle_mod", {{"instanceId", "inst1"}, {"folder", "mods"}, {"filename", "gone.jar"}, {"enable", true}})
          .value,
      Json("gone.jar"));
  EXPECT_NE(error_of(call("toggle_mod",
                          {{"instanceId", "inst1"}, {"folder", "mods"}, {"filename", "gone.jar"}, {"enable", false}})),
            "");
}

TEST_F(ContentFiles, EnablingNextToAnEnabledCopyIsRefused) {
  write_text(mods() / "a.jar", "enabled copy");
  write_text(mods() / "a.jar.disabled", "disabled copy");
  EXPECT_EQ(
      error_of(call("toggle_mod",
                    {{"instanceId", "inst1"}, {"folder", "mods"}, {"filename", "a.jar.disabled"}, {"enable", true}})),
      "A file named a.jar already exists");
  EXPECT_EQ(read_text(mods() / "a.jar"), "enabled copy");
  EXPECT_EQ(read_text(mods() / "a.jar.disabled"), "disabled copy");
  // A file named only ".disabled" has no name to switch on to.
  write_text(mods() / ".disabled", "bare");
  EXPECT_EQ(error_of(call("toggle_mod",
                          {{"instanceId", "inst1"}, {"folder", "mods"}, {"filename", ".disabled"}, {"enable", true}})),
            "A file named only .disabled has no name to switch on to");
  EXPECT_EQ(read_text(mods() / ".disabled"), "bare");
}

TEST_F(ContentFiles, RemoveModRemovesLinksAsLinksAlsoOneToNothing) {
  write_text(mods() / "real.jar", "real");
  const fs::path shared = home.root() / "shared" / "sodium.jar";
  write_text(shared, "the other instance's mod");
  // (Wine shows a host link that leads nowhere as no entry at all: that one cannot be made there.)
  const bool dangling = !test::under_wine();
  if (dangling) test::make_link(mods() / "gone-target.jar", mods() / "dangling.jar");
  test::make_link(shared, mods() / "sodium.jar");
  const auto remove = [&](const std::string& name) {
    return call("remove_mod", {{"instanceId", "inst1"}, {"folder", "mods"}, {"filename", name}});
  };
  // A link that leads nowhere (a shared drive unplugged) goes as the link: the mod does not load
  // again once the drive is back.
  if (dangling) {
    EXPECT_EQ(error_of(remove("dangling.jar")), "");
    EXPECT_FALSE(platform::entry_info(mods() / "dangling.jar").has_value());
    EXPECT_FALSE(fs::exists(mods() / "gone-target.jar"));
  }
  // A link to a file goes as the link; the file it leads to stays.
  EXPECT_EQ(error_of(remove("sodium.jar")), "");
  EXPECT_FALSE(test::is_link(mods() / "sodium.jar"));
  EXPECT_EQ(read_text(shared), "the other instance's mod");
  EXPECT_EQ(error_of(remove("real.jar")), "");
  EXPECT_FALSE(fs::exists(mods() / "real.jar"));
}

TEST_F(ContentFiles, HashFilesMatchesSha1sum) {
  std::map<std::string, std::string> files{
      {"empty.jar", ""}, {"small.jar", "hello"}, {"big.jar", noise(3'000'000, 7)}, {"ünï code.jar", noise(1000, 8)}};
  for (int i = 0; i < 20; ++i) files["m" + std::to_string(i) + ".jar"] = noise(10'000 + i * 977, i);
  for (const auto& [name, data] : files) write_text(mods() / utf8_path(name), data);
  fs::create_directories(mods() / "sub");

  const Reply r = call("hash_files", {{"instanceId", "inst1"}, {"folder", "mods"}});
  ASSERT_EQ(error_of(r), "");
  std::map<std::string, Json> got;
  for (const auto& item : r.value) got[item["file"].get<std::string>()] = item;
  ASSERT_EQ(got.size(), files.size());
  for (const auto& [name, data] : files) {
    ASSERT_TRUE(got.contains(name)) << name;
    EXPECT_EQ(got[name]["sha1"], Json(reference_sha1(mods() / utf8_path(name)))) << name;
    EXPECT_EQ(got[name]["size"], Json(data.size())) << name;
  }
  // The listing order is the system's.
  std::vector<std::string> order;
  for (const auto& e : fs::directory_iterator(mods())) {
    if (got.contains(path_to_string(e.path().filename()))) order.push_back(path_to_string(e.path().filename()));
  }
  std::vector<std::string> replied;
  for (const auto& item : r.value) replied.push_back(item["file"].get<std::string>());
  EXPECT_EQ(replied, order);

  EXPECT_EQ(call("hash_files", {{"instanceId", "inst1"}, {"folder", "shaderpacks"}}).value, Json::array());
  EXPECT_EQ(error_of(call("hash_files", {{"instanceId", "inst1"}, {"folder", "saves"}})), "invalid folder");
}

// A mod the player linked in (shared with another instance) is hashed from where it leads, the
// size its file's; a link that leads nowhere is no file.
TEST_F(ContentFiles, HashFilesReadsThroughTheLinksThePlayerMade) {
  write_text(mods() / "small.jar", "hello");
  const fs::path shared = home.root() / "shared" / "other.jar";
  write_text(shared, "hello there");
  test::make_link(mods() / "small.jar", mods() / "link.jar");
  test::make_link(shared, mods() / "shared.jar");
  // Wine shows a host link that leads nowhere as no entry at all.
  if (!test::under_wine()) test::make_link(mods() / "nothing", mods() / "dangling.jar");
  const Reply r = call("hash_files", {{"instanceId", "inst1"}, {"folder", "mods"}});
  ASSERT_EQ(error_of(r), "");
  std::map<std::string, Json> by_file;
  for (const Json& h : r.value) by_file[h["file"].get<std::string>()] = h;
  ASSERT_EQ(by_file.size(), 3u) << r.value.dump();
  EXPECT_EQ(by_file["link.jar"]["sha1"], by_file["small.jar"]["sha1"]);
  EXPECT_EQ(by_file["link.jar"]["size"], 5);
  EXPECT_EQ(by_file["shared.jar"]["sha1"], digest_hex<Sha1>("hello there"));
  EXPECT_EQ(by_file["shared.jar"]["size"], 11);
  EXPECT_TRUE(test::is_link(mods() / "shared.jar"));
}

TEST_F(ContentFiles, HashFilesLooksAtSixHundredEntries) {
  for (int i = 0; i < 650; ++i) write_text(mods() / ("f" + std::to_string(i) + ".jar"), std::to_string(i));
  for (int i = 0; i < 50; ++i) fs::create_directories(mods() / ("d" + std::to_string(i)));
  const Reply r = call("hash_files", {{"instanceId", "inst1"}, {"folder", "mods"}});
  ASSERT_EQ(error_of(r), "");
  std::size_t files_among_first = 0;
  std::size_t looked = 0;
  for (const auto& e : fs::directory_iterator(mods())) {
    if (looked++ == 600) break;
    if (e.is_regular_file()) ++files_among_first;
  }
  EXPECT_EQ(r.value.size(), files_among_first);
  EXPECT_LE(r.value.size(), 600u);
}

TEST(ContentHelpers, HexAndCaseFolding) {
  EXPECT_EQ(hex_lower(std::string("\x00\x0f\xf0\xff", 4)), "000ff0ff");
  EXPECT_TRUE(equals_ignore_case("abcDEF09", "ABCdef09"));
  EXPECT_FALSE(equals_ignore_case("abc", "abcd"));
  EXPECT_FALSE(equals_ignore_case("\xc3\xa9", "\xc3\x89"));  // only ASCII letters fold
}

}  // namespace
}  // namespace qm::test
