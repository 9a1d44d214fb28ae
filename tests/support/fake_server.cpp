#include "support/fake_server.hpp"

#include <stdexcept>

namespace qm::test {

FakeServer::FakeServer() : server_(std::make_unique<httplib::Server>()) {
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
  return "http://127.0.0.1:" + std::to_string(port_) + path;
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
