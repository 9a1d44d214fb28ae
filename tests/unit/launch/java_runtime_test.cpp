/*
 * Runs ensure_java_runtime against a local fake server that serves an index, a manifest and the
 * runtime's files, then checks the disk, the progress rows, the request counts and the error
 * texts. The fixture keeps the manifest as JSON, as served text and as a SHA-1, and the server's
 * answers are built from those members at request time, so a test can change them between calls.
 * An edit of the JSON takes effect only after set_manifest(). Files and progress rows stay from
 * one run() to the next within a test, which is how reuse and repair are tested.
 */
#include "launch/java_runtime.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "launch/loader_checksum.hpp"
#include "loader_test_support.hpp"
#include "platform/platform.hpp"
#include "support/fake_server.hpp"

namespace qm {
namespace {

using loader_checksum::sha1_hex;

// Echoes its arguments, so a test can recognise it by its output as well as by its bytes.
constexpr std::string_view kJavaScript = "#!/bin/sh\necho fake java \"$@\"\n";

// A fake runtime service: the index names one component whose manifest lists a few files,
// among them entries that must never reach the disk.
class JavaRuntime : public test::TempHomeTest {
 protected:
  void SetUp() override {
    shared = home.data() / "shared";
    runtime = shared / "runtime" / "java-runtime-delta";
    srv.file("/files/java", std::string(kJavaScript));
    srv.file("/files/lib", "library bytes");
    srv.file("/files/evil", "must not land");
    // manifest_body is read at each request, so a test can swap the manifest while the server is
    // running.
    srv.get("/manifest.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest_body, "application/json");
    });
    srv.get(R"(/v1/products/java-runtime/.*)", [this](const httplib::Request&, httplib::Response& res) {
      res.status = index_status;
      res.set_content(index_body(), "application/json");
    });
    srv.start();
    manifest = Json::parse(R"({"files": {
      "bin": {"type": "directory"},
      "lib/deep": {"type": "directory"},
      "legal": {"type": "link", "target": "../x"},
      "nodl": {"type": "file", "size": 3},
      "../escape": {"type": "file", "downloads": {"raw": {"url": "EVIL"}}},
      "a..b": {"type": "file", "downloads": {"raw": {"url": "EVIL"}}},
      "/abs": {"type": "file", "downloads": {"raw": {"url": "EVIL"}}},
      "C:/drive": {"type": "directory"},
      "..dir": {"type": "directory"},
      "lib/nul\u0000.so": {"type": "file", "downloads": {"raw": {"url": "EVIL"}}},
      "nul\u0000dir": {"type": "directory"}
    }})");
    add_file("bin/java", "/files/java", kJavaScript, true);
    add_file("lib/deep/lib.so", "/files/lib", "library bytes", false);
    // Refused entries get an address that really answers, so one accepted by mistake would show up
    // in the hit count and on disk. contains() is asked first because operator[] would insert a
    // missing "downloads" key.
    for (auto& [key, entry] : manifest["files"].items()) {
      if (entry.contains("downloads") && entry["downloads"]["raw"]["url"] == "EVIL") {
        entry["downloads"]["raw"]["url"] = srv.url("/files/evil");
      }
    }
    set_manifest();
    test::point_endpoints(env, home.root(), {{"javaRuntimes", srv.url()}});
  }

  // The hash and size come from body, not from what the server holds at path, so an entry can also
  // name a path that is not served. An existing entry with the same key is replaced.
  void add_file(const std::string& key, const std::string& path, std::string_view body, bool executable) {
    manifest["files"][key] = {
        {"type", "file"},
        {"executable", executable},
        {"downloads", {{"raw", {{"url", srv.url(path)}, {"sha1", sha1_hex(body)}, {"size", body.size()}}}}}};
  }
  // Text and hash are taken from the same dump, so they agree. Call it after each change to
  // manifest, or the server goes on sending the old text.
  void set_manifest() {
    manifest_body = manifest.dump();
    manifest_sha1 = sha1_hex(manifest_body);
  }
  // The current platform gets one candidate for java-runtime-delta and none for "empty". The
  // windows-x64 list is empty, so on a platform with another name, reading the wrong section finds
  // no runtime. manifest_sha1 is inserted as it stands, which lets a test make it disagree with
  // manifest_body.
  std::string index_body() const {
    Json index = {
        {"windows-x64", {{"java-runtime-delta", Json::array()}}},
        {std::string(platform::java_runtime_platform()),
         {{"java-runtime-delta", {{{"manifest", {{"url", srv.url("/manifest.json")}, {"sha1", manifest_sha1}}}}}},
          {"empty", Json::array()}}}};
    return index.dump();
  }

  // Each call has its own HttpClient, so only the shared folder and the progress log carry over
  // between calls.
  fs::path run(const std::optional<std::string>& java_path = std::nullopt,
               const std::string& component = "java-runtime-delta") {
    HttpClient client;
    return ensure_java_runtime(client, shared, component, java_path, progress.sink());
  }
  // Returns the message of an Error, or "" on success. Other exception types pass through.
  std::string error_of(const std::optional<std::string>& java_path, const std::string& component) {
    try {
      (void)run(java_path, component);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }

  test::FakeServer srv;
  test::EnvGuard env;
  test::ProgressLog progress;
  fs::path shared;
  fs::path runtime;
  Json manifest;
  std::string manifest_body;
  std::string manifest_sha1;
  int index_status = 200;
};

