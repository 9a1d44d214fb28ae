#include "support/fake_server.hpp"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace qm::test {

namespace {

void run(const std::string& cmd) {
  if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + cmd);
}

}  // namespace

const TestCa& test_ca() {
  static const TestCa ca = [] {
    std::random_device rd;
    const auto dir = std::filesystem::temp_directory_path() / ("qm-test-ca-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    const std::string d = dir.string();
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Quillmora-Test-CA -keyout " + d +
        "/ca.key -out " + d + "/ca.pem -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
    run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + d + "/server.key -out " + d +
        "/server.csr");
    std::FILE* ext = std::fopen((d + "/ext.cnf").c_str(), "w");
    std::fputs("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n", ext);
    std::fclose(ext);
    run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
        "/ca.key -CAcreateserial -days 2 -extfile " + d + "/ext.cnf -out " + d + "/server.pem");
    return TestCa{d + "/ca.pem", d + "/server.pem", d + "/server.key"};
  }();
  return ca;
}

FakeServer::FakeServer(bool tls)
    : server_(tls ? std::make_unique<httplib::SSLServer>(test_ca().cert_file.c_str(), test_ca().key_file.c_str())
                  : std::make_unique<httplib::Server>()),
      tls_(tls) {
  server_->set_logger([this](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard lock(mutex_);
    ++hits_[req.path];
    requests_.push_back(req);
  });
}

FakeServer::~FakeServer() { stop(); }

void FakeServer::file(const std::string& path, std::string body, std::string content_type) {
  server_->Get(path, [body = std::move(body), content_type = std::move(content_type)](const httplib::Request&,
                                                                                   httplib::Response& res) {
    res.set_content(body, content_type);
  });
}

void FakeServer::start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake server could not bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

void FakeServer::stop() {
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string FakeServer::url(const std::string& path) const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

int FakeServer::hits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

int FakeServer::total_hits() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& [p, c] : hits_) n += c;
  return n;
}

std::vector<httplib::Request> FakeServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace qm::test
