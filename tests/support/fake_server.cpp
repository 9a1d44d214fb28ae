#include "support/fake_server.hpp"
#include "support/exclusive_port.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace qm::test {

namespace {

void run(const std::string& cmd) {
  if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + cmd);
}

// The authority's folder holds private keys: it is removed when the test process ends.
struct CaFolder {
  std::filesystem::path dir;
  TestCa files;
  ~CaFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

const TestCa& test_ca() {
  static const CaFolder ca = [] {
    std::random_device rd;
    // Not temp_directory_path(): it follows TEMP, which a test's TempHome points into a folder
    // that is removed when that test ends, while the authority lives for the whole process.
    const char* tmpdir = std::getenv("TMPDIR");
    const std::filesystem::path base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    const auto dir = base / ("qm-test-ca-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    const std::string d = dir.string();
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Quillmora-Test-CA -keyout " + d + "/ca.key -out " +
        d + "/ca.pem -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
    run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + d + "/server.key -out " + d +
        "/server.csr");
    std::FILE* ext = std::fopen((d + "/ext.cnf").c_str(), "w");
    std::fputs("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n", ext);
    std::fclose(ext);
    run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
        "/ca.key -CAcreateserial -days 2 -extfile " + d + "/ext.cnf -out " + d + "/server.pem");
    // Only the server's key is needed from now on.
    for (const char* done : {"/ca.key", "/server.csr", "/ext.cnf", "/ca.srl"}) std::filesystem::remove(d + done);
    return CaFolder{dir, TestCa{d + "/ca.pem", d + "/server.pem", d + "/server.key"}};
  }();
  return ca.files;
}

namespace {
// The Windows build of the tests has cpp-httplib without OpenSSL: its fakes speak plain HTTP.
std::unique_ptr<httplib::Server> make_server(bool tls) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  if (tls) return std::make_unique<httplib::SSLServer>(test_ca().cert_file.c_str(), test_ca().key_file.c_str());
#else
  if (tls) throw std::runtime_error("this build of the tests has no TLS fakes");
#endif
  return std::make_unique<httplib::Server>();
}
}  // namespace

FakeServer::FakeServer(bool tls) : server_(make_server(tls)), tls_(tls) {
  use_exclusive_port(*server_);
  // Enough threads that every client connection kept alive has one, and connections that stay
  // open for many requests (as a download worker's does).
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  server_->set_keep_alive_max_count(1000000);
  server_->set_keep_alive_timeout(30);
#ifdef _WIN32
  // One request per connection ("Connection: close") in the Windows build. Its client, WinHTTP
  // under Wine, keeps idle connections in a process-wide pool for 30 s after the client is gone,
  // and stop() waits for every connection kept alive, so each fake's end took 30 s.
  server_->set_keep_alive_max_count(1);
#endif
  // Headers and body leave in separate writes; without this, delayed acknowledgements add
  // tens of milliseconds to every answer.
  server_->set_tcp_nodelay(true);
  // A slow reader (a loaded machine, or a client under Wine) gets a whole large body.
  server_->set_write_timeout(60);
  server_->set_pre_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) { return before_route(req, res); });
  // Kept once answered, when the request's body has been read.
  server_->set_logger([this](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard lock(mutex_);
    if (listed_.erase(&req) == 0) requests_.push_back(req);
  });
}

void FakeServer::list(const httplib::Request& req) {
  std::lock_guard lock(mutex_);
  listed_.insert(&req);
  requests_.push_back(req);
}

namespace {
// A large body goes out in pieces, each once the socket is writable and the reader still there.
// Sent whole, it is one blocking send; under Wine a send under way is not ended when the reader
// stops reading and closes (a client that stops at its limit), so the fake's worker, and its
// stop(), waited out the whole write time-out. stop() also ends a body between two pieces.
constexpr std::size_t kPiece = 64 * 1024;

void send_in_pieces(httplib::Response& res) {
  if (res.body.size() <= kPiece) return;
  auto body = std::make_shared<const std::string>(std::move(res.body));
  res.body.clear();
  const std::string type = res.get_header_value("Content-Type");
  res.headers.erase("Content-Type");
  res.set_content_provider(body->size(), type, [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    return sink.write(body->data() + offset, std::min(length, kPiece));
  });
}
}  // namespace