TEST_F(JavaRuntime, DownloadsTheRuntimeOnceAndReusesIt) {
  const fs::path exe = run();
  EXPECT_EQ(exe, runtime / "bin" / platform::java_gui_executable());
  EXPECT_EQ(test::read_text(exe), kJavaScript);
  EXPECT_EQ(test::read_text(runtime / "lib" / "deep" / "lib.so"), "library bytes");
  EXPECT_EQ(test::read_text(runtime / ".quillmora-ok"), "ok");
  using Row = test::ProgressLog::Row;
  // The first row comes before the number of files is known. The total of 2 is bin/java and
  // lib/deep/lib.so; directories, the link, "nodl" and the refused names are not counted.
  EXPECT_EQ(progress.all(), (std::vector<Row>{{"java", 0, 1, "Preparing Java..."},
                                              {"java", 0, 2, "Downloading Java"},
                                              {"java", 2, 2, "Downloading Java"}}));

  // The downloaded launcher can be run.
  platform::SpawnOptions o{.program = exe, .args = {"-version"}, .capture_output = true};
  // Reading the file back would not reveal a missing execute permission; starting it does.
  const auto result = platform::wait_output(platform::spawn(o));
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.output, "fake java -version\n");

  // Nothing outside the runtime folder, nothing from links, drives or files without a download.
  EXPECT_EQ(srv.hits("/files/evil"), 0);
  // "../escape" joined to the runtime folder would land one level up, here.
  EXPECT_FALSE(fs::exists(shared / "runtime" / "escape"));
  EXPECT_FALSE(fs::exists(runtime / "a..b"));
  EXPECT_FALSE(fs::exists(runtime / "..dir"));
  // A system call takes a path only up to its first NUL, so "lib/nul\0.so" would appear as
  // "lib/nul".
  EXPECT_FALSE(fs::exists(runtime / "lib" / "nul"));
  EXPECT_FALSE(fs::exists(runtime / "nul"));
  EXPECT_FALSE(fs::exists(runtime / "C:"));
  EXPECT_FALSE(fs::exists(runtime / "legal"));
  EXPECT_FALSE(fs::exists(runtime / "nodl"));
  EXPECT_FALSE(fs::exists("/abs"));

  // An installed runtime is used without any request or progress.
  ASSERT_TRUE(test::wait_for([&] { return srv.hits("/files/lib") == 1; }));
  // Taken after the wait above, because a hit counted late would otherwise look like a request of
  // the second run.
  const int requests = srv.total_hits();
  progress.rows.clear();
  EXPECT_EQ(run(), exe);
  EXPECT_EQ(srv.total_hits(), requests);
  EXPECT_TRUE(progress.all().empty());
}

TEST_F(JavaRuntime, TwoLaunchesAtOnceShareOneDownload) {
  std::string first;
  // An exception leaving a thread function ends the whole program, so the thread calls error_of,
  // which turns an Error into text. first is read only after join().
  std::thread other([&] { first = error_of(std::nullopt, "java-runtime-delta"); });
  const std::string second = error_of(std::nullopt, "java-runtime-delta");
  other.join();
  EXPECT_EQ(first, "");
  EXPECT_EQ(second, "");
  ASSERT_TRUE(test::wait_for([&] { return srv.hits("/manifest.json") >= 1; }));
  EXPECT_EQ(srv.hits("/manifest.json"), 1);  // the second found the first one's runtime
  EXPECT_EQ(test::read_text(runtime / "bin" / "java"), kJavaScript);
}

TEST_F(JavaRuntime, MarkerAndExecutableAreBothNeeded) {
  const fs::path exe = run();
  ASSERT_TRUE(test::wait_for([&] { return srv.hits("/manifest.json") == 1; }));
  // Manifest requests so far. Each new preparation adds one: 2 after the executable is removed, 3
  // after the marker is removed.
  const int index_url_hits = 1;
  fs::remove(exe);
  EXPECT_EQ(run(), exe);  // marker without java: prepared again
  // (The fake counts a request just after answering it.)
  EXPECT_TRUE(test::wait_for([&] { return srv.hits("/manifest.json") == index_url_hits + 1; }));
  EXPECT_TRUE(test::wait_for([&] { return srv.hits("/files/java") == 2; }));
  EXPECT_EQ(srv.hits("/files/lib"), 1);  // present with its size: skipped

  fs::remove(runtime / ".quillmora-ok");
  EXPECT_EQ(run(), exe);  // java without marker: prepared again
  EXPECT_TRUE(test::wait_for([&] { return srv.hits("/manifest.json") == index_url_hits + 2; }));
  EXPECT_EQ(test::read_text(runtime / ".quillmora-ok"), "ok");
}

