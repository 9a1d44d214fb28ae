#pragma once
// A fake Modrinth CDN (and a second, foreign host) on 127.0.0.1 with the download prefixes
// pointed at them, and real zip files made with libzip for the modpack tests.
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>

#include "core/app.hpp"
#include "core/data_dir.hpp"
#include "core/json.hpp"
#include "download/sha1.hpp"
#include "support/fake_server.hpp"
#include "support/invoke.hpp"
#include "support/temp_data.hpp"

namespace qm::test {

// Writes a zip archive with these entries (names as given, deflated) through libzip.
inline void make_zip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
  int code = 0;
  zip_t* za = zip_open(path_to_string(file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(za, nullptr);
  for (const auto& [name, data] : entries) {
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  ASSERT_EQ(zip_close(za), 0);
}

// The entries of a zip archive, read back through libzip: name -> bytes.
inline std::vector<std::pair<std::string, std::string>> read_zip(const fs::path& file) {
  std::vector<std::pair<std::string, std::string>> out;
  int code = 0;
  zip_t* za = zip_open(path_to_string(file).c_str(), ZIP_RDONLY, &code);
  EXPECT_NE(za, nullptr) << file;
  if (za == nullptr) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, i, 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* zf = zip_fopen_index(za, i, 0);
    EXPECT_EQ(zip_fread(zf, data.data(), data.size()), static_cast<zip_int64_t>(data.size()));
    zip_fclose(zf);
    out.emplace_back(st.name, data);
  }
  zip_discard(za);
  return out;
}

// Lower-case hex digest of `data` with one of the streaming digests (Sha1, Sha512).
template <typename Digest>
std::string digest_hex(std::string_view data) {
  Digest h;
  h.update(data.data(), data.size());
  return h.hex();
}

// The SHA-1 of one file as a reference outside the program: the "sha1sum" program. The Windows
// build has no such program; there the system's digest gives it (checked against known answers
// in the platform layer's tests).
inline std::string reference_sha1(const fs::path& file) {
#ifdef _WIN32
  return digest_hex<Sha1>(test::read_text(file));
#else
  std::string out;
  FILE* p = ::popen(("sha1sum '" + file.string() + "'").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out.substr(0, out.find(' '));
#endif
}

// Bytes that do not compress much, different for each seed.
inline std::string noise(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// Answers set while a server runs: path -> handler (404 for any other path).
class Routes {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  void attach(FakeServer& server) {
    server.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      Handler h;
      {
        std::lock_guard lock(mutex_);
        const auto it = handlers_.find(req.path);
        if (it != handlers_.end()) h = it->second;
      }
      if (h) {
        h(req, res);
      } else {
        res.status = 404;
      }
    });
  }
  void on(const std::string& path, Handler h) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(h);
  }
  void file(const std::string& path, std::string body) {
    on(path, [body = std::move(body)](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/octet-stream");
    });
  }
  void redirect(const std::string& path, std::string to) {
    on(path, [to = std::move(to)](const httplib::Request&, httplib::Response& res) { res.set_redirect(to); });
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
};

class ContentFakes : public TempHomeTest {
 protected:
  void SetUp() override {
    cdn_routes.attach(cdn);
    other_routes.attach(other);
    meta_routes.attach(meta);
    for (FakeServer* s : {&cdn, &other, &meta}) {
      s->start();
      ASSERT_TRUE(wait_for([s] { return s->server().is_running(); }));
    }
    endpoints_file = home.root() / "endpoints.json";
    write_text(endpoints_file, Json{{"modrinthCdn", cdn.url("/")},
                                    {"packGithub", other.url("/gh/")},
                                    {"packGithubRaw", other.url("/raw/")},
                                    {"packGitlab", other.url("/gl/")},
                                    {"packGithubFiles", other.url("/objects/")},
                                    {"packGithubReleaseFiles", other.url("/release-assets/")},
                                    {"packGithubArchives", other.url("/codeload/")},
                                    {"fabricMeta", meta.url()},
                                    {"quiltMeta", meta.url()}}
                                   .dump());
    ::setenv("QM_ENDPOINTS", path_to_string(endpoints_file).c_str(), 1);
  }
  void TearDown() override { ::unsetenv("QM_ENDPOINTS"); }

  Reply call(const std::string& name, const Json& args) { return invoke(app, name, args); }
  [[nodiscard]] fs::path inst(const std::string& id) const { return home.data() / "instances" / id; }

  Routes cdn_routes;
  Routes other_routes;
  Routes meta_routes;
  FakeServer cdn;
  FakeServer other;
  FakeServer meta;
  fs::path endpoints_file;
  RecordingHost host;
  App app{&host};
};

}  // namespace qm::test