httplib::Server::Handler FakeServer::listed(httplib::Server::Handler handler) {
  return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    list(req);
    handler(req, res);
    send_in_pieces(res);
  };
}

httplib::Server::HandlerResponse FakeServer::before_route(const httplib::Request& req, httplib::Response& res) {
  std::chrono::milliseconds delay{0};
  {
    std::unique_lock lock(mutex_);
    ++hits_[req.path];
    // A request at this address before, whose answer never went out, is long gone.
    listed_.erase(&req);
    max_in_flight_ = std::max(max_in_flight_, ++in_flight_);
    delay = delay_;
    if (gather_count_ > 0) {
      const std::uint64_t round = gather_round_;
      if (++waiting_ >= gather_count_) {
        waiting_ = 0;
        gather_count_ = 0;
        ++gather_round_;
        gathered_.notify_all();
      } else if (!gathered_.wait_for(lock, gather_timeout_, [&] { return gather_round_ != round; })) {
        --waiting_;
      }
    }
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  std::lock_guard lock(mutex_);
  --in_flight_;
  const auto it = failures_.find(req.path);
  if (it != failures_.end() && it->second.first > 0) {
    --it->second.first;
    listed_.insert(&req);
    requests_.push_back(req);
    res.status = it->second.second;
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

void FakeServer::file_cut_short(const std::string& path, std::string body, std::size_t sent) {
  get(path, [body = std::move(body), sent](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/octet-stream",
                             [&body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset < sent) {
                                 sink.write(body.data() + offset, sent - offset);
                                 return true;
                               }
                               return false;  // drops the connection short of the announced length
                             });
  });
}

void FakeServer::hold(const std::string& pattern, std::string first_part) {
  get(pattern, [this, first = std::move(first_part)](const httplib::Request&, httplib::Response& res) {
    if (first.empty()) {
      wait_released();
      res.set_content("late", "text/plain");
      return;
    }
    res.set_content_provider(first.size() * 2, "application/octet-stream",
                             [this, first](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset > 0) wait_released();
                               sink.write(first.data(), first.size());
                               return true;
                             });
  });
}

void FakeServer::wait_released() {
  std::unique_lock lock(mutex_);
  ++holding_;
  released_cv_.wait_for(lock, std::chrono::minutes(1), [this] { return released_; });
  --holding_;
}

int FakeServer::holding() const {
  std::lock_guard lock(mutex_);
  return holding_;
}

void FakeServer::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  released_cv_.notify_all();
}

void FakeServer::keep_connections() { server_->set_keep_alive_max_count(1000000); }

void FakeServer::delay_all(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void FakeServer::fail_times(const std::string& path, int times, int status) {
  std::lock_guard lock(mutex_);
  failures_[path] = {times, status};
}

void FakeServer::gather(int count, std::chrono::milliseconds timeout) {
  std::lock_guard lock(mutex_);
  gather_count_ = count;
  gather_timeout_ = timeout;
}

int FakeServer::max_in_flight() const {
  std::lock_guard lock(mutex_);
  return max_in_flight_;
}

FakeServer::~FakeServer() { stop(); }

void FakeServer::file(const std::string& path, std::string body, std::string content_type) {
  get(path, [body = std::move(body), content_type = std::move(content_type)](
                const httplib::Request&, httplib::Response& res) { res.set_content(body, content_type); });
}

void FakeServer::start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake server could not bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only ends a loop that has begun; wait for it so an early stop cannot hang.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FakeServer::stop() {
  release();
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