TEST_F(JavaRuntime, PlayersChoice) {
  const fs::path folder = home.root() / "my jdk";
  fs::create_directories(folder);
  // The file is empty and still accepted, so a chosen path is not run or inspected.
  const fs::path file = folder / "java";
  test::write_text(file, "");
  // An existing path (file or folder) is taken as it is, after trimming white space.
  EXPECT_EQ(run(file.string()), file);
  // Trimming covers the no-break space and the ideographic space, which take several bytes in
  // UTF-8. The blank inside "my jdk" stays.
  EXPECT_EQ(run(" \t" + folder.string() + "\u00a0\u3000\n"), folder);
  EXPECT_EQ(srv.total_hits(), 0);
  // A missing path names the trimmed text.
  EXPECT_EQ(error_of("  " + (folder / "nope").string() + "\u2003", "java-runtime-delta"),
            "The Java you selected was not found: " + (folder / "nope").string());
  // Only blanks: no choice, the launcher's own runtime is used.
  EXPECT_EQ(run(" \u00a0\t "), runtime / "bin" / platform::java_gui_executable());
}

TEST_F(JavaRuntime, FailureTexts) {
  const std::string index_url = srv.url(std::string(kJavaRuntimeIndexPath));
  // No such component, or an empty candidate list.
  EXPECT_EQ(error_of(std::nullopt, "jre-legacy"), "No Java runtime 'jre-legacy' is available for this PC");
  EXPECT_EQ(error_of(std::nullopt, "empty"), "No Java runtime 'empty' is available for this PC");
  // A component that is not one plain folder name never reaches the disk.
  EXPECT_EQ(error_of(std::nullopt, "../runtime"), "invalid name: ../runtime");
  EXPECT_EQ(error_of(std::nullopt, "a/b"), "invalid name: a/b");

  // The manifest must match the SHA-1 that the index gives for it.
  const std::string expected_sha1 = manifest_sha1;
  // A trailing space keeps the JSON valid, so only the comparison with the unchanged manifest_sha1
  // can reject it.
  manifest_body += " ";
  EXPECT_EQ(error_of(std::nullopt, "java-runtime-delta"),
            "Download failed (" + srv.url("/manifest.json") + "): checksum mismatch");
  EXPECT_FALSE(fs::exists(runtime / "bin" / "java"));

  // A manifest without a "files" object.
  for (const char* bad : {R"({"files": []})", R"([1, 2])", R"({})"}) {
    manifest_body = bad;
    // The hash is renewed so that the body passes the checksum and reaches the check of its
    // structure.
    manifest_sha1 = sha1_hex(manifest_body);
    EXPECT_EQ(error_of(std::nullopt, "java-runtime-delta"), "Bad Java manifest") << bad;
  }
  manifest_body = "{not json";
  manifest_sha1 = sha1_hex(manifest_body);
  EXPECT_TRUE(error_of(std::nullopt, "java-runtime-delta").starts_with("Failed to read JSON: ")) << manifest_body;

  // The index cannot be fetched.
  index_status = 503;
  // The address appears twice: once in the outer text and once in the reason inside it.
  EXPECT_EQ(error_of(std::nullopt, "java-runtime-delta"),
            "Download failed (" + index_url + "): " + index_url + ": status code 503");
}

TEST_F(JavaRuntime, DownloadWithoutTheExecutableLeavesTheMarker) {
  // The manifest stays valid, so the other file is downloaded and the marker written before the
  // missing executable is noticed. The marker alone therefore does not prove a usable runtime.
  manifest["files"].erase("bin/java");
  set_manifest();
  EXPECT_EQ(error_of(std::nullopt, "java-runtime-delta"), "Java download finished but javaw.exe is missing");
  EXPECT_EQ(test::read_text(runtime / ".quillmora-ok"), "ok");
  EXPECT_EQ(test::read_text(runtime / "lib" / "deep" / "lib.so"), "library bytes");

  // A file that cannot be downloaded fails with the batch's text, and writes no marker.
  fs::remove(runtime / ".quillmora-ok");
  // No handler serves /files/gone. The old marker had to be removed first, or the last check would
  // find that one.
  add_file("bin/java", "/files/gone", kJavaScript, true);
  set_manifest();
  const std::string text = error_of(std::nullopt, "java-runtime-delta");
  EXPECT_TRUE(text.starts_with("Could not download " + srv.url("/files/gone") + " (")) << text;
  EXPECT_FALSE(fs::exists(runtime / ".quillmora-ok"));
}

}  // namespace
}  // namespace qm
